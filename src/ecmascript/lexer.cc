/*
 * Turns JavaScript and JSX source into tokens, one at a time, in a single shared `token` that each
 * call overwrites. next() skips trivia and picks a scanner by the first byte; the parser calls the
 * rescan_* and JSX methods when its context gives the same bytes another meaning, such as a `/`
 * that opens a regular expression. Token text is either a slice of the source or an arena copy, so
 * both must outlive the tokens. Scanners throw on a fault: next() turns that into an Invalid token
 * with a held-back error, while the methods called directly let it reach the caller.
 */
#include "ecmascript/lexer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "utils/html_entities.h"
#include "unicode/unicode.h"

namespace tavelle::ecmascript {

namespace {

// Character classes of ASCII bytes for the hot loops.
enum : std::uint8_t { kIdStart = 1, kIdPart = 2, kDigit = 4, kSpace = 8 };

// Indexed by a raw byte. Entries from 0x80 up stay 0, so a table-driven loop stops at the first
// byte of a non-ASCII character and leaves it to the slower decoding path.
struct AsciiTable {
  std::uint8_t bits[256] = {};
  constexpr AsciiTable() {
    for (int c = 'a'; c <= 'z'; ++c) bits[c] = kIdStart | kIdPart;
    for (int c = 'A'; c <= 'Z'; ++c) bits[c] = kIdStart | kIdPart;
    for (int c = '0'; c <= '9'; ++c) bits[c] = kIdPart | kDigit;
    for (unsigned char c : {'$', '_'}) bits[c] = kIdStart | kIdPart;
    // Line breaks are left out on purpose of this class: skip_trivia must see them itself to set
    // `newline_before`.
    for (unsigned char c : {' ', '\t', '\v', '\f'}) bits[c] = kSpace;
  }
};
constexpr AsciiTable kAscii;

struct Keyword {
  std::string_view text;
  Tok tok;
};
// Words missing here, such as `let`, `yield`, `await` and `async`, come out as Tok::Name, and
// whether they are allowed is decided by context. Entries must stay grouped by first letter in
// alphabetical order, because KeywordIndex walks the table once; an entry out of place would stop
// the walk and hide itself and those after it.
constexpr Keyword kKeywords[] = {
    {"break", Tok::KwBreak},       {"case", Tok::KwCase},         {"catch", Tok::KwCatch},
    {"class", Tok::KwClass},       {"const", Tok::KwConst},       {"continue", Tok::KwContinue},
    {"debugger", Tok::KwDebugger}, {"default", Tok::KwDefault},   {"delete", Tok::KwDelete},
    {"do", Tok::KwDo},             {"else", Tok::KwElse},         {"enum", Tok::KwEnum},
    {"export", Tok::KwExport},     {"extends", Tok::KwExtends},   {"false", Tok::KwFalse},
    {"finally", Tok::KwFinally},   {"for", Tok::KwFor},           {"function", Tok::KwFunction},
    {"if", Tok::KwIf},             {"import", Tok::KwImport},     {"in", Tok::KwIn},
    {"instanceof", Tok::KwInstanceof}, {"new", Tok::KwNew},       {"null", Tok::KwNull},
    {"return", Tok::KwReturn},     {"super", Tok::KwSuper},       {"switch", Tok::KwSwitch},
    {"this", Tok::KwThis},         {"throw", Tok::KwThrow},       {"true", Tok::KwTrue},
    {"try", Tok::KwTry},           {"typeof", Tok::KwTypeof},     {"var", Tok::KwVar},
    {"void", Tok::KwVoid},         {"while", Tok::KwWhile},       {"with", Tok::KwWith},
};

// The keywords are listed alphabetically; these are the index ranges per
// first letter, so a lookup compares against a handful at most.
struct KeywordIndex {
  std::uint8_t begin[27] = {};
  // `k` only moves forward. No keyword starts with `a`, so begin[0] and begin[1] are both 0;
  // `break` moves k to 1, and the five words in `c` move it to 6, which makes the range for `c` 1
  // up to but not including 6.
  constexpr KeywordIndex() {
    constexpr std::size_t count = sizeof(kKeywords) / sizeof(kKeywords[0]);
    std::size_t k = 0;
    for (int letter = 0; letter < 26; ++letter) {
      begin[letter] = static_cast<std::uint8_t>(k);
      while (k < count && kKeywords[k].text[0] == 'a' + letter) ++k;
    }
    // One extra entry, so that `z` also has an end and keyword_of can read begin[letter + 1]
    // without a special case.
    begin[26] = static_cast<std::uint8_t>(k);
  }
};
constexpr KeywordIndex kKeywordIndex;

// Returns Tok::Name when the word is no keyword, which callers use as the "not found" result.
Tok keyword_of(std::string_view name) {
  // The bounds are the shortest and longest entries, such as `do` and `instanceof`; a longer
  // keyword would need a new limit. The test on the first letter also keeps the index into `begin`
  // within range.
  if (name.size() < 2 || name.size() > 10 || name[0] < 'a' || name[0] > 'z') return Tok::Name;
  int letter = name[0] - 'a';
  for (int k = kKeywordIndex.begin[letter]; k < kKeywordIndex.begin[letter + 1]; ++k) {
    if (kKeywords[k].text == name) return kKeywords[k].tok;
  }
  return Tok::Name;
}

// The character a one-letter escape of strings and templates (`\n`, `\t`,
// …) stands for; 0 when `e` makes no such escape.
char single_character_escape(char e) {
  switch (e) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'v': return '\v';
    default: return 0;
  }
}

// -1 marks a character that is no hex digit. Callers use the same -1 for the end of input, so one
// test covers both.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// UTF-8 with lone surrogates kept as three-byte sequences, so that string
// values survive a round trip through the printer.
void append_code_point(std::string& out, char32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) {
    // For example U+D800 becomes the bytes ED A0 80.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    return;
  }
  unicode::append_utf8(out, c);
}

bool is_ws_code_point(char32_t c) {
  // ASCII blanks are handled through kAscii; this covers the no-break space, the byte order mark
  // and the other Unicode space separators. Line terminators U+2028 and U+2029 are not included
  // and need their own test.
  return c == 0xA0 || c == 0xFEFF || (c > 0x7F && unicode::is_space_separator(c));
}

// The value of a decimal literal without separators. Out of the range of a
// double it is Infinity or zero, as JavaScript reads it, never garbage.
double decimal_value(const std::string& text) {
  double value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars leaves `value` untouched when the result is out of range, so without this step
  // 1e400 would read as 0. strtod gives infinity for it, and zero for 1e-400. It needs a
  // terminated string, which is why the parameter is a std::string and not a view.
  if (result.ec == std::errc::result_out_of_range) value = std::strtod(text.c_str(), nullptr);
  return value;
}

// The text of a named character reference, or nothing. JSX knows the same
// names as HTML; the table is shared with the Markdown parser.
std::optional<std::string_view> named_entity(std::string_view name) { return lookup_entity(name); }

}  // namespace

bool is_identifier_start_char(char32_t c) {
  if (c < 0x80) return (kAscii.bits[c] & kIdStart) != 0;
  return unicode::is_id_start(c);
}

// Beyond the Unicode property, the zero-width non-joiner and joiner (U+200C, U+200D) may continue
// a name but not start one.
bool is_identifier_part_char(char32_t c) {
  if (c < 0x80) return (kAscii.bits[c] & kIdPart) != 0;
  return c == 0x200C || c == 0x200D || unicode::is_id_continue(c);
}

// Covers just the words of kKeywords, reserved in every mode; those reserved in strict code alone
// are in is_strict_reserved.
bool is_reserved_word(std::string_view name) { return keyword_of(name) != Tok::Name; }

// The lexer returns these as plain names, so a caller that knows the code is strict has to ask
// here.
bool is_strict_reserved(std::string_view name) {
  return name == "implements" || name == "interface" || name == "let" || name == "package" ||
         name == "private" || name == "protected" || name == "public" || name == "static" ||
         name == "yield";
}

bool is_line_terminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// Scans no token yet: the caller has to call next() to get the first one.
Lexer::Lexer(std::string_view source, memory::Arena& arena, std::vector<SyntaxError>& errors,
             bool module_goal)
    : source_(source), arena_(arena), errors_(errors), module_goal_(module_goal) {
  // A hashbang line is a comment.
  if (source_.size() >= 2 && source_[0] == '#' && source_[1] == '!') {
    pos_ = 2;
    while (pos_ < source_.size()) {
      auto d = unicode::decode(source_, pos_);
      // The line terminator is left in place, so the first next() passes over it in skip_trivia
      // and marks its token with `newline_before`.
      if (is_line_terminator(d.code_point)) break;
      pos_ += static_cast<std::uint32_t>(d.length);
    }
  }
}

// Goes back to a saved state after a trial parse. Errors listed since then are cut off and the
// held-back one is put back. `scratch_` needs no saving, since finished tokens never point into
// it.
void Lexer::restore(const State& state) {
  pos_ = state.pos;
  previous_end_ = state.previous_end;
  token = state.token;
  errors_.resize(state.error_count);
  pending_error_ = state.pending;
}

// Does not return. The scanners count on this: code after a call to fail() may assume that the
// checked condition held.
void Lexer::fail(std::uint32_t start, std::uint32_t end, std::string message, ErrorKind kind) {
  report(start, end, std::move(message), kind);
  throw ParseAbort{};
}

// Records the error and lets scanning go on. Offsets inside the lexer count from 0; the stored
// ones are shifted by 1.
void Lexer::report(std::uint32_t start, std::uint32_t end, std::string message, ErrorKind kind) {
  errors_.push_back({start + 1, end + 1, std::move(message), kind});
}

// Moves pos_ to the next byte that belongs to a token, or to the end. It only ever sets
// `newline_before`, so the caller must clear the flag first.
void Lexer::skip_trivia() {
  const std::uint32_t size = static_cast<std::uint32_t>(source_.size());
  // Tells whether nothing but trivia has been seen on the current line, which is the condition for
  // `-->` to open a comment. After an earlier token on the same line it starts out false.
  bool line_start = pos_ == 0 || token.newline_before;
  while (pos_ < size) {
    unsigned char c = static_cast<unsigned char>(source_[pos_]);
    if (kAscii.bits[c] & kSpace) {
      ++pos_;
    } else if (c == '\n' || c == '\r') {
      ++pos_;
      token.newline_before = true;
      line_start = true;
    } else if (c == '/' && pos_ + 1 < size && source_[pos_ + 1] == '/') {
      pos_ += 2;
    // Shared by `//` and the two HTML-like comment openers, which jump here with pos_ already past
    // their own characters. The loop stops before the line terminator, so the outer loop still
    // sees it and records the new line.
    line_comment:
      while (pos_ < size) {
        unsigned char d = static_cast<unsigned char>(source_[pos_]);
        if (d == '\n' || d == '\r') break;
        // U+2028 and U+2029 start with the byte 0xE2 in UTF-8, so other bytes can be stepped over
        // without decoding.
        if (d == 0xE2) {
          auto cp = unicode::decode(source_, pos_);
          if (cp.code_point == 0x2028 || cp.code_point == 0x2029) break;
        }
        ++pos_;
      }
    } else if (c == '/' && pos_ + 1 < size && source_[pos_ + 1] == '*') {
      std::uint32_t start = pos_;
      pos_ += 2;
      bool closed = false;
      while (pos_ < size) {
        unsigned char d = static_cast<unsigned char>(source_[pos_]);
        if (d == '*' && pos_ + 1 < size && source_[pos_ + 1] == '/') {
          pos_ += 2;
          closed = true;
          break;
        }
        if (d == '\n' || d == '\r') {
          // A comment that spans lines counts as a line break, which matters for semicolon
          // insertion in the parser.
          token.newline_before = true;
        } else if (d == 0xE2) {
          auto cp = unicode::decode(source_, pos_);
          if (cp.code_point == 0x2028 || cp.code_point == 0x2029) token.newline_before = true;
        }
        ++pos_;
      }
      if (!closed) fail(start, pos_, "Unterminated comment");
      // After a comment containing a line break, `-->` is accepted as if it stood at the start of
      // a line.
      if (token.newline_before) line_start = true;
    } else if (!module_goal_ && c == '<' && source_.substr(pos_, 4) == "<!--") {
      // HTML-like comments exist in scripts only. With a module goal, `<!--` falls through to the
      // punctuators and reads as `<`, `!` and `--`.
      pos_ += 4;
      goto line_comment;
    } else if (!module_goal_ && c == '-' && line_start && source_.substr(pos_, 3) == "-->") {
      pos_ += 3;
      goto line_comment;
    } else if (c >= 0x80) {
      auto d = unicode::decode(source_, pos_);
      if (d.code_point == 0x2028 || d.code_point == 0x2029) {
        token.newline_before = true;
        line_start = true;
      } else if (!is_ws_code_point(d.code_point)) {
        return;
      }
      pos_ += static_cast<std::uint32_t>(d.length);
    } else {
      return;
    }
  }
}

// Moves to the next token. The flags and texts are cleared first because the scanners set only
// those that apply to their token.
void Lexer::next() {
  previous_end_ = token.end;
  token.newline_before = false;
  token.escaped = false;
  token.legacy_octal = false;
  token.invalid_escape = false;
  token.template_tail = false;
  token.value = {};
  token.raw = {};
  try {
    skip_trivia();
    token.start = pos_;
    if (pos_ >= source_.size()) {
      // The end of input is a token of zero width, and calling next() again yields it again.
      token.type = Tok::Eof;
      token.end = pos_;
      return;
    }
    unsigned char c = static_cast<unsigned char>(source_[pos_]);
    if (kAscii.bits[c] & kIdStart || c == '\\' || c >= 0x80) {
      // Any non-ASCII byte goes here too, since skip_trivia has already taken Unicode whitespace;
      // scan_name reports the characters that cannot start a name.
      scan_name(false);
    } else if (kAscii.bits[c] & kDigit ||
               (c == '.' && pos_ + 1 < source_.size() && (kAscii.bits[(unsigned char)source_[pos_ + 1]] & kDigit))) {
      scan_number();
    } else if (c == '"' || c == '\'') {
      scan_string(static_cast<char>(c));
    } else if (c == '`') {
      scan_template(pos_ + 1);
    } else if (c == '#') {
      // token.start stays on the `#`, but scanning begins after it, so the value of a private name
      // does not include the `#`.
      ++pos_;
      if (pos_ >= source_.size()) fail(token.start, pos_, "Unexpected character '#'");
      scan_name(true);
    } else {
      scan_punctuator();
    }
    token.end = pos_;
  } catch (const ParseAbort&) {
    // fail() has just pushed this error, so it is the last in the list. It is held in
    // pending_error_ and not listed, because the parser may still read the same bytes another way:
    // an apostrophe in JSX text looks like an unterminated string here but is plain text to
    // scan_jsx_child.
    pending_error_ = std::move(errors_.back());
    errors_.pop_back();
    token.type = Tok::Invalid;
    // Some faults, such as an unexpected character, are raised before pos_ moves. At least one
    // byte has to be consumed, or the following next() would stop at the same place again.
    if (pos_ <= token.start) pos_ = token.start + 1 <= source_.size() ? token.start + 1 : token.start;
    token.end = pos_;
  }
}

// Reads `XXXX` or `{X...}` and leaves `p` after it. With in_template set, a malformed escape
// returns false, leaves `out` unset and `p` at the offending character; otherwise it throws, so
// callers passing false need not look at the result.
bool Lexer::read_escape_code_point(std::uint32_t& p, char32_t& out, bool in_template) {
  // `p` is just after "\u".
  const std::uint32_t size = static_cast<std::uint32_t>(source_.size());
  if (p < size && source_[p] == '{') {
    ++p;
    char32_t value = 0;
    std::uint32_t digits = 0;
    while (p < size && hex_value(source_[p]) >= 0) {
      value = value * 16 + hex_value(source_[p]);
      if (value > 0x10FFFF) {
        if (in_template) return false;
        fail(p, p + 1, "Unicode escape out of range");
      }
      ++p;
      ++digits;
    }
    if (digits == 0 || p >= size || source_[p] != '}') {
      if (in_template) return false;
      fail(p, p + 1, "Invalid Unicode escape sequence");
    }
    ++p;
    out = value;
    return true;
  }
  char32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    int h = p < size ? hex_value(source_[p]) : -1;
    if (h < 0) {
      if (in_template) return false;
      fail(p, p + 1, "Invalid Unicode escape sequence");
    }
    value = value * 16 + h;
    ++p;
  }
  out = value;
  return true;
}

// Reads a name from pos_ and sets type and value. The caller makes sure that pos_ is inside the
// source. Private names return before the keyword lookup, so `#if` is an ordinary private name.
void Lexer::scan_name(bool private_name) {
  const std::uint32_t size = static_cast<std::uint32_t>(source_.size());
  std::uint32_t begin = pos_;
  // Fast path: plain ASCII names.
  while (pos_ < size && (kAscii.bits[(unsigned char)source_[pos_]] & kIdPart)) ++pos_;
  // A `#` that ends its line is the fault itself.
  auto no_name = [&](std::uint32_t at, std::uint32_t end, const char* message) {
    if (private_name && at == begin && (source_[at] == '\n' || source_[at] == '\r'))
      fail(begin - 1, begin, "Unexpected character '#'");
    fail(at, end, message);
  };
  // A name never starts with a digit (callers in JSX tags get here on one).
  if (pos_ != begin && (kAscii.bits[(unsigned char)source_[begin]] & kDigit)) no_name(begin, begin + 1, "Unexpected character");
  bool first = pos_ == begin;
  if (pos_ < size && (source_[pos_] == '\\' || (unsigned char)source_[pos_] >= 0x80)) {
    scratch_.assign(source_.data() + begin, pos_ - begin);
    while (pos_ < size) {
      unsigned char c = static_cast<unsigned char>(source_[pos_]);
      if (kAscii.bits[c] & kIdPart) {
        if (first && !(kAscii.bits[c] & kIdStart)) break;
        scratch_.push_back(static_cast<char>(c));
        ++pos_;
      } else if (c == '\\') {
        std::uint32_t at = pos_;
        // placed after the backslash, where the `u` is missing
        if (pos_ + 1 >= size || source_[pos_ + 1] != 'u') fail(at + 1, at + 2, "Invalid escape in identifier");
        pos_ += 2;
        char32_t cp;
        read_escape_code_point(pos_, cp, false);
        if (first ? !is_identifier_start_char(cp) : !is_identifier_part_char(cp))
          fail(at, pos_, "Invalid identifier escape");
        append_code_point(scratch_, cp);
        token.escaped = true;
      } else if (c >= 0x80) {
        auto d = unicode::decode(source_, pos_);
        if (first ? !is_identifier_start_char(d.code_point) : !is_identifier_part_char(d.code_point)) break;
        scratch_.append(source_.data() + pos_, d.length);
        pos_ += static_cast<std::uint32_t>(d.length);
      } else {
        break;
      }
      first = false;
    }
    // Nothing was accepted, so the character at pos_ cannot start a name. Whitespace can turn up
    // here only after a `#`, as skip_trivia has run before the other calls.
    if (scratch_.empty()) {
      auto d = unicode::decode(source_, pos_);
      if (is_ws_code_point(d.code_point)) no_name(pos_, pos_ + 1, "Unexpected whitespace");
      no_name(pos_, pos_ + static_cast<std::uint32_t>(d.length), "Unexpected character");
    }
    // Without escapes the name is exactly its source text and needs no copy. With escapes it must
    // be copied, since the next token reuses scratch_.
    token.value = token.escaped ? arena_.copy(scratch_) : source_.substr(begin, pos_ - begin);
  } else {
    if (pos_ == begin) no_name(begin, begin + 1, "Unexpected character");
    token.value = source_.substr(begin, pos_ - begin);
  }
  if (private_name) {
    token.type = Tok::PrivateName;
    return;
  }
  Tok kw = keyword_of(token.value);
  if (kw == Tok::Name) {
    token.type = Tok::Name;
  } else {
    token.type = token.escaped ? Tok::EscapedKeyword : kw;
  }
}

// Handles three forms in turn: prefixed (0x, 0o, 0b), leading zero, and plain decimal. pos_ is at
// the first digit, or at a dot that has a digit after it.
void Lexer::scan_number() {
  const std::uint32_t size = static_cast<std::uint32_t>(source_.size());
  std::uint32_t begin = pos_;
  token.type = Tok::Number;
  auto is_digit_of = [](char c, int base) {
    int v = hex_value(c);
    return v >= 0 && v < base;
  };
  // Reads digits of `base` with numeric separators; returns the digit count.
  auto digits = [&](int base, bool allow_separators) {
    std::uint32_t count = 0;
    bool last_separator = false;
    while (pos_ < size) {
      char c = source_[pos_];
      if (c == '_' && allow_separators) {
        // A separator needs a digit before it, so `0x_1` and `1__0` both fail here; the check
        // after the loop catches a trailing one, as in `1_`.
        if (count == 0 || last_separator) fail(pos_, pos_ + 1, "Invalid numeric separator");
        last_separator = true;
        ++pos_;
        continue;
      }
      if (!is_digit_of(c, base)) break;
      last_separator = false;
      ++count;
      ++pos_;
    }
    if (last_separator) fail(pos_ - 1, pos_, "Invalid numeric separator");
    return count;
  };
  // Leaves the literal without its separators in scratch_, as the number conversion does not
  // understand them: `1_000.5` becomes `1000.5`.
  auto clean = [&](std::uint32_t from, std::uint32_t to) {
    scratch_.clear();
    for (std::uint32_t i = from; i < to; ++i)
      if (source_[i] != '_') scratch_.push_back(source_[i]);
  };
  bool is_bigint = false;
  char c0 = source_[pos_];
  char c1 = pos_ + 1 < size ? source_[pos_ + 1] : 0;
  if (c0 == '0' && (c1 == 'x' || c1 == 'X' || c1 == 'o' || c1 == 'O' || c1 == 'b' || c1 == 'B')) {
    int base = (c1 == 'x' || c1 == 'X') ? 16 : (c1 == 'o' || c1 == 'O') ? 8 : 2;
    pos_ += 2;
    std::uint32_t digits_start = pos_;
    if (digits(base, true) == 0) fail(begin, pos_, "Expected digits after the number prefix");
    // Exact in 64 bits; longer literals keep their top 64 bits and scale.
    int bits_per_digit = base == 16 ? 4 : base == 8 ? 3 : 1;
    std::uint64_t mantissa = 0;
    int extra_bits = 0;
    for (std::uint32_t i = digits_start; i < pos_; ++i) {
      if (source_[i] == '_') continue;
      // Non-zero top bits mean that another shift would push bits out. From then on digits only
      // add to the exponent: 0x1 followed by sixteen zeros fills the mantissa with 2 to the 60th
      // after sixteen digits, and the last digit adds 4, giving 2 to the 64th.
      if (extra_bits > 0 || (mantissa >> (64 - bits_per_digit)) != 0) {
        extra_bits += bits_per_digit;
        continue;
      }
      mantissa = (mantissa << bits_per_digit) | static_cast<std::uint64_t>(hex_value(source_[i]));
    }
    token.number = std::ldexp(static_cast<double>(mantissa), extra_bits);
    if (pos_ < size && source_[pos_] == 'n') {
      is_bigint = true;
      ++pos_;
    }
  } else if (c0 == '0' && c1 >= '0' && c1 <= '9') {
    // Legacy octal (017) or a decimal with a leading zero (08, 09.5).
    token.legacy_octal = true;
    ++pos_;
    bool octal = true;
    while (pos_ < size && source_[pos_] >= '0' && source_[pos_] <= '9') {
      // A single 8 or 9 makes the whole literal decimal: 017 is 15, but 018 is 18.
      if (source_[pos_] >= '8') octal = false;
      ++pos_;
    }
    if (pos_ < size && source_[pos_] == '_') fail(pos_, pos_ + 1, "Numeric separators are not allowed here");
    if (octal) {
      double value = 0;
      // Summed as a double, so a long literal loses precision instead of overflowing. For 017 the
      // steps are 0, 1 and 15. An octal literal has no fraction, so in `017.5` the token ends
      // before the dot.
      for (std::uint32_t i = begin; i < pos_; ++i) value = value * 8 + (source_[i] - '0');
      token.number = value;
    } else {
      if (pos_ < size && source_[pos_] == '.') {
        ++pos_;
        digits(10, true);
      }
      if (pos_ < size && (source_[pos_] == 'e' || source_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < size && (source_[pos_] == '+' || source_[pos_] == '-')) ++pos_;
        if (digits(10, true) == 0) fail(begin, pos_, "Invalid number");
      }
      clean(begin, pos_);
      token.number = decimal_value(scratch_);
    }
    if (pos_ < size && source_[pos_] == 'n') fail(begin, pos_ + 1, "Invalid BigInt literal");
  } else {
    bool integer = true;
    // A literal such as `.5` has no integer part, so it goes straight to the fraction.
    if (c0 != '.') {
      digits(10, true);
      if (pos_ < size && source_[pos_] == '_') fail(pos_, pos_ + 1, "Invalid numeric separator");
    }
    if (pos_ < size && source_[pos_] == '.') {
      integer = false;
      ++pos_;
      if (pos_ < size && source_[pos_] == '_') fail(pos_, pos_ + 1, "Invalid numeric separator");
      digits(10, true);
    }
    if (pos_ < size && (source_[pos_] == 'e' || source_[pos_] == 'E')) {
      integer = false;
      ++pos_;
      if (pos_ < size && (source_[pos_] == '+' || source_[pos_] == '-')) ++pos_;
      if (pos_ < size && source_[pos_] == '_') fail(pos_, pos_ + 1, "Invalid numeric separator");
      if (digits(10, true) == 0) fail(begin, pos_, "Invalid number: missing exponent");
    }
    if (pos_ < size && source_[pos_] == 'n') {
      // Neither a fraction nor an exponent may come before the suffix, so `1.5n` and `1e3n` are
      // errors.
      if (!integer) fail(begin, pos_ + 1, "Invalid BigInt literal");
      is_bigint = true;
      clean(begin, pos_);
      ++pos_;
    } else {
      clean(begin, pos_);
      token.number = decimal_value(scratch_);
    }
  }
  // A number must not touch a following name or digit. This rejects `3in`, and also `0b12`, where
  // the binary digits end at the 2.
  if (pos_ < size) {
    auto d = unicode::decode(source_, pos_);
    if (d.code_point == '\\' || is_identifier_start_char(d.code_point) ||
        (d.code_point < 0x80 && (kAscii.bits[d.code_point] & kDigit)))
      fail(pos_, pos_ + 1, "Identifier directly after number");
  }
  token.raw = source_.substr(begin, pos_ - begin);
  if (is_bigint) {
    token.type = Tok::BigInt;
    // The value of a BigInt is its text without the final `n`; prefix and separators are kept, so
    // `0x1_0n` gives `0x1_0`.
    token.value = token.raw.substr(0, token.raw.size() - 1);
  }
}

// Reads a literal with the given quote from pos_. A string without escapes becomes a slice of the
// source; one with escapes is built in scratch_ and copied to the arena.
void Lexer::scan_string(char quote) {
  const std::uint32_t size = static_cast<std::uint32_t>(source_.size());
  std::uint32_t begin = ++pos_;
  token.type = Tok::String;
  // Fast path: no escapes.
  while (pos_ < size) {
    char c = source_[pos_];
    if (c == quote || c == '\\' || c == '\n' || c == '\r') break;
    ++pos_;
  }
  if (pos_ < size && source_[pos_] == quote) {
    token.value = source_.substr(begin, pos_ - begin);
    ++pos_;
    return;
  }
  // Reached at a backslash, a line break or the end of input. The plain text already passed is
  // kept, and the loop below handles the last two as errors.
  scratch_.assign(source_.data() + begin, pos_ - begin);
  while (true) {
    if (pos_ >= size) fail(token.start, pos_, "Unterminated string literal");
    char c = source_[pos_];
    if (c == quote) {
      ++pos_;
      break;
    }
    if (c == '\n' || c == '\r') fail(token.start, pos_, "Unterminated string literal");
    if (c != '\\') {
      scratch_.push_back(c);
      ++pos_;
      continue;
    }
    std::uint32_t at = pos_;
    ++pos_;
    if (pos_ >= size) fail(token.start, pos_, "Unterminated string literal");
    char e = source_[pos_];
    if (char escaped = single_character_escape(e)) {
      scratch_.push_back(escaped);
      ++pos_;
      continue;
    }
    switch (e) {
      // A backslash before a line break continues the string on the next line and adds nothing.
      // CRLF counts as one break, or the leftover `\n` would end the string as unterminated.
      case '\r':
        ++pos_;
        if (pos_ < size && source_[pos_] == '\n') ++pos_;
        break;
      case '\n': ++pos_; break;
      case 'x': {
        ++pos_;
        int h1 = pos_ < size ? hex_value(source_[pos_]) : -1;
        int h2 = pos_ + 1 < size ? hex_value(source_[pos_ + 1]) : -1;
        if (h1 < 0 || h2 < 0) fail(at, pos_, "Invalid hexadecimal escape sequence");
        pos_ += 2;
        append_code_point(scratch_, static_cast<char32_t>(h1 * 16 + h2));
        break;
      }
      case 'u': {
        ++pos_;
        char32_t cp;
        read_escape_code_point(pos_, cp, false);
        // Join an escaped surrogate pair into one character.
        if (cp >= 0xD800 && cp <= 0xDBFF && pos_ + 1 < size && source_[pos_] == '\\' &&
            source_[pos_ + 1] == 'u') {
          std::uint32_t save = pos_;
          pos_ += 2;
          char32_t low;
          if (pos_ < size && source_[pos_] != '{' && read_escape_code_point(pos_, low, true) &&
              low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else {
            pos_ = save;
          }
        }
        append_code_point(scratch_, cp);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          // `\0` is the null character only when no digit follows; otherwise it is an old octal
          // escape, which strict code has to reject through `legacy_octal`.
          if (e == '0' && !(pos_ + 1 < size && source_[pos_ + 1] >= '0' && source_[pos_ + 1] <= '9')) {
            scratch_.push_back('\0');
            ++pos_;
            break;
          }
          token.legacy_octal = true;
          int value = 0;
          // Three digits are allowed only after 0 to 3, which keeps the value at 255 or below:
          // `\101` is 65, while `\400` is `\40` (32) followed by the character 0.
          int max_digits = e <= '3' ? 3 : 2;
          for (int i = 0; i < max_digits && pos_ < size && source_[pos_] >= '0' && source_[pos_] <= '7'; ++i) {
            value = value * 8 + (source_[pos_] - '0');
            ++pos_;
          }
          append_code_point(scratch_, static_cast<char32_t>(value));
        } else if (e == '8' || e == '9') {
          token.legacy_octal = true;
          scratch_.push_back(e);
          ++pos_;
        } else {
          auto d = unicode::decode(source_, pos_);
          // Any other escaped character stands for itself. U+2028 and U+2029 are line breaks, so
          // after a backslash they continue the line and add nothing.
          if (d.code_point != 0x2028 && d.code_point != 0x2029) scratch_.append(source_.data() + pos_, d.length);
          pos_ += static_cast<std::uint32_t>(d.length);
        }
    }
  }
  token.value = arena_.copy(scratch_);
}

// Reads one chunk of a template, up to the closing backtick or the next `${`. The decoded text
// goes to `value` and the source text to `raw`. It only ever sets `template_tail` and
// `invalid_escape`, so both must be false on entry, as next() leaves them.
void Lexer::scan_template(std::uint32_t from) {
  // `from` is just after '`' or '}'.
  const std::uint32_t size = static_cast<std::uint32_t>(source_.size());
  pos_ = from;
  token.type = Tok::Template;
  scratch_.clear();
  bool raw_needs_copy = false;
  std::uint32_t raw_end;
  while (true) {
    if (pos_ >= size) fail(token.start, pos_, "Unterminated template literal");
    char c = source_[pos_];
    if (c == '`') {
      raw_end = pos_;
      ++pos_;
      token.template_tail = true;
      break;
    }
    if (c == '$' && pos_ + 1 < size && source_[pos_ + 1] == '{') {
      // The end of the raw text is taken before the delimiter is consumed, so `raw` contains
      // neither the backtick nor the `${`.
      raw_end = pos_;
      pos_ += 2;
      break;
    }
    if (c == '\r') {
      // Line endings in templates read as "\n", cooked and raw.
      raw_needs_copy = true;
      scratch_.push_back('\n');
      ++pos_;
      if (pos_ < size && source_[pos_] == '\n') ++pos_;
      continue;
    }
    if (c != '\\') {
      scratch_.push_back(c);
      ++pos_;
      continue;
    }
    ++pos_;
    if (pos_ >= size) fail(token.start, pos_, "Unterminated template literal");
    char e = source_[pos_];
    if (char escaped = single_character_escape(e)) {
      scratch_.push_back(escaped);
      ++pos_;
      continue;
    }
    switch (e) {
      case '\r':
        raw_needs_copy = true;
        ++pos_;
        if (pos_ < size && source_[pos_] == '\n') ++pos_;
        break;
      case '\n': ++pos_; break;
      case 'x': {
        ++pos_;
        int h1 = pos_ < size ? hex_value(source_[pos_]) : -1;
        int h2 = pos_ + 1 < size ? hex_value(source_[pos_ + 1]) : -1;
        if (h1 < 0 || h2 < 0) {
          // Bad escapes are flagged instead of thrown, since a tagged template may contain them.
          // pos_ is not moved over the bad digits, because one of them may be the closing
          // backtick.
          token.invalid_escape = true;
          break;
        }
        pos_ += 2;
        append_code_point(scratch_, static_cast<char32_t>(h1 * 16 + h2));
        break;
      }
      case 'u': {
        ++pos_;
        char32_t cp;
        if (!read_escape_code_point(pos_, cp, true)) {
          token.invalid_escape = true;
          break;
        }
        append_code_point(scratch_, cp);
        break;
      }
      default:
        if (e == '0' && !(pos_ + 1 < size && source_[pos_ + 1] >= '0' && source_[pos_ + 1] <= '9')) {
          scratch_.push_back('\0');
          ++pos_;
        } else if (e >= '0' && e <= '9') {
          // Octal escapes do not exist in templates, so `\1` and `\01` are invalid, while a lone
          // `\0` is still the null character.
          token.invalid_escape = true;
          ++pos_;
        } else {
          auto d = unicode::decode(source_, pos_);
          scratch_.append(source_.data() + pos_, d.length);
          pos_ += static_cast<std::uint32_t>(d.length);
        }
    }
  }
  token.value = arena_.copy(scratch_);
  std::string_view raw = source_.substr(from, raw_end - from);
  if (raw_needs_copy) {
    // Only a carriage return forces this copy; CRLF and a single CR both become `\n`. Otherwise
    // `raw` stays a slice of the source.
    std::string normalized;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\r') {
        normalized.push_back('\n');
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      } else {
        normalized.push_back(raw[i]);
      }
    }
    raw = arena_.copy(normalized);
  }
  token.raw = raw;
}

// Takes the longest operator that matches at pos_. A `/` always comes out as division and a `}` as
// a plain brace; the parser calls rescan_regex or rescan_template_continuation where they mean
// something else.
void Lexer::scan_punctuator() {
  const std::uint32_t size = static_cast<std::uint32_t>(source_.size());
  // Past the end this yields a null character, which matches no operator, so the cases can look
  // ahead without checking bounds.
  auto at = [&](std::uint32_t k) -> char { return pos_ + k < size ? source_[pos_ + k] : '\0'; };
  char c = source_[pos_];
  // Arguments are evaluated before pos_ moves, so both at(2) calls in a single set(...) look from
  // the start of the operator.
  auto set = [&](Tok t, std::uint32_t length) {
    token.type = t;
    pos_ += length;
  };
  switch (c) {
    case '{': set(Tok::LBrace, 1); break;
    case '}': set(Tok::RBrace, 1); break;
    case '(': set(Tok::LParen, 1); break;
    case ')': set(Tok::RParen, 1); break;
    case '[': set(Tok::LBracket, 1); break;
    case ']': set(Tok::RBracket, 1); break;
    case ';': set(Tok::Semicolon, 1); break;
    case ',': set(Tok::Comma, 1); break;
    case ':': set(Tok::Colon, 1); break;
    case '~': set(Tok::Tilde, 1); break;
    case '@': set(Tok::At, 1); break;
    case '.':
      if (at(1) == '.' && at(2) == '.') set(Tok::Ellipsis, 3);
      else set(Tok::Dot, 1);
      break;
    case '<':
      if (at(1) == '<') set(at(2) == '=' ? Tok::ShiftLeftAssign : Tok::ShiftLeft, at(2) == '=' ? 3 : 2);
      else if (at(1) == '=') set(Tok::LessEqual, 2);
      else set(Tok::Less, 1);
      break;
    case '>':
      if (at(1) == '>') {
        if (at(2) == '>') set(at(3) == '=' ? Tok::ShiftRightUnsignedAssign : Tok::ShiftRightUnsigned, at(3) == '=' ? 4 : 3);
        else if (at(2) == '=') set(Tok::ShiftRightAssign, 3);
        else set(Tok::ShiftRight, 2);
      } else if (at(1) == '=') {
        set(Tok::GreaterEqual, 2);
      } else {
        set(Tok::Greater, 1);
      }
      break;
    case '=':
      if (at(1) == '=') set(at(2) == '=' ? Tok::StrictEqual : Tok::Equal, at(2) == '=' ? 3 : 2);
      else if (at(1) == '>') set(Tok::Arrow, 2);
      else set(Tok::Assign, 1);
      break;
    case '!':
      if (at(1) == '=') set(at(2) == '=' ? Tok::StrictNotEqual : Tok::NotEqual, at(2) == '=' ? 3 : 2);
      else set(Tok::Bang, 1);
      break;
    case '+':
      if (at(1) == '+') set(Tok::PlusPlus, 2);
      else if (at(1) == '=') set(Tok::PlusAssign, 2);
      else set(Tok::Plus, 1);
      break;
    case '-':
      if (at(1) == '-') set(Tok::MinusMinus, 2);
      else if (at(1) == '=') set(Tok::MinusAssign, 2);
      else set(Tok::Minus, 1);
      break;
    case '*':
      if (at(1) == '*') set(at(2) == '=' ? Tok::StarStarAssign : Tok::StarStar, at(2) == '=' ? 3 : 2);
      else if (at(1) == '=') set(Tok::StarAssign, 2);
      else set(Tok::Star, 1);
      break;
    case '%': set(at(1) == '=' ? Tok::PercentAssign : Tok::Percent, at(1) == '=' ? 2 : 1); break;
    case '^': set(at(1) == '=' ? Tok::CaretAssign : Tok::Caret, at(1) == '=' ? 2 : 1); break;
    case '/': set(at(1) == '=' ? Tok::SlashAssign : Tok::Slash, at(1) == '=' ? 2 : 1); break;
    case '&':
      if (at(1) == '&') set(at(2) == '=' ? Tok::AmpAmpAssign : Tok::AmpAmp, at(2) == '=' ? 3 : 2);
      else if (at(1) == '=') set(Tok::AmpAssign, 2);
      else set(Tok::Amp, 1);
      break;
    case '|':
      if (at(1) == '|') set(at(2) == '=' ? Tok::PipePipeAssign : Tok::PipePipe, at(2) == '=' ? 3 : 2);
      else if (at(1) == '=') set(Tok::PipeAssign, 2);
      else set(Tok::Pipe, 1);
      break;
    case '?':
      // `?.` before a digit is a conditional with a fraction, so `a?.5:1` reads as `a`, `?`, `.5`,
      // `:`, `1`.
      if (at(1) == '?') set(at(2) == '=' ? Tok::QuestionQuestionAssign : Tok::QuestionQuestion, at(2) == '=' ? 3 : 2);
      else if (at(1) == '.' && !(at(2) >= '0' && at(2) <= '9')) set(Tok::QuestionDot, 2);
      else set(Tok::Question, 1);
      break;
    default: {
      auto d = unicode::decode(source_, pos_);
      fail(pos_, pos_ + static_cast<std::uint32_t>(d.length), "Unexpected character");
    }
  }
}

// Called when the current token is `/` or `/=` and the parser expects an expression. Scanning
// restarts one character after token.start, so the `=` of `/=` becomes part of the body.
void Lexer::rescan_regex() {
  const std::uint32_t size = static_cast<std::uint32_t>(source_.size());
  pos_ = token.start + 1;
  bool in_class = false;
  std::uint32_t body_start = pos_;
  while (true) {
    if (pos_ >= size) fail(token.start + 1, pos_, "Unterminated regular expression");
    unsigned char c = static_cast<unsigned char>(source_[pos_]);
    if (c == '\n' || c == '\r') fail(token.start + 1, pos_, "Unterminated regular expression");
    if (c >= 0x80) {
      auto d = unicode::decode(source_, pos_);
      if (d.code_point == 0x2028 || d.code_point == 0x2029) fail(token.start + 1, pos_, "Unterminated regular expression");
      pos_ += static_cast<std::uint32_t>(d.length);
      continue;
    }
    if (c == '\\') {
      // The escaped character is skipped whole, so `\/` does not end the body and `\[` does not
      // open a class.
      ++pos_;
      if (pos_ >= size) fail(token.start + 1, pos_, "Unterminated regular expression");
      auto d = unicode::decode(source_, pos_);
      if (is_line_terminator(d.code_point)) fail(token.start + 1, pos_, "Unterminated regular expression");
      pos_ += static_cast<std::uint32_t>(d.length);
      continue;
    }
    // Inside brackets a slash is an ordinary character: the body of `/[/]/` is `[/]`.
    if (c == '[') in_class = true;
    else if (c == ']') in_class = false;
    else if (c == '/' && !in_class) break;
    ++pos_;
  }
  std::string_view body = source_.substr(body_start, pos_ - body_start);
  ++pos_;
  std::uint32_t flags_start = pos_;
  // Any identifier characters are taken as flags here; whether they are valid is left to
  // check_regexp.
  while (pos_ < size) {
    auto d = unicode::decode(source_, pos_);
    if (d.code_point == '\\') fail(pos_, pos_ + 1, "Invalid regular expression flags");
    if (!is_identifier_part_char(d.code_point)) break;
    pos_ += static_cast<std::uint32_t>(d.length);
  }
  token.type = Tok::Regex;
  token.value = body;
  token.raw = source_.substr(flags_start, pos_ - flags_start);
  token.end = pos_;
  std::string problem = check_regexp(body, token.raw);
  // The extent of the literal is known by now, so a bad pattern or flag is listed without throwing
  // and the parser can go on with the token.
  if (!problem.empty()) report(token.start, pos_, problem);
}

// Called when the current token is the `}` that ends a substitution. The token is replaced by the
// template chunk that follows, with its start still on the brace.
void Lexer::rescan_template_continuation() {
  std::uint32_t start = token.start;
  scan_template(token.start + 1);
  token.start = start;
  token.end = pos_;
}

// Extends a name just read to a JSX name with hyphens: after `data`, it goes on to `data-id`. pos_
// must still be at the end of that name. Without a hyphen the token is left as it is, so a keyword
// keeps its type.
void Lexer::rescan_jsx_identifier() {
  const std::uint32_t size = static_cast<std::uint32_t>(source_.size());
  if (pos_ >= size || source_[pos_] != '-') return;
  while (pos_ < size) {
    unsigned char c = static_cast<unsigned char>(source_[pos_]);
    if (c == '-' || (kAscii.bits[c] & kIdPart)) {
      ++pos_;
    } else if (c >= 0x80) {
      auto d = unicode::decode(source_, pos_);
      if (!is_identifier_part_char(d.code_point)) break;
      pos_ += static_cast<std::uint32_t>(d.length);
    } else {
      break;
    }
  }
  token.type = Tok::Name;
  token.value = source_.substr(token.start, pos_ - token.start);
  token.end = pos_;
}

// Text without `&` is returned as the same slice. References that are unknown or malformed stay as
// written: the `&` is output and the rest follows as plain text, so `a & b` does not change.
std::string_view Lexer::decode_jsx_entities(std::string_view raw) {
  if (raw.find('&') == std::string_view::npos) return raw;
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out.push_back(raw[i]);
      continue;
    }
    // Entity names are short: look for the ';' only a few bytes ahead.
    std::size_t semi = raw.substr(0, std::min(raw.size(), i + 34)).find(';', i + 1);
    if (semi != std::string_view::npos) {
      std::string_view name = raw.substr(i + 1, semi - i - 1);
      if (name.size() >= 2 && name[0] == '#') {
        bool hex = name[1] == 'x' || name[1] == 'X';
        std::string_view digits = name.substr(hex ? 2 : 1);
        // Eight digits at most keep `cp` within 32 bits, so the range check below sees the true
        // value. `&#65;` and `&#x41;` both give 65, the letter A.
        bool ok = !digits.empty() && digits.size() <= 8;
        char32_t cp = 0;
        for (char d : digits) {
          int v = hex ? hex_value(d) : (d >= '0' && d <= '9' ? d - '0' : -1);
          if (v < 0) {
            ok = false;
            break;
          }
          cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v);
        }
        if (ok && cp <= 0x10FFFF) {
          append_code_point(out, cp);
          // Moves to the semicolon; the loop's own increment then steps past it.
          i = semi;
          continue;
        }
      } else if (std::optional<std::string_view> text = named_entity(name)) {
        out += *text;
        i = semi;
        continue;
      }
    }
    out.push_back('&');
  }
  return arena_.copy(out);
}

// Reads what follows at `offset` between JSX tags: a brace, a `<`, or a run of text. It starts
// from the offset and not from pos_, so anything scanned beyond it is discarded. Trivia is not
// skipped, since whitespace and `//` are part of the text.
void Lexer::scan_jsx_child(std::uint32_t offset) {
  const std::uint32_t size = static_cast<std::uint32_t>(source_.size());
  previous_end_ = token.end;
  pos_ = offset;
  token.start = pos_;
  token.newline_before = false;
  token.escaped = false;
  if (pos_ >= size) {
    token.type = Tok::Eof;
    token.end = pos_;
    return;
  }
  char c = source_[pos_];
  if (c == '{') {
    token.type = Tok::LBrace;
    token.end = ++pos_;
    return;
  }
  if (c == '<') {
    token.type = Tok::Less;
    token.end = ++pos_;
    return;
  }
  while (pos_ < size && source_[pos_] != '{' && source_[pos_] != '<') {
    // JSX text may not contain a bare `>` or `}`. Going byte by byte is enough, as ASCII
    // characters never occur inside a multi-byte UTF-8 sequence.
    if (source_[pos_] == '>' || source_[pos_] == '}')
      fail(pos_, pos_ + 1, std::string("Unexpected token '") + source_[pos_] + "' in JSX text; write {'" +
                               source_[pos_] + "'} instead");
    ++pos_;
  }
  token.type = Tok::JsxText;
  token.raw = source_.substr(token.start, pos_ - token.start);
  token.value = decode_jsx_entities(token.raw);
  token.end = pos_;
}

// Reads an attribute string whose quote is at token.start. Unlike scan_string, a backslash is an
// ordinary character and line breaks are allowed; only character references are decoded.
void Lexer::scan_jsx_string() {
  const std::uint32_t size = static_cast<std::uint32_t>(source_.size());
  char quote = source_[token.start];
  pos_ = token.start + 1;
  while (pos_ < size && source_[pos_] != quote) ++pos_;
  if (pos_ >= size) fail(token.start, pos_, "Unterminated string literal");
  token.type = Tok::String;
  token.raw = source_.substr(token.start + 1, pos_ - token.start - 1);
  token.value = decode_jsx_entities(token.raw);
  ++pos_;
  token.end = pos_;
}

// Replaces next() inside a JSX tag. Punctuation is taken one character at a time, so `/>` arrives
// as two tokens and `>=` is not joined. Faults are thrown to the caller instead of producing an
// Invalid token.
void Lexer::next_jsx_tag() {
  previous_end_ = token.end;
  token.newline_before = false;
  token.escaped = false;
  token.value = {};
  token.raw = {};
  skip_trivia();
  token.start = pos_;
  if (pos_ >= source_.size()) {
    token.type = Tok::Eof;
    token.end = pos_;
    return;
  }
  char c = source_[pos_];
  switch (c) {
    case '"':
    case '\'':
      scan_jsx_string();
      return;
    case '>': token.type = Tok::Greater; break;
    case '<': token.type = Tok::Less; break;
    case '/': token.type = Tok::Slash; break;
    case '{': token.type = Tok::LBrace; break;
    case '}': token.type = Tok::RBrace; break;
    case '=': token.type = Tok::Assign; break;
    case ':': token.type = Tok::Colon; break;
    case '.': token.type = Tok::Dot; break;
    default:
      scan_name(false);
      if (token.escaped) fail(token.start, pos_, "Escapes are not allowed in JSX names");
      // rescan_jsx_identifier relies on the name just scanned and goes on from pos_, so it has to
      // run before the end is fixed for good.
      token.end = pos_;
      rescan_jsx_identifier();
      // Keywords are plain names in a tag, so `class` and `for` work as attribute names.
      if (token.type != Tok::Name && token.type != Tok::EscapedKeyword) token.type = Tok::Name;
      token.end = pos_;
      return;
  }
  token.end = ++pos_;
}

}  // namespace tavelle::ecmascript
