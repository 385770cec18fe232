# The libraries the core links, gathered in one interface target,
# tavelle_dependencies: mimalloc, ICU's common library (character properties,
# case mapping, UTF-8 conversion) and libfyaml. A missing one stops the
# configure with one line that names it and the Debian package holding it.
#
# With TAVELLE_STATIC_DEPS the module carries ICU and libfyaml inside itself,
# so that it loads on a machine without them. ICU's common library is linked
# without ICU's data archive: the character properties and case mappings the
# core reads are compiled into the common library, and an empty data package
# (src/static_deps/) stands in for the archive. Debian has no static mimalloc, so the
# shared one is linked and copied beside the module (see addon.cmake).

function(tavelle_require found what package)
  if(NOT ${found})
    message(FATAL_ERROR "tavelle-mdx: ${what} not found; install the Debian package ${package}")
  endif()
endfunction()

find_package(PkgConfig QUIET)
tavelle_require(PKG_CONFIG_FOUND "pkg-config" pkg-config)
find_package(mimalloc QUIET)
tavelle_require(mimalloc_FOUND "mimalloc" libmimalloc-dev)
find_package(ICU QUIET COMPONENTS uc)
tavelle_require(ICU_FOUND "ICU" libicu-dev)
pkg_check_modules(FYAML QUIET IMPORTED_TARGET libfyaml)
tavelle_require(FYAML_FOUND "libfyaml" libfyaml-dev)

add_library(tavelle_dependencies INTERFACE)
if(TAVELLE_STATIC_DEPS)
  # One section per function and object, so that the module's link drops
  # what it does not reach (see addon.cmake).
  add_compile_options(-ffunction-sections -fdata-sections)
  find_package(Threads REQUIRED)
  get_filename_component(icu_library_dir ${ICU_UC_LIBRARY} DIRECTORY)
  find_library(TAVELLE_ICUUC_ARCHIVE NAMES libicuuc.a HINTS ${icu_library_dir})
  tavelle_require(TAVELLE_ICUUC_ARCHIVE "ICU's static library libicuuc.a" libicu-dev)
  find_library(TAVELLE_FYAML_ARCHIVE NAMES libfyaml.a HINTS ${FYAML_LIBRARY_DIRS})
  tavelle_require(TAVELLE_FYAML_ARCHIVE "libfyaml's static library libfyaml.a" libfyaml-dev)

  # Copies of the archives whose direct references to C library variables
  # go to the module's mirrors of them (src/static_deps/libc_data.cc).
  function(tavelle_localize_archive archive symbols result)
    get_filename_component(name ${archive} NAME)
    set(copy ${CMAKE_BINARY_DIR}/static_deps/${name})
    set(renames "")
    foreach(symbol ${symbols})
      list(APPEND renames --redefine-sym ${symbol}=tavelle_libc_${symbol})
    endforeach()
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/static_deps)
    execute_process(COMMAND ${CMAKE_OBJCOPY} ${renames} ${archive} ${copy} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "tavelle-mdx: objcopy could not copy ${archive}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${archive})
    set(${result} ${copy} PARENT_SCOPE)
  endfunction()
  tavelle_localize_archive(${TAVELLE_ICUUC_ARCHIVE} "__timezone;tzname" icuuc_archive)
  tavelle_localize_archive(${TAVELLE_FYAML_ARCHIVE} "stdin;stdout;stderr" fyaml_archive)

  add_library(tavelle_static_deps OBJECT
    ${CMAKE_SOURCE_DIR}/src/static_deps/icu_data.cc
    ${CMAKE_SOURCE_DIR}/src/static_deps/libc_data.cc)
  target_include_directories(tavelle_static_deps PRIVATE ${ICU_INCLUDE_DIRS})
  target_include_directories(tavelle_dependencies INTERFACE ${ICU_INCLUDE_DIRS} ${FYAML_INCLUDE_DIRS})
  target_link_libraries(tavelle_dependencies INTERFACE
    mimalloc ${icuuc_archive} ${fyaml_archive} $<TARGET_OBJECTS:tavelle_static_deps>
    ${CMAKE_DL_LIBS} Threads::Threads m)
else()
  target_link_libraries(tavelle_dependencies INTERFACE mimalloc ICU::uc PkgConfig::FYAML)
endif()
