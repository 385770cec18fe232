#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <node_api.h>

#include "binding/binding_error.h"
#include "compiler/compile.h"
#include "compiler/compile_result.h"

namespace tavelle::binding {

// UTF-16 text read out of the engine, into a buffer that nothing fills
// before the engine does.
struct Utf16Text {
  std::unique_ptr<char16_t[]> data;
  std::size_t size = 0;
  std::u16string_view view() const { return {data.get(), size}; }
};

// Reads the four fields of the options argument, in order, stopping at the
// first failure. With `value_units`, the page text is read into it as UTF-16
// (a copy) and `value` stays empty: utf8_of makes it later, on a pool thread.
std::optional<CompileOptions> read_options(napi_env env, napi_value argument, BindingError& error,
                                           Utf16Text* value_units = nullptr);

// UTF-16 text as UTF-8, lone surrogates as U+FFFD: what the engine's UTF-8
// reading of the same string gives.
std::string utf8_of(std::u16string_view units);

// A result string made ready for the engine where it was made: marked when
// it is ASCII, which the engine takes as Latin-1 without decoding, and, when
// it is made on a pool thread for the main thread (`handed_over`), also
// transcoded to UTF-16 when it is not ASCII, and given to the engine in place
// rather than copied when it is long. Text that is not well-formed UTF-8
// stays as it is, for the engine's own decoder to place the replacement
// characters.
struct ReadyText {
  std::string bytes;
  std::optional<std::u16string> units;
  bool ascii = false;
  bool handed_over = false;
};

// The seven fields of a result, made ready (see ReadyText) so that making
// them JavaScript values costs the main thread a few calls: code, html, and
// every other text of the fields end to end (`text`), with `layout` saying
// how to cut it apart again: the numbers [title length, frontmatter length,
// link count, link lengths…, toc count, (text length, id length, depth) per
// entry, language count, language lengths…], lengths in UTF-16 units, each
// number as one UTF-16 unit when below 0x8000, else as the two 0x8000 +
// (n >> 15) and n & 0x7FFF.
struct PackedFields {
  ReadyText code;
  ReadyText html;
  ReadyText text;
  std::u16string layout;
};
// Moves the seven fields out of `result` (leaving `exports` and `map`).
// With `handed_over`, the fields are packed on a pool thread for the main
// thread, which should do as little as it can with them: see ReadyText. The
// calling thread of the sync calls makes the values itself, where copying
// the long strings costs less than handing them over: their buffers are
// freed at once and reused for the next page.
PackedFields pack_fields(CompileResult& result, bool handed_over);

// The JavaScript value of packed fields: the array [code, html, text,
// layout], which index.js turns into the result object.
// Consumes `fields`.
napi_value write_fields(napi_env env, PackedFields&& fields, BindingError& error);

// The options of `compilePage`: `value` and `filepath` as above; `development`
// (default false) and `root` (default "") may be left out. `references`
// (default false) is set when the caller asks for the page's references;
// `sourceMap` (default false) sets CompileOptions::source_map.
std::optional<CompileOptions> read_page_options(napi_env env, napi_value argument, bool& references,
                                                BindingError& error, Utf16Text* value_units = nullptr);

// The value of a `compilePage` result: the array of write_fields (when
// the compilation did not stop) with one more element, an object of the
// rest: `exports` and, when the result has one, the source map as `map`
// ({ version: 3, sources: [filepath], sourcesContent: [value], names,
// mappings }), both only when the compilation did not stop; then always
// `messages`; and with `references` (not null) the object { ids, links:
// [{url, line, column, offset}], images: [{src, line, column, offset}] }.
// index.js joins them into the result object. Consumes `outcome` and
// `fields` (present when `outcome` has a result).
napi_value write_page_result(napi_env env, CompileOutcome&& outcome, std::optional<PackedFields>&& fields,
                             std::string_view filepath, std::string_view value, const PageReferences* references,
                             BindingError& error);

}  // namespace tavelle::binding
