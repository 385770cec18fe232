// The Node-API entry points: `compile` and `compilePage` (async work on the
// libuv thread pool, returning a Promise), `compileSync` and
// `compilePageSync`. Only conversions and scheduling live here; the
// compilation itself is the core's `compileDocument`.

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include <node_api.h>

#include "binding/binding_error.h"
#include "binding/conversion.h"
#include "compiler/compile.h"
#include "utils/output.h"

namespace tavelle::binding {

namespace {

// `compile` and `compileSync` write the problems of a page to the standard
// streams and throw when the compilation stopped; `compilePage` and
// `compilePageSync` return them as `messages` and write nothing.
enum class Api { compile, page };

// One call: its options and, when `compilePage` was asked for them, the
// page's references, filled by the compilation.
struct Call {
  CompileOptions options;
  std::optional<PageReferences> references;
  // For the pool: the page text as read, UTF-16; `options.value` is made
  // from it on the pool thread.
  Utf16Text value_units;
};

struct CompileTask {
  Call call;
  Api api;
  std::optional<CompileOutcome> result;
  std::optional<PackedFields> fields;  // made on the pool thread with `result`
  napi_deferred deferred = nullptr;
  napi_async_work work = nullptr;
};

void write_reports(const CompileOutcome& outcome, std::string_view filepath) {
  for (const Diagnostic& diagnostic : outcome.diagnostics) {
    if (diagnostic.fatal) continue;
    const DiagnosticReport report = report_of(diagnostic, filepath);
    if (report.to_stdout) {
      write_stdout(report.text);
    } else {
      write_stderr(report.text);
    }
  }
}

CompileOutcome run_compilation(Call& call, Api api) {
  PageReferences* references = call.references ? &*call.references : nullptr;
  CompileOutcome outcome = compileDocument(call.options, nullptr, references);
  if (api == Api::compile) write_reports(outcome, call.options.filepath);
  return outcome;
}

// The arguments are the options object alone, or the object followed by
// its fields' values, which index.js reads (see OptionFields) unless the
// object is null or undefined. With `deferred_value`, the page text is left
// as UTF-16 in the call, for the pool thread to encode.
std::optional<Call> read_call(napi_env env, napi_callback_info info, Api api, BindingError& error,
                              bool deferred_value = false) {
  constexpr std::size_t kMaxArguments = 7;
  std::size_t argc = kMaxArguments;
  napi_value argv[kMaxArguments] = {};
  napi_status status = napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  if (status != napi_ok) {
    error = BindingError{status, "Failed to initialize napi function call."};
    return std::nullopt;
  }
  const OptionFields fields = argc > 1 ? OptionFields(argv + 1, std::min(argc, kMaxArguments) - 1)
                                       : OptionFields(argv[0]);
  bool references = false;
  Utf16Text units;
  Utf16Text* value_units = deferred_value ? &units : nullptr;
  std::optional<CompileOptions> options = api == Api::compile
                                              ? read_options(env, fields, error, value_units)
                                              : read_page_options(env, fields, references, error, value_units);
  if (!options) return std::nullopt;
  Call call{std::move(*options), std::nullopt, std::move(units)};
  if (references) call.references.emplace();
  return call;
}

// The fields of an outcome's result, packed where the compilation ran (on
// a pool thread, `handed_over` to the main thread).
std::optional<PackedFields> pack_outcome(CompileOutcome& outcome, bool handed_over) {
  if (!outcome.result) return std::nullopt;
  return pack_fields(*outcome.result, handed_over);
}

// The JavaScript value of an outcome, or null with `error` filled. A
// compilation that could not go on becomes, for `compile`, an ordinary Error
// whose message is the failing check's.
napi_value outcome_value(napi_env env, CompileOutcome&& outcome, std::optional<PackedFields>&& fields,
                         const Call& call, Api api, BindingError& error) {
  if (api == Api::page) {
    const PageReferences* references = call.references ? &*call.references : nullptr;
    return write_page_result(env, std::move(outcome), std::move(fields), call.options.filepath, call.options.value,
                             references, error);
  }
  if (!outcome.result || !fields) {
    error = BindingError{napi_generic_failure, outcome.diagnostics.empty() ? "" : outcome.diagnostics.back().reason};
    return nullptr;
  }
  return write_fields(env, std::move(*fields), error);
}

napi_value sync_entry(napi_env env, napi_callback_info info, Api api) {
  BindingError error;
  std::optional<Call> call = read_call(env, info, api, error);
  if (!call) {
    throw_error(env, error);
    return nullptr;
  }
  CompileOutcome outcome = run_compilation(*call, api);
  std::optional<PackedFields> fields = pack_outcome(outcome, false);
  napi_value value = outcome_value(env, std::move(outcome), std::move(fields), *call, api, error);
  if (value == nullptr) throw_error(env, error);
  return value;
}

void execute(napi_env, void* data) {
  auto* task = static_cast<CompileTask*>(data);
  task->call.options.value = utf8_of(task->call.value_units.view());
  task->call.value_units = {};
  task->result.emplace(run_compilation(task->call, task->api));
  task->fields = pack_outcome(*task->result, true);
  // Only a page's source map still needs the page text: free it here
  // rather than on the main thread.
  if (task->api == Api::compile) std::string().swap(task->call.options.value);
}

// The functions of index.js that turn the values made here into result
// objects (`resultOf` for `compile`, `pageResultOf` for `compilePage`), held
// per environment. `compile` and `compilePage` resolve their Promise with
// what these return, which saves each page a second Promise and its job.
struct Unpackers {
  napi_ref result = nullptr;
  napi_ref page = nullptr;
};

void delete_unpackers(napi_env env, void* data, void*) {
  auto* unpackers = static_cast<Unpackers*>(data);
  if (unpackers->result != nullptr) napi_delete_reference(env, unpackers->result);
  if (unpackers->page != nullptr) napi_delete_reference(env, unpackers->page);
  delete unpackers;
}

// `value` through the environment's unpacker for `api` (as it is when none
// is set). False when the unpacker threw: its exception is then taken
// (cleared) into `value`, for the Promise to be rejected with.
bool unpack(napi_env env, Api api, napi_value& value) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok || data == nullptr) return true;
  const auto* unpackers = static_cast<const Unpackers*>(data);
  napi_value function = nullptr, receiver = nullptr, unpacked = nullptr;
  napi_status status =
      napi_get_reference_value(env, api == Api::compile ? unpackers->result : unpackers->page, &function);
  if (status == napi_ok) status = napi_get_undefined(env, &receiver);
  if (status == napi_ok) status = napi_call_function(env, receiver, function, 1, &value, &unpacked);
  if (status == napi_ok) {
    value = unpacked;
    return true;
  }
  bool pending = false;
  napi_value exception = nullptr;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending &&
      napi_get_and_clear_last_exception(env, &exception) == napi_ok) {
    value = exception;
  } else {
    value = to_js_error(env, BindingError{status, "Failed to unpack the result"});
  }
  return false;
}

void complete(napi_env env, napi_status status, void* data) {
  auto* task = static_cast<CompileTask*>(data);
  if (status != napi_cancelled) {
    napi_value settled = nullptr;
    bool resolved = false;
    if (status != napi_ok || !task->result) {
      settled = to_js_error(env, BindingError{status == napi_ok ? napi_generic_failure : status, ""});
    } else {
      BindingError error;
      settled = outcome_value(env, std::move(*task->result), std::move(task->fields), task->call, task->api, error);
      resolved = settled != nullptr && unpack(env, task->api, settled);
      if (settled == nullptr) settled = to_js_error(env, error);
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

napi_value async_entry(napi_env env, napi_callback_info info, Api api) {
  BindingError error;
  std::optional<Call> call = read_call(env, info, api, error, true);
  if (!call) {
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
  auto* task = new CompileTask{std::move(*call), api, std::nullopt, std::nullopt, deferred, nullptr};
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

// setUnpackers(resultOf, pageResultOf): sets the environment's Unpackers.
napi_value set_unpackers(napi_env env, napi_callback_info info) {
  std::size_t argc = 2;
  napi_value argv[2] = {nullptr, nullptr};
  napi_status status = napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  auto* unpackers = new Unpackers;
  for (std::size_t i = 0; i < 2 && status == napi_ok; ++i) {
    napi_valuetype type = napi_undefined;
    status = napi_typeof(env, argv[i], &type);
    if (status == napi_ok && type != napi_function) status = napi_function_expected;
    if (status == napi_ok) status = napi_create_reference(env, argv[i], 1, i == 0 ? &unpackers->result : &unpackers->page);
  }
  if (status == napi_ok) status = napi_set_instance_data(env, unpackers, delete_unpackers, nullptr);
  if (status != napi_ok) {
    delete_unpackers(env, unpackers, nullptr);
    throw_error(env, BindingError{status, "Failed to set the unpackers"});
  }
  return nullptr;
}

napi_value compile_sync(napi_env env, napi_callback_info info) { return sync_entry(env, info, Api::compile); }
napi_value compile_async(napi_env env, napi_callback_info info) { return async_entry(env, info, Api::compile); }
napi_value compile_page_sync(napi_env env, napi_callback_info info) { return sync_entry(env, info, Api::page); }
napi_value compile_page_async(napi_env env, napi_callback_info info) { return async_entry(env, info, Api::page); }

struct ExportRow {
  const char* property;
  napi_callback entry;
  const char* name;
  const char* create_failure;
};

constexpr ExportRow kExports[] = {
    {"compile", compile_async, "compile", "Failed to register function `compile`"},
    {"compileSync", compile_sync, "compileSync", "Failed to register function `compile_sync`"},
    {"compilePage", compile_page_async, "compilePage", "Failed to register function `compile_page`"},
    {"compilePageSync", compile_page_sync, "compilePageSync", "Failed to register function `compile_page_sync`"},
    {"setUnpackers", set_unpackers, "setUnpackers", "Failed to register function `set_unpackers`"},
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
