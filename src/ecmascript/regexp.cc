// Syntax check of regular expression literals: flags, and the pattern with
// the stricter rules of the u and v flags. The check is one left-to-right
// scan with an explicit group stack, so deep nesting costs no recursion.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ecmascript/lexer.h"
#include "unicode/unicode.h"

namespace tavelle::ecmascript {

namespace {

// Returns -1 for anything but a hex digit. That includes the '\0' that peek() gives past the end,
// so callers can test digits without checking for the end first.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// With u or v these are the characters that may follow a backslash to stand for themselves;
// read_escape adds '-' inside a class.
bool is_syntax_character(char c) {
  return std::string_view("^$\\.*+?()[]{}|/").find(c) != std::string_view::npos;
}

// check() drives the scan and hands escapes, classes, group names and braced quantifiers to the
// readers, which all advance the shared position i_. Backreferences and named references are only
// collected on the way and compared with the groups at the end, because a reference may come
// before its group. The state is never reset, so one checker serves one check() call.
class RegExpChecker {
 public:
  RegExpChecker(std::string_view pattern, bool unicode, bool sets)
      : p_(pattern), unicode_(unicode), sets_(sets) {}

  std::string check();

 private:
  // What stood just before the current position, which decides whether a quantifier may follow.
  // Only Atom can be repeated; None covers the start, an opened group, '|' and a finished
  // quantifier.
  enum class Last { None, Atom, Assertion };

  bool at_end() const { return i_ >= p_.size(); }
  // Gives '\0' past the end instead of reading out of bounds. A pattern may hold a real NUL, so
  // loops that must stop at the end also ask at_end().
  char peek(std::size_t k = 0) const { return i_ + k < p_.size() ? p_[i_ + k] : '\0'; }
  bool read_group_name(std::string& name);
  // Reads an escape after '\'; returns the code point, or -1 for a class escape (\d, \p{..}).
  long read_escape(bool in_class, std::string& error);
  bool read_class(std::string& error);
  bool read_braced_quantifier(bool& valid);

  // A view, not a copy: the pattern text must outlive the checker.
  std::string_view p_;
  bool unicode_;
  // Set for v only; check_regexp then sets unicode_ too, so tests of unicode_ cover both flags.
  bool sets_;
  bool has_named_ = false;
  std::size_t i_ = 0;
  // Counts capturing groups, named and unnamed; `(?:`, lookarounds and modifier groups are left
  // out.
  std::uint32_t groups_ = 0;
  std::uint32_t max_backreference_ = 0;
  bool has_alternatives_ = false;
  std::unordered_set<std::string> names_;
  std::vector<std::string> named_references_;
};

// `name` must come in empty, since that is how the first character is recognised. On success i_ is
// past the '>'. On failure no message is set, only false returned, and each caller adds its own
// text.
bool RegExpChecker::read_group_name(std::string& name) {
  // After "(?<" or "\k<": a name up to '>'.
  std::size_t start = i_;
  while (!at_end() && peek() != '>') {
    auto d = unicode::decode(p_, i_);
    char32_t c = d.code_point;
    if (c == '\\') {
      // \u escapes in names.
      if (peek(1) != 'u') return false;
      i_ += 2;
      char32_t value = 0;
      if (peek() == '{') {
        ++i_;
        while (!at_end() && hex_digit(peek()) >= 0) value = value * 16 + hex_digit(p_[i_++]);
        if (peek() != '}') return false;
        ++i_;
      } else {
        for (int k = 0; k < 4; ++k) {
          if (hex_digit(peek()) < 0) return false;
          value = value * 16 + hex_digit(p_[i_++]);
        }
      }
      c = value;
    } else {
      i_ += d.length;
    }
    bool first = name.empty();
    if (first ? !is_identifier_start_char(c) : !is_identifier_part_char(c)) return false;
    unicode::append_utf8(name, c);
  }
  (void)start;
  // Reaching the end means there was no closing '>'; an empty name, as in `(?<>x)`, is refused
  // too.
  if (at_end() || name.empty()) return false;
  ++i_;  // '>'
  return true;
}

// Called with i_ just after the backslash. Besides code points and -1, it returns -2 for \b and \B
// outside a class, which check() treats as assertions. Numbered and named references also return
// -1. A failure shows only in `error`, so callers must test that and not the result.
long RegExpChecker::read_escape(bool in_class, std::string& error) {
  if (at_end()) {
    error = "\\ at end of pattern";
    return 0;
  }
  char c = p_[i_++];
  switch (c) {
    case 'd': case 'D': case 'w': case 'W': case 's': case 'S':
      return -1;
    case 'p': case 'P':
      // Without u or v, \p is just the letter p, and a following brace is left for the caller to
      // read.
      if (!unicode_) return c;
      if (peek() != '{') {
        error = "Invalid property name";
        return 0;
      }
      // Only the characters of the property expression are checked; the name isn't looked up in
      // any table.
      while (!at_end() && peek() != '}') {
        char k = peek();
        if (!((k >= 'a' && k <= 'z') || (k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9') || k == '_' || k == '=' || k == '{')) {
          error = "Invalid property name";
          return 0;
        }
        ++i_;
      }
      if (at_end()) {
        error = "Invalid property name";
        return 0;
      }
      ++i_;
      return -1;
    case 'b':
      // Inside a class \b is the backspace character, code 8; outside it is a word boundary.
      return in_class ? 8 : -2;
    case 'B':
      if (in_class && unicode_) error = "Invalid class escape";
      return in_class ? 'B' : -2;
    case 't': return '\t';
    case 'n': return '\n';
    case 'v': return '\v';
    case 'f': return '\f';
    case 'r': return '\r';
    case 'c': {
      char k = peek();
      if ((k >= 'a' && k <= 'z') || (k >= 'A' && k <= 'Z')) {
        ++i_;
        // Maps a letter to its control code regardless of case: 'J' is 74 and 'j' is 106, and both
        // give 10, a line feed.
        return k % 32;
      }
      if (in_class && !unicode_ && ((k >= '0' && k <= '9') || k == '_')) {
        ++i_;
        return k % 32;
      }
      if (unicode_) error = "Invalid unicode escape";
      return '\\';
    }
    case 'x': {
      // Both digits are looked at before i_ moves, so without u a malformed `\x4` yields a plain
      // 'x' and the '4' is read next as an ordinary character.
      int h1 = hex_digit(peek()), h2 = hex_digit(peek(1));
      if (h1 >= 0 && h2 >= 0) {
        i_ += 2;
        return h1 * 16 + h2;
      }
      if (unicode_) error = "Invalid escape";
      return 'x';
    }
    case 'u': {
      if (unicode_ && peek() == '{') {
        ++i_;
        long value = 0;
        std::size_t digits = 0;
        while (!at_end() && hex_digit(peek()) >= 0) {
          value = value * 16 + hex_digit(p_[i_++]);
          ++digits;
          // Tested after each digit, so a long run of digits stops here before `value` can
          // overflow.
          if (value > 0x10FFFF) {
            error = "Invalid Unicode escape";
            return 0;
          }
        }
        if (digits == 0 || peek() != '}') {
          error = "Invalid Unicode escape";
          return 0;
        }
        ++i_;
        return value;
      }
      long value = 0;
      // Peeks at four digits without consuming them; if one is missing and u is off, the escape is
      // just the letter u and the rest is scanned normally.
      for (int k = 0; k < 4; ++k) {
        int h = hex_digit(peek(k));
        if (h < 0) {
          if (unicode_) error = "Invalid Unicode escape";
          return 'u';
        }
        value = value * 16 + h;
      }
      i_ += 4;
      // A surrogate pair written as two escapes is one character with u.
      if (unicode_ && value >= 0xD800 && value <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
        long low = 0;
        bool ok = true;
        for (int k = 0; k < 4; ++k) {
          int h = hex_digit(peek(2 + k));
          if (h < 0) ok = false;
          else low = low * 16 + h;
        }
        if (ok && low >= 0xDC00 && low <= 0xDFFF) {
          i_ += 6;
          value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
        }
      }
      return value;
    }
    case 'k': {
      // Without u, \k is a reference only if the pattern contains "(?<"; otherwise it is the
      // letter k.
      if (unicode_ || has_named_) {
        if (peek() != '<') {
          error = "Invalid named reference";
          return 0;
        }
        ++i_;
        std::string name;
        if (!read_group_name(name)) {
          error = "Invalid capture group name";
          return 0;
        }
        named_references_.push_back(name);
        return -1;
      }
      return 'k';
    }
    case '0':
      // With u, \0 may not be followed by a digit.
      if (peek() >= '0' && peek() <= '9') {
        if (unicode_) {
          error = "Invalid decimal escape";
          return 0;
        }
        while (peek() >= '0' && peek() <= '7') ++i_;
      }
      return 0;
    default:
      break;
  }
  if (c >= '1' && c <= '9') {
    std::uint32_t value = static_cast<std::uint32_t>(c - '0');
    while (peek() >= '0' && peek() <= '9') {
      value = value * 10 + static_cast<std::uint32_t>(p_[i_++] - '0');
      // The cap keeps the next step within 32 bits: 100000000 * 10 + 9 is still below 2^32.
      if (value > 100000000) value = 100000000;
    }
    if (in_class) {
      if (unicode_) error = "Invalid class escape";
      return value;
    }
    // Only the largest number is kept, since if that group exists all lower ones do too.
    if (value > max_backreference_) max_backreference_ = value;
    return -1;
  }
  if (unicode_) {
    // The '-' may be escaped only inside a class under u or v, where it would otherwise form a
    // range.
    if (is_syntax_character(c) || (c == '-' && in_class)) return static_cast<unsigned char>(c);
    error = "Invalid escape";
    return 0;
  }
  // `c` is only the first byte of a possibly longer UTF-8 character, so step back and decode it
  // whole.
  --i_;
  auto d = unicode::decode(p_, i_);
  i_ += d.length;
  return static_cast<long>(d.code_point);
}

bool RegExpChecker::read_class(std::string& error) {
  // After '['. In v mode classes nest and hold set operations; only their
  // structure is checked there.
  if (peek() == '^') ++i_;
  if (sets_) {
    // Counts open brackets, starting at 1 for the one the caller consumed; the class ends when it
    // drops to 0. For `[a[b]]` it goes 1, 2, 1, 0.
    int depth = 1;
    while (!at_end()) {
      char c = p_[i_];
      if (c == '\\') {
        ++i_;
        if (peek() == 'q' && peek(1) == '{') {
          while (!at_end() && peek() != '}') ++i_;
          // Leaves the loop for the unterminated class error below it.
          if (at_end()) break;
          ++i_;
          continue;
        }
        // The value is dropped because ranges aren't compared in v mode; only an error matters.
        read_escape(true, error);
        if (!error.empty()) return false;
        continue;
      }
      if (c == '[') {
        ++depth;
        ++i_;
        if (peek() == '^') ++i_;
        continue;
      }
      if (c == ']') {
        ++i_;
        if (--depth == 0) return true;
        continue;
      }
      // Under v these characters must be escaped inside a class.
      if (std::string_view("(){}/|").find(c) != std::string_view::npos) {
        error = "Invalid set operation in character class";
        return false;
      }
      auto d = unicode::decode(p_, i_);
      i_ += d.length;
    }
    error = "Unterminated character class";
    return false;
  }
  while (true) {
    if (at_end()) {
      error = "Unterminated character class";
      return false;
    }
    if (peek() == ']') {
      ++i_;
      return true;
    }
    auto atom = [&]() -> long {
      if (peek() == '\\') {
        ++i_;
        return read_escape(true, error);
      }
      auto d = unicode::decode(p_, i_);
      i_ += d.length;
      return static_cast<long>(d.code_point);
    };
    long from = atom();
    if (!error.empty()) return false;
    // A '-' right before the closing bracket, as in `[a-]`, is a literal and is read as the next
    // atom. The size test is needed because peek(1) past the end gives '\0', which also differs
    // from ']'.
    if (peek() == '-' && peek(1) != ']' && i_ + 1 < p_.size()) {
      ++i_;
      long to = atom();
      if (!error.empty()) return false;
      // A class escape such as \d has no single code point to bound a range. With u, `[\d-z]` is
      // an error; without it, the range is accepted with no order check.
      if (from < 0 || to < 0) {
        if (unicode_) {
          error = "Invalid character class";
          return false;
        }
      } else if (from > to) {
        // Equal ends are fine: `[a-a]` passes, while `[z-a]` fails as 122 > 97.
        error = "Range out of order in character class";
        return false;
      }
    }
  }
}

// Works on a local index and moves i_ only when the whole form matches, so after false the caller
// still stands at '{' and can take it as a literal. `valid` is set only on true.
bool RegExpChecker::read_braced_quantifier(bool& valid) {
  // At '{': {n}, {n,}, {n,m}. Returns whether it is a quantifier at all.
  std::size_t j = i_ + 1;
  auto number = [&](unsigned long long& out) {
    std::size_t start = j;
    out = 0;
    while (j < p_.size() && p_[j] >= '0' && p_[j] <= '9') {
      out = out * 10 + static_cast<unsigned>(p_[j] - '0');
      // Saturates so that a long run of digits can't wrap around to a small number.
      if (out > 0xFFFFFFFFull) out = 0xFFFFFFFFull;
      ++j;
    }
    return j > start;
  };
  unsigned long long low = 0, high = 0;
  if (!number(low)) return false;
  // For `{3}` both bounds are 3, which passes the order test.
  high = low;
  bool open = false;
  if (j < p_.size() && p_[j] == ',') {
    ++j;
    // `{2,}` has no upper bound; number() has left `high` at 0 here, so `open` must bypass the
    // comparison.
    if (!number(high)) open = true;
  }
  if (j >= p_.size() || p_[j] != '}') return false;
  valid = open || low <= high;
  i_ = j + 1;
  return true;
}

// Returns the first problem found, or an empty string for a valid pattern.
std::string RegExpChecker::check() {
  // Named groups change what \k means even without u.
  has_named_ = p_.find("(?<") != std::string_view::npos;
  has_alternatives_ = p_.find('|') != std::string_view::npos;
  std::vector<char> stack;  // '(' group, 'a' lookahead, 'b' lookbehind
  Last last = Last::None;
  std::string error;
  while (!at_end()) {
    char c = p_[i_];
    switch (c) {
      case '|':
        ++i_;
        last = Last::None;
        break;
      case '^':
      case '$':
        ++i_;
        last = Last::Assertion;
        break;
      case '(': {
        ++i_;
        char kind = '(';
        if (peek() == '?') {
          char k = peek(1);
          if (k == ':') {
            i_ += 2;
          } else if (k == '=' || k == '!') {
            i_ += 2;
            kind = 'a';
          } else if (k == '<' && (peek(2) == '=' || peek(2) == '!')) {
            i_ += 3;
            kind = 'b';
          } else if (k == '<') {
            i_ += 2;
            std::string name;
            // The name is read into a fresh string, and i_ then stands at the first character of
            // the group's content.
            if (!read_group_name(name)) return "Invalid capture group name";
            // Alternatives may reuse a name; without any, a repeat is an error.
            if (!names_.insert(name).second && !has_alternatives_) return "Duplicate capture group name";
            ++groups_;
          } else {
            // Modifiers: (?ims-ims:...)
            std::size_t j = i_ + 1;
            std::string seen;
            bool dash = false;
            // A second '-' ends the loop and then fails the ':' test. `seen` spans both sides of
            // the dash, so `(?i-i:x)` counts as a repeated flag.
            while (j < p_.size() && (p_[j] == 'i' || p_[j] == 'm' || p_[j] == 's' || (p_[j] == '-' && !dash))) {
              if (p_[j] == '-') {
                dash = true;
              } else {
                if (seen.find(p_[j]) != std::string::npos) return "Repeated flag in modifier group";
                seen.push_back(p_[j]);
              }
              ++j;
            }
            // At least one flag is required, so `(?-:x)` is rejected.
            if (j >= p_.size() || p_[j] != ':' || (seen.empty() && dash) || (seen.empty() && !dash))
              return "Invalid group";
            i_ = j + 1;
          }
        } else {
          ++groups_;
        }
        stack.push_back(kind);
        // A quantifier can't come first inside a group: `(*a)` has nothing to repeat.
        last = Last::None;
        break;
      }
      case ')': {
        if (stack.empty()) return "Unmatched ')'";
        char kind = stack.back();
        stack.pop_back();
        ++i_;
        // Groups can be repeated and lookbehinds can't. A lookahead can be repeated only without u
        // or v, so `(?=a)*` passes there and fails with u.
        last = kind == '(' ? Last::Atom : kind == 'a' ? (unicode_ ? Last::Assertion : Last::Atom) : Last::Assertion;
        break;
      }
      case '[':
        ++i_;
        if (!read_class(error)) return error;
        last = Last::Atom;
        break;
      case '*':
      case '+':
      case '?':
        if (last != Last::Atom) return "Nothing to repeat";
        ++i_;
        if (peek() == '?') ++i_;
        last = Last::None;
        break;
      case '{': {
        bool valid = true;
        if (read_braced_quantifier(valid)) {
          // Tested before the order of the numbers, so a leading `{2,1}` reports nothing to
          // repeat.
          if (last != Last::Atom) return "Nothing to repeat";
          if (!valid) return "Numbers out of order in quantifier";
          if (peek() == '?') ++i_;
          last = Last::None;
        } else {
          // Without u, braces that form no quantifier, as in `a{x}`, are literal characters and
          // can be repeated.
          if (unicode_) return "Lone quantifier brackets";
          ++i_;
          last = Last::Atom;
        }
        break;
      }
      case '}':
      case ']':
        if (unicode_) return "Lone quantifier brackets";
        ++i_;
        last = Last::Atom;
        break;
      case '\\': {
        ++i_;
        long v = read_escape(false, error);
        if (!error.empty()) return error;
        // Class escapes and references (-1) count as atoms like plain characters; only -2 marks an
        // assertion.
        last = v == -2 ? Last::Assertion : Last::Atom;
        break;
      }
      default: {
        auto d = unicode::decode(p_, i_);
        i_ += d.length;
        last = Last::Atom;
      }
    }
  }
  if (!stack.empty()) return "Unterminated group";
  // Done after the scan because `\1(a)` names a group that opens later. Without u, a number above
  // the group count is no error.
  if (unicode_ && max_backreference_ > groups_) return "Invalid escape: reference to a missing group";
  for (const std::string& ref : named_references_)
    if (names_.count(ref) == 0) return "Invalid named capture referenced";
  return {};
}

}  // namespace

// Returns an empty string when flags and pattern are both valid, else a message ready to show.
// Flags are checked first, as they decide the rules for the pattern.
std::string check_regexp(std::string_view pattern, std::string_view flags) {
  bool seen[128] = {};
  for (char f : flags) {
    unsigned char c = static_cast<unsigned char>(f);
    bool known = c == 'd' || c == 'g' || c == 'i' || c == 'm' || c == 's' || c == 'u' || c == 'v' || c == 'y';
    // Must come before `seen` is indexed: a flag byte of 128 or more would lie outside the array.
    if (!known) return "Invalid regular expression flag '" + std::string(1, f) + "'";
    if (seen[c]) return "Duplicate regular expression flag '" + std::string(1, f) + "'";
    seen[c] = true;
  }
  const bool unicode = seen[static_cast<unsigned char>('u')];
  const bool sets = seen[static_cast<unsigned char>('v')];
  if (unicode && sets) return "Regular expression flags 'u' and 'v' cannot be combined";
  std::string problem = RegExpChecker(pattern, unicode || sets, sets).check();
  // Quotes at most the first 60 bytes of the pattern to keep the message short.
  if (!problem.empty()) return "Invalid regular expression: /" + std::string(pattern.substr(0, 60)) + "/: " + problem;
  return {};
}

}  // namespace tavelle::ecmascript
