# The Node.js addon: build/tavelle_mdx.node, a shared object that links the
# core statically. Node-API declarations come from the node-api-headers npm
# package; the symbols themselves are provided by the host process.
#
# node-api-headers is found the way Node finds a package, starting from this
# source tree: installed as a dependency it may sit in our own node_modules,
# hoisted into an app's, in a workspace root or in pnpm's store, and Node's
# resolution knows them all. NODE_API_HEADERS_DIR may name the directory
# instead.
set(NODE_API_HEADERS_DIR "" CACHE PATH "Directory holding node_api.h (found through node-api-headers when empty)")
set(node_api_include_dir ${NODE_API_HEADERS_DIR})
if(NOT node_api_include_dir)
  find_program(NODE_EXECUTABLE NAMES node nodejs)
  tavelle_require(NODE_EXECUTABLE "node" nodejs)
  execute_process(
    COMMAND ${NODE_EXECUTABLE} -e
      "process.stdout.write(require(require.resolve('node-api-headers', { paths: [process.argv[1]] })).include_dir)"
      ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE node_api_include_dir
    ERROR_QUIET)
endif()
if(NOT EXISTS "${node_api_include_dir}/node_api.h")
  message(FATAL_ERROR "tavelle-mdx: the npm package node-api-headers was not found from ${CMAKE_SOURCE_DIR}; install the package's dependencies with npm")
endif()

file(GLOB TAVELLE_BINDING_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/binding/*.cc)
add_library(tavelle_addon MODULE ${TAVELLE_BINDING_SOURCES})
set_target_properties(tavelle_addon PROPERTIES
  PREFIX ""
  OUTPUT_NAME tavelle_mdx
  SUFFIX ".node"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_include_directories(tavelle_addon PRIVATE ${node_api_include_dir})
target_compile_definitions(tavelle_addon PRIVATE NAPI_VERSION=8)
target_link_libraries(tavelle_addon PRIVATE tavelle_core ${CMAKE_DL_LIBS})
# Only the registration entry is exported. Everything else, including our
# operator new/delete and a private copy of the C++ runtime, is bound inside
# the module, so the module's allocations reach mimalloc and never the
# host's allocator, and the host's C++ runtime never sees our symbols.
# The module is never unloaded (-z nodelete): Node unloads an addon when the
# last worker thread that loaded it ends, while the thread-exit hooks of
# mimalloc and of the C++ runtime still point into it, and a thread that
# ends later would then jump into unmapped code.
target_link_options(tavelle_addon PRIVATE
  -static-libstdc++ -static-libgcc
  -Wl,-z,nodelete
  -Wl,--exclude-libs,ALL
  -Wl,-Bsymbolic
  -Wl,--version-script=${CMAKE_SOURCE_DIR}/src/binding/exports.map)
set_property(TARGET tavelle_addon APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/binding/exports.map)

if(TAVELLE_STATIC_DEPS)
  # The prebuilt module: mimalloc's shared library travels beside it, under
  # its soname, and is found there through the module's run path.
  set_target_properties(tavelle_addon PROPERTIES
    BUILD_RPATH "$ORIGIN"
    BUILD_RPATH_USE_ORIGIN ON
    SKIP_BUILD_RPATH OFF)
  # Kept small: unreached sections are dropped, and the relative relocations
  # are packed (DT_RELR, which the C library this build needs already reads).
  target_link_options(tavelle_addon PRIVATE -Wl,--enable-new-dtags -Wl,--gc-sections -Wl,-z,pack-relative-relocs)
  add_custom_command(TARGET tavelle_addon POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:mimalloc>
      $<TARGET_FILE_DIR:tavelle_addon>/$<TARGET_SONAME_FILE_NAME:mimalloc>)
  # The system's files whose code the module carries, one a line, for the
  # release script's licence notices.
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bundled-libraries.txt
    CONTENT "${TAVELLE_ICUUC_ARCHIVE}\n${TAVELLE_FYAML_ARCHIVE}\n$<TARGET_FILE:mimalloc>\n")
endif()
