#include "binding/conversion.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include <dlfcn.h>

namespace tavelle::binding {

namespace {

// Names a JavaScript value for a type error, without running any of its code.
std::string describe(napi_env env, napi_value value, napi_valuetype type) {
  switch (type) {
    case napi_undefined: return "undefined";
    case napi_null: return "null";
    case napi_boolean: {
      bool b = false;
      napi_get_value_bool(env, value, &b);
      return b ? "boolean `true`" : "boolean `false`";
    }
    case napi_number: {
      double d = 0;
      napi_get_value_double(env, value, &d);
      // As JavaScript writes the number: NaN, Infinity, or the shortest
      // text that reads back as the same value.
      if (std::isnan(d)) return "number `NaN`";
      if (std::isinf(d)) return d > 0 ? "number `Infinity`" : "number `-Infinity`";
      char buffer[32];
      auto written = std::to_chars(buffer, buffer + sizeof buffer, d);
      return "number `" + std::string(buffer, written.ptr) + "`";
    }
    case napi_string: return "a string";
    case napi_symbol: return "a symbol";
    case napi_object: return "an object";
    case napi_function: return "a function";
    case napi_external: return "an external value";
    case napi_bigint: return "a bigint";
  }
  return "a value";
}

bool fail(BindingError& error, napi_status status, std::string reason) {
  error.status = status;
  error.reason = std::move(reason);
  return false;
}

// After a conversion failed with `status`: a missing field (undefined) keeps
// its default when it is not `required` (true) and is an error when it is;
// anything else is of the wrong type. The type is only looked at here, so
// that a field of the right type costs its conversion alone.
bool missing_or_wrong(napi_env env, napi_value value, const char* field, bool required, napi_status status,
                      const char* expected, BindingError& error) {
  const std::string suffix = std::string(" on CompileOptions.") + field;
  napi_valuetype type = napi_undefined;
  napi_status typed = napi_typeof(env, value, &type);
  if (typed != napi_ok) return fail(error, typed, suffix);
  if (type == napi_undefined) {
    return !required || fail(error, napi_invalid_arg, std::string("Missing field `") + field + "`");
  }
  return fail(error, status, std::string("Expected ") + expected + ", got " + describe(env, value, type) + suffix);
}

bool convert_string(napi_env env, napi_value value, const char* field, bool required, std::string& out,
                    BindingError& error) {
  // Most of these strings (paths) fit a small buffer, which takes one call.
  // A string the engine cut short leaves no room for one more character of
  // up to four bytes; one that leaves room was whole.
  char buffer[512];
  std::size_t copied = 0;
  napi_status status = napi_get_value_string_utf8(env, value, buffer, sizeof buffer, &copied);
  if (status != napi_ok) return missing_or_wrong(env, value, field, required, status, "a string", error);
  if (copied + 4 < sizeof buffer - 1) {
    out.assign(buffer, copied);
    return true;
  }
  std::size_t length = 0;
  status = napi_get_value_string_utf8(env, value, nullptr, 0, &length);
  if (status == napi_ok) {
    out.assign(length, '\0');
    status = napi_get_value_string_utf8(env, value, out.data(), length + 1, &copied);
  }
  if (status != napi_ok) {
    return fail(error, status, std::string("Failed to read the string on CompileOptions.") + field);
  }
  out.resize(copied);
  return true;
}

// The same string as UTF-16: a plain copy out of the engine, so that the
// UTF-8 encoding can happen later, off the main thread (utf8_of).
bool convert_units(napi_env env, napi_value value, const char* field, bool required, Utf16Text& out,
                   BindingError& error) {
  std::size_t length = 0;
  napi_status status = napi_get_value_string_utf16(env, value, nullptr, 0, &length);
  if (status != napi_ok) return missing_or_wrong(env, value, field, required, status, "a string", error);
  out.data = std::make_unique_for_overwrite<char16_t[]>(length + 1);
  status = napi_get_value_string_utf16(env, value, out.data.get(), length + 1, &out.size);
  if (status != napi_ok) {
    return fail(error, status, std::string("Failed to read the string on CompileOptions.") + field);
  }
  return true;
}

bool convert_bool(napi_env env, napi_value value, const char* field, bool required, bool& out,
                  BindingError& error) {
  napi_status status = napi_get_value_bool(env, value, &out);
  if (status != napi_ok) return missing_or_wrong(env, value, field, required, status, "a boolean", error);
  return true;
}

// Reads the next field with `convert`; one that is not `required` may be
// missing (undefined), which keeps the default in `out`.
template <typename T, typename Convert>
bool read_field(napi_env env, OptionFields& fields, const char* field, T& out, BindingError& error, Convert convert,
                bool required = true) {
  napi_value value = nullptr;
  return fields.next(env, field, value, error) && convert(env, value, field, required, out, error);
}

// Reads the page text into `units` when given (left for utf8_of), otherwise
// into `text`.
bool read_value(napi_env env, OptionFields& fields, std::string& text, Utf16Text* units, BindingError& error) {
  if (units == nullptr) return read_field(env, fields, "value", text, error, convert_string);
  return read_field(env, fields, "value", *units, error, convert_units);
}

bool is_ascii(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & 0x8080808080808080ull) != 0) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

bool make_string(napi_env env, std::string_view text, napi_value& out, BindingError& error) {
  // ASCII reads the same as Latin-1, which the engine copies without
  // decoding: the common case for code and HTML, created on the main thread.
  napi_status status = is_ascii(text) ? napi_create_string_latin1(env, text.data(), text.size(), &out)
                                      : napi_create_string_utf8(env, text.data(), text.size(), &out);
  if (status != napi_ok) return fail(error, status, "Failed to create a string value");
  return true;
}

// Node-API's external strings, which the engine reads in place instead of
// copying. The host may not have them (they came with Node 18.18 and 20.4),
// so they are looked up in it when first needed rather than linked: the
// module loads everywhere and copies where they are missing.
using ExternalLatin1 = napi_status (*)(napi_env, char*, std::size_t, napi_finalize, void*, napi_value*, bool*);
using ExternalUtf16 = napi_status (*)(napi_env, char16_t*, std::size_t, napi_finalize, void*, napi_value*, bool*);
struct ExternalStrings {
  ExternalLatin1 latin1;
  ExternalUtf16 utf16;
};
const ExternalStrings& external_strings() {
  static const ExternalStrings functions{
      reinterpret_cast<ExternalLatin1>(dlsym(RTLD_DEFAULT, "node_api_create_external_string_latin1")),
      reinterpret_cast<ExternalUtf16>(dlsym(RTLD_DEFAULT, "node_api_create_external_string_utf16"))};
  return functions;
}

// Shorter strings are copied: below this the copy costs less than the
// engine's bookkeeping of an external string and its finalizer. Longer ones
// than the engine's strings can be are copied too, so that the copy's call
// reports the failure.
constexpr std::size_t kExternalMinLength = 1024;
constexpr std::size_t kExternalMaxLength = std::size_t{1} << 28;

// The bytes an external string holds, as the engine's collector is told of
// them: without that it sees only the small string objects and would let
// thousands of dead results' buffers pile up before it collects them.
template <typename Text>
std::int64_t held_bytes(const Text& text) {
  return static_cast<std::int64_t>(text.capacity() * sizeof(typename Text::value_type));
}

template <typename Text>
void release_text(napi_env env, void*, void* hint) {
  auto* text = static_cast<Text*>(hint);
  std::int64_t total = 0;
  napi_adjust_external_memory(env, -held_bytes(*text), &total);
  delete text;
}

// Hands `text` to the engine as an external string when the host can take
// one; its buffer then belongs to the finalizer, which the engine calls when
// the string dies (or at once, when it copied the text after all). False
// when the text is left to be copied.
template <typename Text, typename Create>
bool make_external(napi_env env, Create create, Text& text, napi_value& out) {
  if (create == nullptr || text.size() < kExternalMinLength || text.size() > kExternalMaxLength) return false;
  auto* owner = new (std::nothrow) Text(std::move(text));
  if (owner == nullptr) return false;
  std::int64_t total = 0;
  napi_adjust_external_memory(env, held_bytes(*owner), &total);
  bool copied = false;
  if (create(env, owner->data(), owner->size(), release_text<Text>, owner, &out, &copied) == napi_ok) return true;
  // Who owns the buffer after a failed call is not said, so it is never
  // freed here: a copy is made from it, and it is left alone.
  napi_adjust_external_memory(env, -held_bytes(*owner), &total);
  text = *owner;
  return false;
}

// The packed fields' string, consumed: external where the host allows,
// else copied.
bool make_packed_string(napi_env env, PackedFields& fields, napi_value& out, BindingError& error) {
  const ExternalStrings& external = external_strings();
  napi_status status = napi_ok;
  if (fields.wide) {
    if (fields.handed_over && make_external(env, external.utf16, fields.units, out)) return true;
    status = napi_create_string_utf16(env, fields.units.data(), fields.units.size(), &out);
  } else {
    if (fields.handed_over && make_external(env, external.latin1, fields.bytes, out)) return true;
    status = napi_create_string_latin1(env, fields.bytes.data(), fields.bytes.size(), &out);
  }
  if (status != napi_ok) return fail(error, status, "Failed to create a string value");
  return true;
}

// Appends UTF-8 text as UTF-16, each ill-formed sequence (as much of one as
// is there) as one U+FFFD, which is how the engine decodes it. False when
// there was one.
bool append_utf16(std::u16string& out, std::string_view text) {
  // No more units than bytes: written through a pointer into room for one
  // unit a byte, ASCII eight bytes at a time.
  const std::size_t base = out.size();
  out.resize(base + text.size());
  char16_t* to = out.data() + base;
  std::size_t at = 0;
  bool well_formed = true;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t needed = 0;
  char32_t code = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  for (std::size_t i = 0; i < text.size();) {
    if (needed == 0) {
      while (i + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if ((word & 0x8080808080808080ull) != 0) break;
        for (int k = 0; k < 8; ++k) to[at + k] = bytes[i + k];
        at += 8, i += 8;
      }
      if (i == text.size()) break;
    }
    const unsigned char c = bytes[i];
    if (needed == 0) {
      ++i;
      if (c < 0x80) {
        to[at++] = c;
      } else if (c >= 0xC2 && c <= 0xDF) {
        needed = 1, code = c & 0x1F;
      } else if (c >= 0xE0 && c <= 0xEF) {
        if (c == 0xE0) lower = 0xA0;
        if (c == 0xED) upper = 0x9F;
        needed = 2, code = c & 0x0F;
      } else if (c >= 0xF0 && c <= 0xF4) {
        if (c == 0xF0) lower = 0x90;
        if (c == 0xF4) upper = 0x8F;
        needed = 3, code = c & 0x07;
      } else {
        to[at++] = u'\uFFFD';
        well_formed = false;
      }
      continue;
    }
    if (c < lower || c > upper) {
      // The sequence ends unfinished; this byte starts afresh.
      to[at++] = u'\uFFFD';
      well_formed = false;
      needed = 0, lower = 0x80, upper = 0xBF;
      continue;
    }
    ++i;
    lower = 0x80, upper = 0xBF;
    code = (code << 6) | (c & 0x3F);
    if (--needed == 0) {
      if (code < 0x10000) {
        to[at++] = static_cast<char16_t>(code);
      } else {
        to[at++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
        to[at++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
      }
    }
  }
  if (needed != 0) {
    to[at++] = u'\uFFFD';
    well_formed = false;
  }
  out.resize(base + at);
  return well_formed;
}

// Puts the fields of a result end to end, in Latin-1 when `wide` is false
// (every field is ASCII), else in UTF-16, with the layout's numbers.
class FieldPacker {
 public:
  FieldPacker(bool wide, std::size_t bytes, std::size_t numbers) : wide_(wide) {
    // Room for the layout too: a number takes one unit, rarely more.
    const std::size_t room = bytes + numbers + 8;
    if (wide_) {
      units_.reserve(room);
    } else {
      bytes_.reserve(room);
    }
    numbers_.reserve(numbers);
  }

  void add(std::string_view text) {
    if (wide_) {
      const std::size_t before = units_.size();
      append_utf16(units_, text);
      numbers_.push_back(units_.size() - before);
    } else {
      bytes_.append(text);
      numbers_.push_back(text.size());
    }
  }

  void number(std::size_t n) { numbers_.push_back(n); }

  PackedFields finish(bool handed_over) {
    const std::size_t start = wide_ ? units_.size() : bytes_.size();
    for (std::size_t n : numbers_) {
      for (; n >= 0x80; n >>= 7) put(static_cast<char16_t>(0x80 | (n & 0x7F)));
      put(static_cast<char16_t>(n));
    }
    std::size_t length = (wide_ ? units_.size() : bytes_.size()) - start;
    for (int i = 0; i < 4; ++i, length >>= 8) put(static_cast<char16_t>(length & 0xFF));
    return PackedFields{std::move(bytes_), std::move(units_), wide_, handed_over};
  }

 private:
  void put(char16_t unit) {
    if (wide_) {
      units_.push_back(unit);
    } else {
      bytes_.push_back(static_cast<char>(unit));
    }
  }

  bool wide_;
  std::string bytes_;
  std::u16string units_;
  std::vector<std::size_t> numbers_;
};

bool set_property(napi_env env, napi_value object, const char* name, napi_value value, BindingError& error) {
  napi_status status = napi_set_named_property(env, object, name, value);
  if (status != napi_ok) return fail(error, status, std::string("Failed to set property with field `") + name + "`");
  return true;
}

bool set_element(napi_env env, napi_value array, std::uint32_t index, napi_value value, BindingError& error) {
  napi_status status = napi_set_element(env, array, index, value);
  if (status != napi_ok) {
    return fail(error, status, "Failed to set element with index `" + std::to_string(index) + "`");
  }
  return true;
}

bool make_array(napi_env env, std::size_t length, napi_value& out, BindingError& error) {
  napi_status status = napi_create_array_with_length(env, length, &out);
  if (status != napi_ok) return fail(error, status, "Failed to create an array value");
  return true;
}

bool make_object(napi_env env, napi_value& out, BindingError& error) {
  napi_status status = napi_create_object(env, &out);
  if (status != napi_ok) return fail(error, status, "Failed to create an object value");
  return true;
}

bool make_string_list(napi_env env, const std::vector<std::string>& items, napi_value& out, BindingError& error) {
  if (!make_array(env, items.size(), out, error)) return false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    napi_value item = nullptr;
    if (!make_string(env, items[i], item, error)) return false;
    if (!set_element(env, out, static_cast<std::uint32_t>(i), item, error)) return false;
  }
  return true;
}

bool make_number(napi_env env, double number, napi_value& out, BindingError& error) {
  napi_status status = napi_create_double(env, number, &out);
  if (status != napi_ok) return fail(error, status, "Failed to create a number value");
  return true;
}

bool make_boolean(napi_env env, bool flag, napi_value& out, BindingError& error) {
  napi_status status = napi_get_boolean(env, flag, &out);
  if (status != napi_ok) return fail(error, status, "Failed to create a boolean value");
  return true;
}

// Sets `line`, `column` and `offset` (with `prefix` "end": `endLine`, …) from a
// point, or to undefined when there is none.
bool set_point(napi_env env, napi_value object, const std::optional<Point>& point, bool end,
               BindingError& error) {
  const char* names[3] = {"line", "column", "offset"};
  if (end) names[0] = "endLine", names[1] = "endColumn", names[2] = "endOffset";
  const double values[3] = {point ? static_cast<double>(point->line) : 0, point ? static_cast<double>(point->column) : 0,
                            point ? static_cast<double>(point->offset) : 0};
  for (int i = 0; i < 3; ++i) {
    napi_value value = nullptr;
    if (point) {
      if (!make_number(env, values[i], value, error)) return false;
    } else {
      napi_status status = napi_get_undefined(env, &value);
      if (status != napi_ok) return fail(error, status, "Failed to get undefined");
    }
    if (!set_property(env, object, names[i], value, error)) return false;
  }
  return true;
}

bool make_message(napi_env env, const Diagnostic& diagnostic, napi_value file, napi_value& out, BindingError& error) {
  if (!make_object(env, out, error)) return false;
  napi_value value = nullptr;
  const char* severity = diagnostic.severity == Severity::error ? "error" : "warning";
  return make_string(env, severity, value, error) && set_property(env, out, "severity", value, error) &&
         make_string(env, diagnostic.reason, value, error) && set_property(env, out, "reason", value, error) &&
         make_string(env, source_name(diagnostic.source), value, error) &&
         set_property(env, out, "source", value, error) && make_boolean(env, diagnostic.fatal, value, error) &&
         set_property(env, out, "fatal", value, error) && set_property(env, out, "file", file, error) &&
         set_point(env, out, diagnostic.start, false, error) && set_point(env, out, diagnostic.end, true, error);
}


// A place as `line`, `column` and `offset`, left out when it is not known.
bool set_place(napi_env env, napi_value object, const std::optional<hast::Point>& place, BindingError& error) {
  if (!place) return true;
  const std::pair<const char*, std::size_t> fields[] = {
      {"line", place->line}, {"column", place->column}, {"offset", place->offset}};
  for (const auto& [name, number] : fields) {
    napi_value value = nullptr;
    napi_status status = napi_create_double(env, static_cast<double>(number), &value);
    if (status != napi_ok) return fail(error, status, "Failed to create a number value");
    if (!set_property(env, object, name, value, error)) return false;
  }
  return true;
}

bool make_reference_list(napi_env env, const std::vector<PageReferences::Reference>& items, const char* target_name,
                         napi_value& out, BindingError& error) {
  if (!make_array(env, items.size(), out, error)) return false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    napi_value entry = nullptr, target = nullptr;
    if (!make_object(env, entry, error) || !make_string(env, items[i].target, target, error) ||
        !set_property(env, entry, target_name, target, error) || !set_place(env, entry, items[i].place, error) ||
        !set_element(env, out, static_cast<std::uint32_t>(i), entry, error))
      return false;
  }
  return true;
}

bool make_references(napi_env env, const PageReferences& references, napi_value& out, BindingError& error) {
  napi_value value = nullptr;
  return make_object(env, out, error) && make_string_list(env, references.ids, value, error) &&
         set_property(env, out, "ids", value, error) &&
         make_reference_list(env, references.links, "url", value, error) &&
         set_property(env, out, "links", value, error) &&
         make_reference_list(env, references.images, "src", value, error) &&
         set_property(env, out, "images", value, error);
}

// The source map object of a page's code: {version: 3, sources: [filepath],
// sourcesContent: [value], names, mappings}.
bool make_source_map(napi_env env, const SourceMap& map, std::string_view filepath, std::string_view value,
                     napi_value& out, BindingError& error) {
  napi_value field = nullptr, item = nullptr;
  return make_object(env, out, error) && make_number(env, 3, field, error) &&
         set_property(env, out, "version", field, error) && make_array(env, 1, field, error) &&
         make_string(env, filepath, item, error) && set_element(env, field, 0, item, error) &&
         set_property(env, out, "sources", field, error) && make_array(env, 1, field, error) &&
         make_string(env, value, item, error) && set_element(env, field, 0, item, error) &&
         set_property(env, out, "sourcesContent", field, error) && make_string_list(env, map.names, field, error) &&
         set_property(env, out, "names", field, error) && make_string(env, map.mappings, field, error) &&
         set_property(env, out, "mappings", field, error);
}

}  // namespace

bool OptionFields::next(napi_env env, const char* field, napi_value& value, BindingError& error) {
  if (values_ != nullptr) {
    if (at_ < count_) {
      value = values_[at_++];
      return true;
    }
    napi_status status = napi_get_undefined(env, &value);
    return status == napi_ok || fail(error, status, "Failed to get undefined");
  }
  napi_status status = napi_get_named_property(env, object_, field, &value);
  if (status != napi_ok) {
    return fail(error, status,
                std::string("Failed to get property with field `") + field + "` on CompileOptions." + field);
  }
  return true;
}

std::optional<CompileOptions> read_page_options(napi_env env, OptionFields fields, bool& references,
                                                BindingError& error, Utf16Text* value_units) {
  CompileOptions options;
  if (!read_value(env, fields, options.value, value_units, error)) return std::nullopt;
  if (!read_field(env, fields, "filepath", options.filepath, error, convert_string)) return std::nullopt;
  if (!read_field(env, fields, "development", options.development, error, convert_bool, false)) return std::nullopt;
  if (!read_field(env, fields, "root", options.root, error, convert_string, false)) return std::nullopt;
  references = false;
  if (!read_field(env, fields, "references", references, error, convert_bool, false)) return std::nullopt;
  if (!read_field(env, fields, "sourceMap", options.source_map, error, convert_bool, false)) return std::nullopt;
  return options;
}

napi_value write_page_result(napi_env env, CompileOutcome&& outcome, std::optional<PackedFields>&& fields,
                             std::string_view filepath, std::string_view value, const PageReferences* references,
                             BindingError& error) {
  CompileOutcome consumed = std::move(outcome);
  std::optional<PackedFields> packed = std::move(fields);
  napi_value array = nullptr, rest = nullptr, field = nullptr;
  std::uint32_t at = 0;
  if (consumed.result && packed) {
    napi_value text = write_fields(env, std::move(*packed), error);
    if (text == nullptr || !make_array(env, 2, array, error) || !set_element(env, array, 0, text, error)) {
      return nullptr;
    }
    at = 1;
    if (!make_object(env, rest, error) || !make_string_list(env, consumed.result->exports, field, error) ||
        !set_property(env, rest, "exports", field, error))
      return nullptr;
    if (consumed.result->map && (!make_source_map(env, *consumed.result->map, filepath, value, field, error) ||
                                 !set_property(env, rest, "map", field, error)))
      return nullptr;
  } else if (!make_array(env, 1, array, error) || !make_object(env, rest, error)) {
    return nullptr;
  }
  napi_value file = nullptr, messages = nullptr;
  if (!make_string(env, filepath, file, error) || !make_array(env, consumed.diagnostics.size(), messages, error)) {
    return nullptr;
  }
  for (std::size_t i = 0; i < consumed.diagnostics.size(); ++i) {
    napi_value message = nullptr;
    if (!make_message(env, consumed.diagnostics[i], file, message, error) ||
        !set_element(env, messages, static_cast<std::uint32_t>(i), message, error)) {
      return nullptr;
    }
  }
  if (!set_property(env, rest, "messages", messages, error)) return nullptr;
  if (references != nullptr &&
      (!make_references(env, *references, field, error) || !set_property(env, rest, "references", field, error)))
    return nullptr;
  if (!set_element(env, array, at, rest, error)) return nullptr;
  return array;
}

std::optional<CompileOptions> read_options(napi_env env, OptionFields fields, BindingError& error,
                                           Utf16Text* value_units) {
  CompileOptions options;
  if (!read_value(env, fields, options.value, value_units, error)) return std::nullopt;
  if (!read_field(env, fields, "filepath", options.filepath, error, convert_string)) return std::nullopt;
  if (!read_field(env, fields, "development", options.development, error, convert_bool)) return std::nullopt;
  if (!read_field(env, fields, "root", options.root, error, convert_string)) return std::nullopt;
  return options;
}

PackedFields pack_fields(CompileResult& result, bool handed_over) {
  // Moved out, so that their buffers are freed here, where they were made.
  const std::string code = std::move(result.code);
  const std::string html = std::move(result.html);
  const std::string title = std::move(result.title);
  const std::string frontmatter = std::move(result.frontmatter);
  const std::vector<std::string> links = std::move(result.links);
  const std::vector<TocItem> toc = std::move(result.toc);
  const std::vector<std::string> languages = std::move(result.languages);
  std::size_t bytes = 0;
  bool ascii = true;
  const auto count = [&](std::string_view text) {
    bytes += text.size();
    if (ascii) ascii = is_ascii(text);
  };
  count(code), count(html), count(title), count(frontmatter);
  for (const std::string& link : links) count(link);
  for (const TocItem& item : toc) count(item.text), count(item.id);
  for (const std::string& language : languages) count(language);
  FieldPacker packer(!ascii, bytes, 7 + links.size() + 3 * toc.size() + languages.size());
  packer.add(code);
  packer.add(html);
  packer.add(title);
  packer.add(frontmatter);
  packer.number(links.size());
  for (const std::string& link : links) packer.add(link);
  packer.number(toc.size());
  for (const TocItem& item : toc) {
    packer.add(item.text);
    packer.add(item.id);
    packer.number(item.depth);
  }
  packer.number(languages.size());
  for (const std::string& language : languages) packer.add(language);
  return packer.finish(handed_over);
}

napi_value write_fields(napi_env env, PackedFields&& fields, BindingError& error) {
  PackedFields consumed = std::move(fields);
  napi_value packed = nullptr;
  if (!make_packed_string(env, consumed, packed, error)) return nullptr;
  return packed;
}

std::string utf8_of(std::u16string_view units) {
  // Written through a pointer into a buffer of one byte a unit, which is
  // enough for ASCII (copied four units at a time) and grows only for the
  // units that need more.
  const std::size_t size = units.size();
  std::string out(size, '\0');
  char* to = out.data();
  std::size_t at = 0;
  for (std::size_t i = 0; i < size;) {
    while (i + 4 <= size) {
      std::uint64_t four;
      std::memcpy(&four, units.data() + i, 8);
      if ((four & 0xFF80FF80FF80FF80ull) != 0) break;
      for (int k = 0; k < 4; ++k) to[at + k] = static_cast<char>(units[i + k]);
      at += 4, i += 4;
    }
    if (i == size) break;
    const char32_t c = units[i++];
    if (c < 0x80) {
      to[at++] = static_cast<char>(c);
      continue;
    }
    // At most three more bytes than units for this one, one for each after.
    if (out.size() < at + 4 + (size - i)) {
      out.resize(at + 4 + (size - i) + (size - i) / 2);
      to = out.data();
    }
    if (c < 0x800) {
      to[at++] = static_cast<char>(0xC0 | (c >> 6));
      to[at++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDBFF && i < size && units[i] >= 0xDC00 && units[i] <= 0xDFFF) {
      const char32_t code = 0x10000 + ((c - 0xD800) << 10) + (units[i++] - 0xDC00);
      to[at++] = static_cast<char>(0xF0 | (code >> 18));
      to[at++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      to[at++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      to[at++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      // A lone surrogate becomes U+FFFD, as the engine writes it.
      const char32_t code = c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c;
      to[at++] = static_cast<char>(0xE0 | (code >> 12));
      to[at++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      to[at++] = static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  out.resize(at);
  return out;
}

}  // namespace tavelle::binding
