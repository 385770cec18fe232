#pragma once

#include <optional>

#include <node_api.h>

#include "binding/binding_error.h"
#include "compiler/compile_result.h"

namespace tavelle::binding {

// Reads the four fields of the options argument, in order, stopping at the
// first failure.
std::optional<CompileOptions> read_options(napi_env env, napi_value argument, BindingError& error);

// Builds the JavaScript result object; consumes `result` either way.
napi_value write_result(napi_env env, CompileResult&& result, BindingError& error);

}  // namespace tavelle::binding
