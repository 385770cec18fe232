#pragma once

#include <string>

#include <node_api.h>

namespace tavelle::binding {

// The one error type of the binding: a Node-API status with a reason.
struct BindingError {
  napi_status status = napi_generic_failure;
  std::string reason;
};

// "InvalidArg", "StringExpected", …; "Unknown" for values outside 0–22.
const char* status_name(napi_status status);

// Builds the JavaScript Error for `error`: `message` is the reason, `code`
// the status name. Returns null if even that fails.
napi_value to_js_error(napi_env env, const BindingError& error);

// Throws `error` into JavaScript, unless an exception is already pending.
void throw_error(napi_env env, const BindingError& error);

}  // namespace tavelle::binding
