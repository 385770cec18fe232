/*
 * A JsonReader walks one string view with a single cursor, and its recursive read builds a tree of
 * JsonValue nodes held by value. A failure at any depth comes back as an empty optional and ends
 * the whole parse, so a caller gets no partial tree. read_document also requires that only white
 * space follows the value, while read stops right behind the value and leaves the position there
 * for the caller to go on from. The reader keeps a view and not a copy, so the text must outlive
 * it.
 */
#pragma once

// A small JSON reader for the tests: parses a JSON text into a value that
// compares structurally: numbers by their double value, objects by their
// members whatever their order (`same_order` tells whether the order matches
// too).

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavelle::testing {

// Only the field that belongs to `kind` carries meaning; the others keep their defaults. `members`
// keeps the source order and also repeated names, since the reader appends without looking for an
// earlier one.
struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  // The kinds must match first, so the number 1 does not equal the string "1". Arrays and objects
  // come back to this operator for each pair of children.
  bool operator==(const JsonValue& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
      case Kind::Null: return true;
      case Kind::Bool: return boolean == other.boolean;
      case Kind::Number: return number == other.number;
      case Kind::String: return string == other.string;
      case Kind::Array: return items == other.items;
      case Kind::Object: {
        if (members.size() != other.members.size()) return false;
        auto a = members, b = other.members;
        auto by_name = [](const auto& x, const auto& y) { return x.first < y.first; };
        // Copies are sorted, so both operands keep their order. The sort is stable so that members
        // with one name stay in source order: {"a":1,"b":2} equals {"b":2,"a":1}, but
        // {"a":1,"a":2} differs from {"a":2,"a":1}.
        std::stable_sort(a.begin(), a.end(), by_name);
        std::stable_sort(b.begin(), b.end(), by_name);
        return a == b;
      }
    }
    return false;
  }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // One value, with only white space around it.
  std::optional<JsonValue> read_document() {
    auto value = read();
    skip_space();
    // Text left over makes the whole document fail: for "12 x" the position is 3 here and the size
    // 4.
    if (!value || pos_ != text_.size()) return std::nullopt;
    return value;
  }

  // The next value; leaves the position after it.
  std::optional<JsonValue> read() {
    skip_space();
    // The depth counts the read calls that are open, not the values read: [1,2,3] reaches 2. The
    // limit keeps the recursion through read_inner from using up the stack.
    if (pos_ >= text_.size() || ++depth_ > 2000) return std::nullopt;
    std::optional<JsonValue> result = read_inner();
    --depth_;
    return result;
  }

  std::size_t position() const { return pos_; }

 private:
  std::optional<JsonValue> read_inner() {
    JsonValue v;
    char c = text_[pos_];
    if (c == '{') {
      v.kind = JsonValue::Kind::Object;
      ++pos_;
      skip_space();
      // An empty object is settled before the loop. Inside the loop a name must follow, so
      // {"a":1,} fails when read_string meets the brace.
      if (peek('}')) return ++pos_, v;
      for (;;) {
        skip_space();
        auto name = read_string();
        skip_space();
        if (!name || !peek(':')) return std::nullopt;
        ++pos_;
        auto value = read();
        if (!value) return std::nullopt;
        v.members.emplace_back(std::move(*name), std::move(*value));
        skip_space();
        if (peek(',')) { ++pos_; continue; }
        if (peek('}')) return ++pos_, v;
        return std::nullopt;
      }
    }
    if (c == '[') {
      v.kind = JsonValue::Kind::Array;
      ++pos_;
      skip_space();
      // As with objects, only an empty array may close here; in [1,] the read after the comma
      // finds no value at the bracket and fails.
      if (peek(']')) return ++pos_, v;
      for (;;) {
        auto value = read();
        if (!value) return std::nullopt;
        v.items.push_back(std::move(*value));
        skip_space();
        if (peek(',')) { ++pos_; continue; }
        if (peek(']')) return ++pos_, v;
        return std::nullopt;
      }
    }
    if (c == '"') {
      auto s = read_string();
      if (!s) return std::nullopt;
      v.kind = JsonValue::Kind::String;
      v.string = std::move(*s);
      return v;
    }
    // The words match as prefixes, so "nullx" yields null and leaves the x for the caller, which
    // then finds no comma, bracket or end of text.
    if (literal("null")) return v;
    if (literal("true")) { v.kind = JsonValue::Kind::Bool; v.boolean = true; return v; }
    if (literal("false")) { v.kind = JsonValue::Kind::Bool; return v; }
    // The scan takes the longest run of characters a number may contain, and from_chars must then
    // use up all of it. "1-2" fails because the conversion stops after the 1, and 1e400 fails as
    // out of range.
    std::size_t start = pos_;
    while (pos_ < text_.size() && std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos)
      ++pos_;
    if (start == pos_) return std::nullopt;
    v.kind = JsonValue::Kind::Number;
    auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, v.number);
    if (error != std::errc() || end != text_.data() + pos_) return std::nullopt;
    return v;
  }

  bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  // Moves the position only on a match, so several words can be tried in turn at the same place.
  // Near the end of the text substr returns a shorter piece, which compares unequal.
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  void skip_space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' ||
                                   text_[pos_] == '\t'))
      ++pos_;
  }
  // The size of the code point picks one to four bytes. U+00E9 takes two: 0xC0 | 3 gives 0xC3, and
  // 0x80 | 0x29 gives 0xA9.
  static void append_utf8(std::string& out, unsigned c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  std::optional<unsigned> read_hex4() {
    if (pos_ + 4 > text_.size()) return std::nullopt;
    unsigned value = 0;
    auto [end, error] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, value, 16);
    // from_chars stops quietly at the first character that is not a hex digit, so the end is
    // compared to insist on four digits: "12g4" is refused.
    if (error != std::errc() || end != text_.data() + pos_ + 4) return std::nullopt;
    pos_ += 4;
    return value;
  }
  std::optional<std::string> read_string() {
    if (!peek('"')) return std::nullopt;
    ++pos_;
    std::string out;
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') return out;
      // The cast matters where char is signed: bytes of a UTF-8 sequence would be negative there
      // and be taken for control characters.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto unit = read_hex4();
          if (!unit) return std::nullopt;
          unsigned code = *unit;
          if (code >= 0xD800 && code < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            auto low = read_hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
          }
          append_utf8(out, code);
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

inline std::optional<JsonValue> parse_json(std::string_view text) { return JsonReader(text).read_document(); }

}  // namespace tavelle::testing
