/*
 * Turns JSON text into Value trees and compares such trees. parse and parse_prefix each run a
 * Reader, a recursive-descent parser whose methods share the cursor pos_ and signal a syntax error
 * by returning false once fail() has stored the message. That false passes up to document(), which
 * pairs the message with the current position. same_value and same_tree walk two finished trees in
 * step, and same_tree hands scalars to same_value.
 */
#include "support/json_reader.h"

#include <algorithm>
#include <cstdlib>

#include "unicode/unicode.h"

namespace tavelle::json {

Value::Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

// Converts anew on each call, since only the text as written is stored. It does not look at kind:
// a value with empty text gives 0.
double Value::number() const { return std::strtod(text.c_str(), nullptr); }

// The pointer leads into members, so it lasts only as long as this value and its member list stay
// unchanged. A value that is not an object has no members and gives null.
const Value* Value::find(std::string_view key) const {
  for (const auto& member : members)
    if (member.first == key) return &member.second;
  return nullptr;
}

namespace {

class Reader {
 public:
  // The reader keeps only a view, so the text must outlive it. Finished values hold their own
  // copies of strings and numbers and do not depend on the text.
  Reader(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {}

  // One value; with `whole`, nothing but white space may follow it.
  std::optional<Value> document(ParseFailure* failure, bool whole) {
    Value value;
    skip_space();
    bool ok = read_value(value, 0);
    if (ok && whole) {
      skip_space();
      if (pos_ != text_.size()) ok = fail("unexpected content after the value");
    }
    // The partly filled value is dropped here; the caller sees either a complete tree or nothing.
    // The failure pointer is optional.
    if (!ok) {
      if (failure) *failure = ParseFailure{error_, pos_};
      return std::nullopt;
    }
    return value;
  }

  std::size_t position() const { return pos_; }

 private:
  // Returns false so that callers can write `return fail(…)`. It leaves pos_ alone, so the
  // reported offset is the point the failing method had reached.
  bool fail(const char* message) {
    error_ = message;
    return false;
  }

  void skip_space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  bool literal(std::string_view word) {
    // On a mismatch the cursor stays at the start of the word, so "tru" fails at offset 0.
    if (text_.substr(pos_, word.size()) != word) return fail("unexpected character");
    pos_ += word.size();
    return true;
  }

  // Expects the cursor on the first character of the value, so callers skip white space first.
  // depth is the number of enclosing arrays and objects; the check bounds the recursion and with
  // it the use of the stack. With a limit of 1, [1] is read but [[1]] is refused, as its number
  // sits at depth 2.
  bool read_value(Value& out, std::size_t depth) {
    if (depth > max_depth_) return fail("nesting too deep");
    if (pos_ >= text_.size()) return fail("unexpected end of input");
    char c = text_[pos_];
    switch (c) {
      case 'n': out.kind = Value::Kind::Null; return literal("null");
      case 't': out.kind = Value::Kind::Boolean; out.boolean = true; return literal("true");
      case 'f': out.kind = Value::Kind::Boolean; out.boolean = false; return literal("false");
      case '"': out.kind = Value::Kind::String; return read_string(out.text);
      case '[': {
        out.kind = Value::Kind::Array;
        ++pos_;
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == ']') {
          ++pos_;
          return true;
        }
        while (true) {
          skip_space();
          out.items.emplace_back();
          // The item is filled in place. The reference stays valid during the call, because nested
          // reads append to the item's own lists and not to this one.
          if (!read_value(out.items.back(), depth + 1)) return false;
          skip_space();
          if (pos_ < text_.size() && text_[pos_] == ',') {
            ++pos_;
            continue;
          }
          if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return true;
          }
          return fail("expected `,` or `]`");
        }
      }
      case '{': {
        out.kind = Value::Kind::Object;
        ++pos_;
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == '}') {
          ++pos_;
          return true;
        }
        while (true) {
          skip_space();
          std::string key;
          // read_string steps over the opening quote without checking it, so the check belongs
          // here. It also refuses a comma directly before the closing brace.
          if (pos_ >= text_.size() || text_[pos_] != '"') return fail("expected a member name");
          if (!read_string(key)) return false;
          skip_space();
          if (pos_ >= text_.size() || text_[pos_] != ':') return fail("expected `:`");
          ++pos_;
          skip_space();
          // Repeated names are not merged: each member is appended, which keeps document order for
          // find and same_value.
          out.members.emplace_back(std::move(key), Value{});
          if (!read_value(out.members.back().second, depth + 1)) return false;
          skip_space();
          if (pos_ < text_.size() && text_[pos_] == ',') {
            ++pos_;
            continue;
          }
          if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return true;
          }
          return fail("expected `,` or `}`");
        }
      }
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return read_number(out);
        return fail("unexpected character");
    }
  }

  // Checks the form only and stores the characters, so no precision is lost here. In -2.5e3 the
  // sign, 2, .5 and e3 are passed in turn; a point or an exponent mark without a digit after it
  // fails.
  bool read_number(Value& out) {
    out.kind = Value::Kind::Number;
    std::size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    auto digits = [&] {
      std::size_t s = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ > s;
    };
    if (!digits()) return fail("expected a digit");
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!digits()) return fail("expected a digit");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) return fail("expected a digit");
    }
    out.text.assign(text_.substr(start, pos_ - start));
    return true;
  }

  // Builds the value from four hex digits of either case, shifting by four bits each time: 00e9
  // passes through 0, 0 and 0xE to 0xE9.
  bool hex4(unsigned& out) {
    if (pos_ + 4 > text_.size()) return fail("unexpected end of input in an escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      char h = text_[pos_++];
      out <<= 4;
      if (h >= '0' && h <= '9') out |= static_cast<unsigned>(h - '0');
      else if (h >= 'a' && h <= 'f') out |= static_cast<unsigned>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') out |= static_cast<unsigned>(h - 'A' + 10);
      else return fail("invalid escape");
    }
    return true;
  }

  bool read_string(std::string& out) {
    ++pos_;  // opening quote
    while (true) {
      if (pos_ >= text_.size()) return fail("unterminated string");
      char c = text_[pos_++];
      if (c == '"') return true;
      // Without the cast, bytes of 0x80 and above would be negative where char is signed, and
      // UTF-8 text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return fail("unescaped control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return fail("unterminated string");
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
          unsigned unit = 0;
          if (!hex4(unit)) return false;
          char32_t cp = unit;
          if (unit >= 0xD800 && unit < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
            std::size_t save = pos_;
            pos_ += 2;
            unsigned low = 0;
            if (!hex4(low)) return false;
            if (low >= 0xDC00 && low < 0xE000) {
              cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            } else {
              pos_ = save;
              cp = 0xFFFD;
            }
          } else if (unit >= 0xD800 && unit < 0xE000) {
            // A surrogate on its own has no valid UTF-8 form and is replaced by U+FFFD.
            cp = 0xFFFD;
          }
          unicode::append_utf8(out, cp);
          break;
        }
        default: return fail("invalid escape");
      }
    }
  }

  std::string_view text_;
  std::size_t max_depth_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace

std::optional<Value> parse(std::string_view text, ParseFailure* failure, std::size_t max_depth) {
  return Reader(text, max_depth).document(failure, true);
}

std::optional<Value> parse_prefix(std::string_view text, std::size_t& end, ParseFailure* failure,
                                  std::size_t max_depth) {
  Reader reader(text, max_depth);
  std::optional<Value> value = reader.document(failure, false);
  // Set on failure as well, where it equals the failure offset. After a success, white space
  // behind the value is not counted.
  end = reader.position();
  return value;
}

bool same_value(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Value::Kind::Null: return true;
    case Value::Kind::Boolean: return a.boolean == b.boolean;
    case Value::Kind::Number: return a.number() == b.number();
    case Value::Kind::String: return a.text == b.text;
    case Value::Kind::Array:
      // The four-iterator form of std::equal also compares the lengths, so arrays of different
      // size are unequal.
      return std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(), same_value);
    case Value::Kind::Object: {
      // The loop below indexes both lists by the size of the first, so the sizes must agree before
      // it runs.
      if (a.members.size() != b.members.size()) return false;
      // Members of the same name keep their relative order.
      auto by_name = [](const Value& object) {
        std::vector<const std::pair<std::string, Value>*> sorted;
        for (const auto& member : object.members) sorted.push_back(&member);
        // Pointers are sorted so that neither tree is copied or changed. The sort must be stable:
        // {"a":1,"a":2} and {"a":2,"a":1} then line up as 1 against 2 and differ.
        std::stable_sort(sorted.begin(), sorted.end(), [](auto* x, auto* y) { return x->first < y->first; });
        return sorted;
      };
      auto x = by_name(a), y = by_name(b);
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i]->first != y[i]->first || !same_value(x[i]->second, y[i]->second)) return false;
      }
      return true;
    }
  }
  return false;
}

bool same_tree(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Value::Kind::Array:
      return std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(), same_tree);
    case Value::Kind::Object: {
      // Stands in for a member the other side lacks, so {"a":null} equals {} while {"a":1} does
      // not. Array items get no such treatment: [null] and [] differ in length.
      static const Value null_value;
      for (const auto& [name, value] : a.members) {
        const Value* other = b.find(name);
        if (!same_tree(value, other ? *other : null_value)) return false;
      }
      // Names found in both objects were compared above; what remains are names only b has, and
      // those must be null.
      for (const auto& [name, value] : b.members) {
        if (a.find(name) == nullptr && !value.is_null()) return false;
      }
      return true;
    }
    default:
      return same_value(a, b);
  }
}

}  // namespace tavelle::json
