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

// Where the fields of the options come from: the properties of the options
// object, read one at a time, or their values, which the caller (index.js)
// read in the same order, at a fraction of the cost of reading them here.
class OptionFields {
 public:
  explicit OptionFields(napi_value object) : object_(object) {}
  OptionFields(const napi_value* values, std::size_t count) : values_(values), count_(count) {}

  // The next field's value (undefined past the given values); on failure
  // fills `error` and returns false.
  bool next(napi_env env, const char* field, napi_value& value, BindingError& error);

 private:
  napi_value object_ = nullptr;
  const napi_value* values_ = nullptr;
  std::size_t count_ = 0;
  std::size_t at_ = 0;
};

// Reads the four fields of the options (`value`, `filepath`, `development`,
// `root`), in order, stopping at the first failure. With `value_units`, the
// page text is read into it as UTF-16 (a copy) and `value` stays empty:
// utf8_of makes it later, on a pool thread.
std::optional<CompileOptions> read_options(napi_env env, OptionFields fields, BindingError& error,
                                           Utf16Text* value_units = nullptr);

// UTF-16 text as UTF-8, lone surrogates as U+FFFD: what the engine's UTF-8
// reading of the same string gives.
std::string utf8_of(std::u16string_view units);

// The seven fields of a result as one text, made ready for the engine where
// the compilation ran, so that making them JavaScript values costs the
// thread that receives them (for `compile`, the main thread, which every page
// passes through) one string: code, html, title, frontmatter, the links, the
// toc entries' texts and ids and the languages end to end, then the layout
// that cuts them apart again, then the layout's length in units as four
// units of eight bits each, lowest first. The layout is the numbers [code
// length, html length, title length, frontmatter length, link count, link
// lengths…, toc count, (text length, id length, depth) per entry, language
// count, language lengths…], lengths in units of the text, each number in
// groups of seven bits, lowest first, one unit each, every group but the
// last with 0x80 added.
//
// When every field is ASCII the text is Latin-1 (`bytes`), which the engine
// takes without decoding; otherwise UTF-16 (`units`), transcoded here. Made
// on a pool thread for the main thread (`handed_over`), a long text is given
// to the engine in place rather than copied.
struct PackedFields {
  std::string bytes;
  std::u16string units;
  bool wide = false;
  bool handed_over = false;
};
// Moves the seven fields out of `result` (leaving `exports` and `map`) and
// frees their buffers. The calling thread of the sync calls makes the value
// itself, where copying the text costs less than handing it over: its buffer
// is freed at once and reused for the next page.
PackedFields pack_fields(CompileResult& result, bool handed_over);

// The JavaScript value of packed fields: the string, which index.js turns
// into the result object. Consumes `fields`.
napi_value write_fields(napi_env env, PackedFields&& fields, BindingError& error);

// The options of `compilePage`: `value` and `filepath` as above; `development`
// (default false) and `root` (default "") may be left out; then `references`
// (default false), set when the caller asks for the page's references, and
// `sourceMap` (default false), which sets CompileOptions::source_map.
std::optional<CompileOptions> read_page_options(napi_env env, OptionFields fields, bool& references,
                                                BindingError& error, Utf16Text* value_units = nullptr);

// The value of a `compilePage` result: the array [the string of
// write_fields, rest] when the compilation did not stop, else [rest], where
// rest is an object of `exports` and, when the result has one, the source
// map as `map` ({ version: 3, sources: [filepath], sourcesContent: [value],
// names, mappings }), both only when the compilation did not stop; then
// always `messages`; and with `references` (not null) the object { ids, links:
// [{url, line, column, offset}], images: [{src, line, column, offset}] }.
// index.js joins them into the result object. Consumes `outcome` and
// `fields` (present when `outcome` has a result).
napi_value write_page_result(napi_env env, CompileOutcome&& outcome, std::optional<PackedFields>&& fields,
                             std::string_view filepath, std::string_view value, const PageReferences* references,
                             BindingError& error);

}  // namespace tavelle::binding
