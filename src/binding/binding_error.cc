/*
 * Turns a failed Node-API status and its reason into a JavaScript exception. Throwing first makes
 * sure no exception is pending, then builds an Error whose code comes from the status table, and
 * falls back to a simpler Node-API call if building fails.
 */
#include "binding/binding_error.h"

namespace tavelle::binding {

const char* status_name(napi_status status) {
  // Indexed by the numeric status, so the order must follow napi_status: 0 is "Ok", 1 is
  // "InvalidArg".
  static const char* const kNames[] = {
      "Ok",
      "InvalidArg",
      "ObjectExpected",
      "StringExpected",
      "NameExpected",
      "FunctionExpected",
      "NumberExpected",
      "BooleanExpected",
      "ArrayExpected",
      "GenericFailure",
      "PendingException",
      "Cancelled",
      "EscapeCalledTwice",
      "HandleScopeMismatch",
      "CallbackScopeMismatch",
      "QueueFull",
      "Closing",
      "BigintExpected",
      "DateExpected",
      "ArrayBufferExpected",
      "DetachableArraybufferExpected",
      "WouldDeadlock",
      "NoExternalBuffersAllowed",
  };
  auto index = static_cast<int>(status);
  if (index < 0 || index >= static_cast<int>(sizeof kNames / sizeof kNames[0])) return "Unknown";
  return kNames[index];
}

napi_value to_js_error(napi_env env, const BindingError& error) {
  napi_value code = nullptr;
  napi_value message = nullptr;
  napi_value value = nullptr;
  if (napi_create_string_utf8(env, status_name(error.status), NAPI_AUTO_LENGTH, &code) != napi_ok) return nullptr;
  if (napi_create_string_utf8(env, error.reason.data(), error.reason.size(), &message) != napi_ok) return nullptr;
  if (napi_create_error(env, code, message, &value) != napi_ok) return nullptr;
  return value;
}

void throw_error(napi_env env, const BindingError& error) {
  // This status means JavaScript already has an exception, which must reach the caller unreplaced.
  if (error.status == napi_pending_exception) return;
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) return;
  napi_value value = to_js_error(env, error);
  if (value != nullptr) {
    napi_throw(env, value);
  } else {
    // Takes C strings, so here a reason containing a NUL is cut there; to_js_error passes the
    // length and keeps it whole.
    napi_throw_error(env, status_name(error.status), error.reason.c_str());
  }
}

}  // namespace tavelle::binding
