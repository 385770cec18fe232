# The Node.js addon: build/tavelle_mdx.node, a shared object that links the
# core statically. Node-API declarations come from the node-api-headers npm
# package; the symbols themselves are provided by the host process.
set(NODE_API_HEADERS_DIR ${CMAKE_SOURCE_DIR}/node_modules/node-api-headers/include)
if(NOT EXISTS ${NODE_API_HEADERS_DIR}/node_api.h)
  message(FATAL_ERROR "node_api.h not found in ${NODE_API_HEADERS_DIR}: run `npm install` first")
endif()

file(GLOB TAVELLE_BINDING_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/binding/*.cc)
add_library(tavelle_addon MODULE ${TAVELLE_BINDING_SOURCES})
set_target_properties(tavelle_addon PROPERTIES
  PREFIX ""
  OUTPUT_NAME tavelle_mdx
  SUFFIX ".node"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_include_directories(tavelle_addon PRIVATE ${NODE_API_HEADERS_DIR})
target_compile_definitions(tavelle_addon PRIVATE NAPI_VERSION=8)
target_link_libraries(tavelle_addon PRIVATE tavelle_core)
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
