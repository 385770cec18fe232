#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <node_api.h>

#include "binding/binding_error.h"
#include "compiler/compile.h"
#include "compiler/compile_result.h"

namespace tavelle::binding {

// Reads the four fields of the options argument, in order, stopping at the
// first failure. With `value_units`, the page text is read into it as UTF-16
// (a copy) and `value` stays empty: utf8_of makes it later, on a pool thread.
std::optional<CompileOptions> read_options(napi_env env, napi_value argument, BindingError& error,
                                           std::u16string* value_units = nullptr);

// UTF-16 text as UTF-8, lone surrogates as U+FFFD: what the engine's UTF-8
// reading of the same string gives.
std::string utf8_of(std::u16string_view units);

// The long result strings (code and html) transcoded to UTF-16 on a pool
// thread when they are not ASCII, so that making them JavaScript strings on
// the main thread is a copy rather than a decode; ASCII ones are marked so
// that the main thread makes them as Latin-1 without looking at them again.
// Members neither transcoded nor marked take the ordinary way.
struct PreparedStrings {
  std::optional<std::u16string> code;
  std::optional<std::u16string> html;
  bool code_ascii = false;
  bool html_ascii = false;
};
PreparedStrings prepare_strings(const CompileOutcome& outcome);

// Builds the JavaScript result object; consumes `result` either way.
napi_value write_result(napi_env env, CompileResult&& result, BindingError& error,
                        PreparedStrings* prepared = nullptr);

// The options of `compilePage`: `value` and `filepath` as above; `development`
// (default false) and `root` (default "") may be left out. `references`
// (default false) is set when the caller asks for the page's references;
// `sourceMap` (default false) sets CompileOptions::source_map.
std::optional<CompileOptions> read_page_options(napi_env env, napi_value argument, bool& references,
                                                BindingError& error, std::u16string* value_units = nullptr);

// The result object of `compilePage`: the seven fields (none when a problem
// stopped the compilation) and `messages`, with the source map (when the
// result has one) as `map`: { version: 3, sources: [filepath],
// sourcesContent: [value], names, mappings }; and with `references` (not
// null) the object { ids, links: [{url, line, column, offset}], images:
// [{src, line, column, offset}] }. Consumes `outcome` either way.
napi_value write_page_result(napi_env env, CompileOutcome&& outcome, std::string_view filepath,
                             std::string_view value, const PageReferences* references, BindingError& error,
                             PreparedStrings* prepared = nullptr);

}  // namespace tavelle::binding
