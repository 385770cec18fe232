/*
 * Reads a whole JSON text into a tree of Json values by recursive descent. JsonReader::read starts
 * the work: value_ picks a branch from the first character that is not white space and calls
 * itself for array items and object members. The methods share the cursor i_, which only moves
 * forward, so a reader serves for one read. A syntax error leaves through fail() as a
 * std::runtime_error, and no partial tree is returned.
 */
#pragma once

// A small JSON reader for test fixtures.

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "unicode/unicode.h"

namespace tavelle::testing {

struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> array;
  std::vector<std::pair<std::string, Json>> object;

  // Linear search, so the first of several members with the same name wins. The result is null for
  // a value that is not an object too, since its member list is empty. A member written as null
  // gives a non-null pointer whose is_null() is true.
  const Json* get(std::string_view key) const {
    for (const auto& [k, v] : object)
      if (k == key) return &v;
    return nullptr;
  }
  bool is_null() const { return kind == Kind::Null; }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  Json read() {
    Json value = value_();
    skip();
    if (i_ != text_.size()) fail("trailing characters");
    return value;
  }

 private:
  [[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string("json: ") + what); }
  void skip() {
    while (i_ < text_.size() && (text_[i_] == ' ' || text_[i_] == '\n' || text_[i_] == '\r' || text_[i_] == '\t')) ++i_;
  }
  // Skips white space before looking, so value_ and expect need not do it themselves. The body of
  // a string is read from text_ directly instead, because spaces count there.
  char peek() {
    skip();
    if (i_ >= text_.size()) fail("unexpected end");
    return text_[i_];
  }
  void expect(char c) {
    if (peek() != c) fail("unexpected character");
    ++i_;
  }
  bool literal(std::string_view word) {
    // substr is cut off at the end of the text, so a shorter remainder compares unequal. The
    // cursor moves only on a match, which lets value_ try one word after another.
    if (text_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }
  unsigned hex4() {
    if (i_ + 4 > text_.size()) fail("short escape");
    unsigned v = static_cast<unsigned>(std::stoul(std::string(text_.substr(i_, 4)), nullptr, 16));
    i_ += 4;
    return v;
  }
  std::string string_() {
    expect('"');
    std::string out;
    while (true) {
      if (i_ >= text_.size()) fail("unterminated string");
      char c = text_[i_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = text_[i_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          char32_t cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && text_.substr(i_, 2) == "\\u") {
            i_ += 2;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4() - 0xDC00);
          }
          unicode::append_utf8(out, cp);
          break;
        }
        default: out += e;
      }
    }
  }
  Json value_() {
    Json v;
    const char c = peek();
    if (c == '{') {
      ++i_;
      v.kind = Json::Kind::Object;
      // The empty object is handled ahead of the loop, because the loop demands a key at once. For
      // the same reason a comma directly before the closing brace is an error.
      if (peek() == '}') {
        ++i_;
        return v;
      }
      while (true) {
        std::string key = string_();
        expect(':');
        v.object.emplace_back(std::move(key), value_());
        if (peek() == ',') {
          ++i_;
          continue;
        }
        expect('}');
        return v;
      }
    }
    if (c == '[') {
      ++i_;
      v.kind = Json::Kind::Array;
      if (peek() == ']') {
        ++i_;
        return v;
      }
      while (true) {
        v.array.push_back(value_());
        if (peek() == ',') {
          ++i_;
          continue;
        }
        expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.kind = Json::Kind::String;
      v.string = string_();
      return v;
    }
    if (literal("true")) {
      v.kind = Json::Kind::Bool;
      v.boolean = true;
      return v;
    }
    if (literal("false")) {
      v.kind = Json::Kind::Bool;
      return v;
    }
    if (literal("null")) return v;
    const char* start = text_.data() + i_;
    char* end = nullptr;
    // strtod finds the end of the number itself; if it converts nothing, end stays at start and
    // the text is no value.
    v.number = std::strtod(start, &end);
    if (end == start) fail("bad value");
    v.kind = Json::Kind::Number;
    i_ += static_cast<std::size_t>(end - start);
    return v;
  }

  std::string_view text_;
  std::size_t i_ = 0;
};

}  // namespace tavelle::testing
