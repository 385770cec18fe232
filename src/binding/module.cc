// The Node-API entry points: `compile` (async work on the libuv thread pool,
// returning a Promise) and `compileSync`. Only conversions and scheduling
// live here; the compilation itself is the core's `compileDocument`.

#include <new>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <node_api.h>

#include "binding/binding_error.h"
#include "binding/conversion.h"
#include "compiler/compile.h"

namespace tavelle::binding {

namespace {

struct CompileTask {
  CompileOptions options;
  std::optional<CompileOutcome> result;
  napi_deferred deferred = nullptr;
  napi_async_work work = nullptr;
};

CompileOutcome run_compilation(const CompileOptions& options) {
  return compileDocument(options);
}

// A compilation that could not go on becomes an ordinary Error whose message
// is the failing check's.
BindingError failure_error(const CompileFailure& failure) { return BindingError{napi_generic_failure, failure.message}; }

std::optional<CompileOptions> read_call(napi_env env, napi_callback_info info, BindingError& error) {
  std::size_t argc = 1;
  napi_value argv[1] = {nullptr};
  napi_status status = napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  if (status != napi_ok) {
    error = BindingError{status, "Failed to initialize napi function call."};
    return std::nullopt;
  }
  return read_options(env, argv[0], error);
}

napi_value compile_sync(napi_env env, napi_callback_info info) {
  BindingError error;
  std::optional<CompileOptions> options = read_call(env, info, error);
  if (!options) {
    throw_error(env, error);
    return nullptr;
  }
  CompileOutcome outcome = run_compilation(*options);
  if (auto* failure = std::get_if<CompileFailure>(&outcome)) {
    throw_error(env, failure_error(*failure));
    return nullptr;
  }
  napi_value object = write_result(env, std::get<CompileResult>(std::move(outcome)), error);
  if (object == nullptr) throw_error(env, error);
  return object;
}

void execute(napi_env, void* data) {
  auto* task = static_cast<CompileTask*>(data);
  task->result.emplace(run_compilation(task->options));
}

void complete(napi_env env, napi_status status, void* data) {
  auto* task = static_cast<CompileTask*>(data);
  if (status != napi_cancelled) {
    napi_value settled = nullptr;
    bool resolved = false;
    if (status != napi_ok || !task->result) {
      settled = to_js_error(env, BindingError{status == napi_ok ? napi_generic_failure : status, ""});
    } else if (auto* failure = std::get_if<CompileFailure>(&*task->result)) {
      settled = to_js_error(env, failure_error(*failure));
    } else {
      BindingError error;
      settled = write_result(env, std::get<CompileResult>(std::move(*task->result)), error);
      resolved = settled != nullptr;
      if (!resolved) settled = to_js_error(env, error);
    }
    if (settled != nullptr) {
      if (resolved) {
        napi_resolve_deferred(env, task->deferred, settled);
      } else {
        napi_reject_deferred(env, task->deferred, settled);
      }
    }
  }
  napi_delete_async_work(env, task->work);
  delete task;
}

napi_value compile_async(napi_env env, napi_callback_info info) {
  BindingError error;
  std::optional<CompileOptions> options = read_call(env, info, error);
  if (!options) {
    throw_error(env, error);
    return nullptr;
  }
  napi_value resource = nullptr;
  napi_value promise = nullptr;
  napi_deferred deferred = nullptr;
  napi_status status = napi_create_object(env, &resource);
  if (status == napi_ok) status = napi_create_promise(env, &deferred, &promise);
  if (status != napi_ok) {
    throw_error(env, BindingError{status, ""});
    return nullptr;
  }
  auto* task = new CompileTask{std::move(*options), std::nullopt, deferred, nullptr};
  napi_value resource_name = nullptr;
  status = napi_create_string_utf8(env, "tavelle_mdx_compile", NAPI_AUTO_LENGTH, &resource_name);
  if (status == napi_ok) {
    status = napi_create_async_work(env, resource, resource_name, execute, complete, task, &task->work);
  }
  if (status == napi_ok) {
    status = napi_queue_async_work(env, task->work);
    if (status != napi_ok) napi_delete_async_work(env, task->work);
  }
  if (status != napi_ok) {
    // The Promise was never handed out and the work will not settle it.
    // Settle it quietly to release the deferred: rejecting it would raise an
    // unhandled rejection, which ends the process by default.
    napi_value nothing = nullptr;
    if (napi_get_undefined(env, &nothing) == napi_ok) napi_resolve_deferred(env, deferred, nothing);
    delete task;
    throw_error(env, BindingError{status, ""});
    return nullptr;
  }
  return promise;
}

struct ExportRow {
  const char* property;
  napi_callback entry;
  const char* name;
  const char* create_failure;
};

constexpr ExportRow kExports[] = {
    {"compile", compile_async, "compile", "Failed to register function `compile`"},
    {"compileSync", compile_sync, "compileSync", "Failed to register function `compile_sync`"},
};

}  // namespace

napi_value register_module(napi_env env, napi_value exports) {
  std::optional<BindingError> first_error;
  for (const ExportRow& row : kExports) {
    napi_value function = nullptr;
    napi_status status = napi_create_function(env, row.name, NAPI_AUTO_LENGTH, row.entry, nullptr, &function);
    if (status != napi_ok) {
      if (!first_error) first_error = BindingError{status, row.create_failure};
      continue;
    }
    status = napi_set_named_property(env, exports, row.property, function);
    if (status != napi_ok && !first_error) {
      first_error = BindingError{status, std::string("Failed to set export `") + row.property + "`"};
    }
  }
  if (first_error) throw_error(env, *first_error);
  return exports;
}

}  // namespace tavelle::binding

extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env,
                                                                                   napi_value exports) {
  return tavelle::binding::register_module(env, exports);
}
