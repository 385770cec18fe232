/*
 * Text is turned into a tree by recursive descent over a single cursor. The entry point parses one
 * value, which calls itself for array elements and object members, and then insists that only
 * white space remains. Failure travels up as a plain false, so a malformed part anywhere rejects
 * the whole text and no partial tree gets out. The finished tree owns its strings, and a separate
 * comparison walks two such trees side by side.
 */
#pragma once

// A small JSON reader for the fixture files: one value tree, numbers kept as
// doubles, strings decoded to UTF-8. Header-only so that the conformance
// tests can use it too.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelle::json {

// The kind tells which of the other fields counts; the rest keep their defaults. Members stay in a
// vector, so they keep the order of the text, and duplicate keys are all stored.
struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Value> array;
  std::vector<std::pair<std::string, Value>> object;

  // A linear search that returns the first of several equal keys, and null when the key is absent
  // or the value is not an object. The pointer leads into this value's own vector, so it must not
  // be used after the vector changes or goes away.
  const Value* find(std::string_view key) const {
    for (const auto& [k, v] : object) {
      if (k == key) return &v;
    }
    return nullptr;
  }
};

// Holds a view, so the text must outlive the reader. The cursor is not reset between reads, so use
// one reader for each text.
class Reader {
 public:
  explicit Reader(std::string_view text) : t_(text) {}

  // The value, or nothing when the text is not one JSON value.
  std::optional<Value> read() {
    Value v;
    if (!value(v, 0)) return std::nullopt;
    ws();
    if (i_ != t_.size()) return std::nullopt;
    return v;
  }

 private:
  std::string_view t_;
  // Never moves past the end of the text, which is why the substr calls below cannot throw; near
  // the end they just give a shorter piece that fails to match.
  std::size_t i_ = 0;

  void ws() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) ++i_;
  }
  // Does not look at what follows the word. For "nullx" it succeeds, and the caller then fails on
  // the "x", where it expects a comma, a closing bracket or the end.
  bool literal(std::string_view word) {
    if (t_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }
  // The size of the code point picks one to four bytes: the first carries the length mark and the
  // top bits, the others six bits each. For example, U+00E9 becomes C3 A9.
  static void utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  bool hex4(std::uint32_t& out) {
    if (i_ + 4 > t_.size()) return false;
    out = 0;
    for (int k = 0; k < 4; ++k) {
      char c = t_[i_++];
      // Each digit pushes the earlier ones up four bits, so "00e9" goes through 0, 0, 0xE and ends
      // as 0xE9.
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }
  // Expects the cursor on the opening quote and leaves it just after the closing one. Object keys
  // and string values both come through here.
  bool string(std::string& out) {
    if (i_ >= t_.size() || t_[i_] != '"') return false;
    ++i_;
    while (i_ < t_.size()) {
      char c = t_[i_++];
      if (c == '"') return true;
      if (c != '\\') {
        // Bytes outside escapes are copied as they are, so multi-byte UTF-8 passes through
        // unchanged.
        out.push_back(c);
        continue;
      }
      if (i_ >= t_.size()) return false;
      char e = t_[i_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::uint32_t cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && t_.substr(i_, 2) == "\\u") {
            i_ += 2;
            std::uint32_t low;
            if (!hex4(low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
              // Joins a surrogate pair, ten bits from each half: D83D and DE00 give 0x10000 +
              // 0xF400 + 0x200 = 0x1F600.
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              // The second escape is already consumed, so it must still be written: the unpaired
              // high half becomes U+FFFD and the second code point follows it.
              utf8(out, 0xFFFD);
              cp = low;
            }
          }
          utf8(out, cp);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  // Picks the branch from the first character after white space. It expects a fresh value, since
  // null sets nothing and false leaves the flag at its default.
  bool value(Value& v, int depth) {
    // The outermost value has depth 0 and each nesting adds one, so a value at depth 10001 is
    // refused, which bounds the recursion.
    if (depth > 10000) return false;
    ws();
    if (i_ >= t_.size()) return false;
    char c = t_[i_];
    if (c == 'n') return literal("null");
    if (c == 't') {
      v.kind = Value::Kind::Bool;
      v.boolean = true;
      return literal("true");
    }
    if (c == 'f') {
      v.kind = Value::Kind::Bool;
      return literal("false");
    }
    if (c == '"') {
      v.kind = Value::Kind::String;
      return string(v.string);
    }
    if (c == '[') {
      v.kind = Value::Kind::Array;
      ++i_;
      ws();
      if (i_ < t_.size() && t_[i_] == ']') {
        ++i_;
        return true;
      }
      while (true) {
        // The element is parsed in place. The reference stays valid because deeper calls grow only
        // the containers inside that element.
        v.array.emplace_back();
        if (!value(v.array.back(), depth + 1)) return false;
        ws();
        if (i_ < t_.size() && t_[i_] == ',') {
          // Another value must follow a comma, so "[1,]" fails when the next call meets the
          // bracket.
          ++i_;
          continue;
        }
        if (i_ < t_.size() && t_[i_] == ']') {
          ++i_;
          return true;
        }
        return false;
      }
    }
    if (c == '{') {
      v.kind = Value::Kind::Object;
      ++i_;
      ws();
      if (i_ < t_.size() && t_[i_] == '}') {
        ++i_;
        return true;
      }
      while (true) {
        ws();
        std::string k;
        if (!string(k)) return false;
        ws();
        if (i_ >= t_.size() || t_[i_] != ':') return false;
        ++i_;
        v.object.emplace_back(std::move(k), Value{});
        if (!value(v.object.back().second, depth + 1)) return false;
        ws();
        if (i_ < t_.size() && t_[i_] == ',') {
          ++i_;
          continue;
        }
        if (i_ < t_.size() && t_[i_] == '}') {
          ++i_;
          return true;
        }
        return false;
      }
    }
    // number
    std::size_t start = i_;
    if (t_[i_] == '-') ++i_;
    while (i_ < t_.size() && ((t_[i_] >= '0' && t_[i_] <= '9') || t_[i_] == '.' || t_[i_] == 'e' || t_[i_] == 'E' ||
                              t_[i_] == '+' || t_[i_] == '-'))
      ++i_;
    // Nothing consumed means that the character starts no JSON value at all, such as a stray
    // letter or bracket.
    if (i_ == start) return false;
    v.kind = Value::Kind::Number;
    v.number = std::stod(std::string(t_.substr(start, i_ - start)));
    return true;
  }
};

// Structural equality in which an absent member equals a null one.
inline bool equal(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Value::Kind::Null: return true;
    case Value::Kind::Bool: return a.boolean == b.boolean;
    case Value::Kind::Number: return a.number == b.number;
    case Value::Kind::String: return a.string == b.string;
    case Value::Kind::Array:
      // Lengths must match, so the leniency for absent members does not reach arrays: [null] and
      // [] differ.
      if (a.array.size() != b.array.size()) return false;
      for (std::size_t i = 0; i < a.array.size(); ++i) {
        if (!equal(a.array[i], b.array[i])) return false;
      }
      return true;
    case Value::Kind::Object: {
      // Stands in for a member that b lacks, so {"x":null} equals {} while {"x":0} does not.
      // Member order does not matter, because members are looked up by key.
      static const Value null_value;
      for (const auto& [k, v] : a.object) {
        const Value* other = b.find(k);
        if (!equal(v, other ? *other : null_value)) return false;
      }
      // The first loop sees only the keys of a, so this one looks for keys that b alone has, which
      // must be null.
      for (const auto& [k, v] : b.object) {
        if (a.find(k) == nullptr && v.kind != Value::Kind::Null) return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace tavelle::json
