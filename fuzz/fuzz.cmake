# libFuzzer targets: fuzz/<name>_fuzz.cc becomes build/bin/<name>_fuzz.
# The whole build is instrumented (see TAVELLE_FUZZ in the top-level file);
# only these executables link libFuzzer's main.
file(GLOB TAVELLE_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cc)
foreach(src ${TAVELLE_FUZZ_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE tavelle_test_support)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endforeach()
