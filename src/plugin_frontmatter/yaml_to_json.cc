#include "plugin_frontmatter/yaml_to_json.h"

#include <libfyaml.h>

#include <algorithm>
#include <charconv>
#include <new>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "unicode/unicode.h"
#include "utils/json_string.h"

namespace tavelle {

namespace {

// ---------------------------------------------------------------------------
// Scalar resolution

enum class ValueKind : std::uint8_t { Null, True, False, Number, String, Sequence, Mapping };

struct Resolved {
  ValueKind kind;
  std::string number;  // Number: the JSON text
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool all_of(std::string_view s, bool (*pred)(char)) {
  if (s.empty()) return false;
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool is_core_null(std::string_view s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }
std::optional<bool> core_bool(std::string_view s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

// Digits in the given base (2 to 16) as decimal text, of any length.
std::string to_decimal(std::string_view digits, unsigned base) {
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return "0";
  digits.remove_prefix(first);
  // Little-endian limbs of nine decimal digits each.
  constexpr std::uint32_t kLimb = 1000000000;
  std::vector<std::uint32_t> limbs{0};
  for (char c : digits) {
    std::uint64_t carry = static_cast<std::uint64_t>(hex_value(c));
    for (std::uint32_t& limb : limbs) {
      std::uint64_t v = static_cast<std::uint64_t>(limb) * base + carry;
      limb = static_cast<std::uint32_t>(v % kLimb);
      carry = v / kLimb;
    }
    if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
  }
  std::string out = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    std::string part = std::to_string(limbs[i]);
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

// A hexadecimal or octal literal longer than this is refused: converting it
// costs time that grows with the square of its length.
constexpr std::size_t kMaxRadixDigits = 10000;

enum class IntForm { NotInt, Int, TooLong };

// [-+]?[0-9]+ | 0o[0-7]+ | 0x[0-9a-fA-F]+
IntForm core_int(std::string_view s, std::string& json) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'x')) {
    std::string_view digits = s.substr(2);
    bool hex = s[1] == 'x';
    if (!all_of(digits, hex ? is_hex : is_octal)) return IntForm::NotInt;
    if (digits.size() > kMaxRadixDigits) return IntForm::TooLong;
    json = to_decimal(digits, hex ? 16 : 8);
    return IntForm::Int;
  }
  bool negative = false;
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (!all_of(digits, is_digit)) return IntForm::NotInt;
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) {
    json = "0";  // -0 is the integer 0
  } else {
    json.clear();
    if (negative) json.push_back('-');
    json.append(digits.data() + first, digits.size() - first);
  }
  return IntForm::Int;
}

// Whether a decimal float literal that does not fit a double is too large
// (true) or too small (false): the position of its first significant digit
// relative to the decimal point, plus the exponent.
bool literal_overflows(std::string_view mantissa, long long exponent) {
  std::size_t point = mantissa.find('.');
  std::string_view integral = mantissa.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view{} : mantissa.substr(point + 1);
  std::size_t first = integral.find_first_not_of('0');
  long long magnitude;
  if (first != std::string_view::npos) {
    magnitude = static_cast<long long>(integral.size() - first);
  } else {
    std::size_t nonzero = fraction.find_first_not_of('0');
    magnitude = -static_cast<long long>(nonzero == std::string_view::npos ? fraction.size() : nonzero);
  }
  return magnitude + exponent > 0;
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
// | [-+]? ( \.inf | \.Inf | \.INF ) | \.nan | \.NaN | \.NAN
bool core_float(std::string_view s, std::string& json) {
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    json = "null";
    return true;
  }
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    json = "null";
    return true;
  }
  std::size_t e = body.find_first_of("eE");
  std::string_view mantissa = body.substr(0, e);
  std::string_view exponent = e == std::string_view::npos ? std::string_view{} : body.substr(e + 1);
  std::size_t point = mantissa.find('.');
  std::string_view integral = mantissa.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view{} : mantissa.substr(point + 1);
  bool integral_ok = integral.empty() || all_of(integral, is_digit);
  bool fraction_ok = fraction.empty() || all_of(fraction, is_digit);
  if (!integral_ok || !fraction_ok) return false;
  if (integral.empty() && fraction.empty()) return false;  // "", ".", "e5"
  if (integral.empty() && point == std::string_view::npos) return false;
  if (e != std::string_view::npos) {
    std::string_view exponent_digits = exponent;
    if (!exponent_digits.empty() && (exponent_digits[0] == '-' || exponent_digits[0] == '+'))
      exponent_digits.remove_prefix(1);
    if (!all_of(exponent_digits, is_digit)) return false;
  }

  double value = 0;
  std::string_view number = s[0] == '+' ? s.substr(1) : s;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) {
    long long exp = 0;
    std::string_view exponent_digits = exponent;
    bool exp_negative = false;
    if (!exponent_digits.empty() && (exponent_digits[0] == '-' || exponent_digits[0] == '+')) {
      exp_negative = exponent_digits[0] == '-';
      exponent_digits.remove_prefix(1);
    }
    for (char c : exponent_digits) {
      exp = exp * 10 + (c - '0');
      if (exp > 1000000000) break;  // far beyond any double either way
    }
    if (exp_negative) exp = -exp;
    if (literal_overflows(mantissa, exp)) {
      json = "null";
      return true;
    }
    value = negative ? -0.0 : 0.0;
  } else if (error != std::errc() || end != number.data() + number.size()) {
    return false;
  }
  if (!std::isfinite(value)) {
    json = "null";
    return true;
  }
  char buffer[64];
  auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  json.assign(buffer, written.ptr);
  return true;
}

// The value of an untagged plain scalar.
std::variant<Resolved, YamlError> resolve_plain(std::string_view text) {
  if (is_core_null(text)) return Resolved{ValueKind::Null, {}};
  if (auto b = core_bool(text)) return Resolved{*b ? ValueKind::True : ValueKind::False, {}};
  std::string number;
  switch (core_int(text, number)) {
    case IntForm::Int: return Resolved{ValueKind::Number, std::move(number)};
    case IntForm::TooLong: return YamlError{"the integer " + std::string(text.substr(0, 20)) + "… is too long"};
    case IntForm::NotInt: break;
  }
  if (core_float(text, number)) return Resolved{ValueKind::Number, std::move(number)};
  return Resolved{ValueKind::String, {}};
}

constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

std::variant<Resolved, YamlError> resolve_scalar(std::string_view text, const char* tag, bool plain) {
  std::string_view name = tag == nullptr ? std::string_view{} : std::string_view(tag);
  if (name == "!") return Resolved{ValueKind::String, {}};
  if (name.starts_with(kCoreTagPrefix)) {
    std::string_view type = name.substr(kCoreTagPrefix.size());
    auto refuse = [&]() {
      return YamlError{"the value \"" + std::string(text) + "\" cannot be a !!" + std::string(type)};
    };
    std::string number;
    if (type == "str") return Resolved{ValueKind::String, {}};
    if (type == "null") {
      if (is_core_null(text)) return Resolved{ValueKind::Null, {}};
      return refuse();
    }
    if (type == "bool") {
      if (auto b = core_bool(text)) return Resolved{*b ? ValueKind::True : ValueKind::False, {}};
      return refuse();
    }
    if (type == "int") {
      switch (core_int(text, number)) {
        case IntForm::Int: return Resolved{ValueKind::Number, std::move(number)};
        case IntForm::TooLong: return YamlError{"the integer " + std::string(text.substr(0, 20)) + "… is too long"};
        case IntForm::NotInt: return refuse();
      }
    }
    if (type == "float") {
      if (core_float(text, number)) return Resolved{ValueKind::Number, std::move(number)};
      return refuse();
    }
  }
  if (!plain) return Resolved{ValueKind::String, {}};
  return resolve_plain(text);
}

// ---------------------------------------------------------------------------
// Characters: YAML text is UTF-8 made of printable characters (tab, line
// feed, carriage return, U+0020-U+007E, U+0085, U+00A0-U+D7FF,
// U+E000-U+FFFD and U+10000 up). The reader lets some others through, and
// would drop bytes that are not UTF-8, so they are refused first.

// The code point of the UTF-8 sequence at `i` and its length, or length 0
// when the bytes there are not UTF-8.
std::pair<char32_t, std::size_t> decode_utf8(std::string_view text, std::size_t i) {
  auto b = static_cast<std::uint8_t>(text[i]);
  if (b < 0x80) return {b, 1};
  std::size_t size = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (size == 0 || i + size > text.size()) return {0, 0};
  char32_t c = b & (0x7F >> size);
  for (std::size_t k = 1; k < size; ++k) {
    auto next = static_cast<std::uint8_t>(text[i + k]);
    if ((next & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (next & 0x3F);
  }
  bool overlong = (size == 3 && c < 0x800) || (size == 4 && c < 0x10000);
  if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
  return {c, size};
}

bool is_yaml_printable(char32_t c) {
  return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7E) || c == 0x85 || (c >= 0xA0 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
}

std::optional<YamlError> check_characters(std::string_view text) {
  std::size_t line = 1, column = 1;
  auto at = [&]() { return " at line " + std::to_string(line) + ", column " + std::to_string(column); };
  for (std::size_t i = 0; i < text.size();) {
    auto [c, size] = decode_utf8(text, i);
    if (size == 0) return YamlError{"found a byte that is not UTF-8" + at(), line, column};
    if (!is_yaml_printable(c)) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
      return YamlError{"found the character " + std::string(name) + ", which YAML does not allow," + at(), line,
                       column};
    }
    i += size;
    if (c == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return std::nullopt;
}

// Text that libfyaml 0.7 cannot read safely, refused before it sees it. In
// a text with explicit keys ('? '), a ':' followed by blanks with a tab and
// then '?', ':', '|', '>' or a '-' entry ('? a:\t-', '? b: \t:c') can make
// its scanner free a simple key twice and corrupt the heap. Inside the key
// such a ':' makes the key a mapping, which no JSON member name can hold;
// where exactly the reader still counts a line as inside the key is its own
// affair, so every such ':' after the first explicit key is refused.
bool is_blank_or_end(std::string_view text, std::size_t i) {
  return i >= text.size() || text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r';
}

// Whether a tab-separated value after the ':' at `colon` starts with one of
// the indicators that the reader mishandles.
bool tab_before_indicator(std::string_view line, std::size_t colon) {
  std::size_t j = colon + 1;
  bool tab = false;
  for (; j < line.size() && (line[j] == ' ' || line[j] == '\t'); ++j) tab = tab || line[j] == '\t';
  if (!tab || j == colon + 1 || j == line.size()) return false;
  char c = line[j];
  return c == '?' || c == ':' || c == '|' || c == '>' || (c == '-' && is_blank_or_end(line, j + 1));
}

// Whether the '?' at `i` is an explicit key's indicator: followed by a blank,
// and preceded by nothing but blanks after the line's start or after another
// indicator ("? a", "- ? a", "a: ? b"; not the '?' of "Why ? Yes").
// A byte order mark counts as a blank here, as the reader skips it.
bool explicit_key_at(std::string_view line, std::size_t i) {
  if (line[i] != '?' || !is_blank_or_end(line, i + 1)) return false;
  std::size_t k = i;
  while (k > 0) {
    if (line[k - 1] == ' ' || line[k - 1] == '\t') --k;
    else if (k >= 3 && line.substr(k - 3, 3) == "\xEF\xBB\xBF") k -= 3;
    else break;
  }
  if (k == 0) return true;
  return k < i && std::string_view("-?:,[{").find(line[k - 1]) != std::string_view::npos;
}

std::optional<YamlError> check_reader_hazards(std::string_view text) {
  constexpr std::size_t kNone = std::string_view::npos;
  bool explicit_key = false;
  std::size_t line_number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == kNone) end = text.size();
    std::string_view line = text.substr(start, end - start);
    ++line_number;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);

    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) break;  // a comment
      if (!explicit_key) {
        explicit_key = explicit_key_at(line, i);
      } else if (line[i] == ':' && tab_before_indicator(line, i)) {
        return YamlError{"found a tab between ':' and an indicator at line " + std::to_string(line_number) +
                         ", column " + std::to_string(i + 2) +
                         " of a text with explicit keys; tabs cannot indent block collections"};
      }
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The composed document: nodes in a flat list; aliases share their anchored
// node, so the graph is a DAG that the writer expands.

constexpr std::uint32_t kAliasEdge = 0x80000000u;

struct Node {
  ValueKind kind = ValueKind::Null;
  bool complete = false;  // collections: their end event has been read
  std::string text;       // scalars: the scalar's text; Number: its JSON text in `number`
  std::string number;
  std::vector<std::uint32_t> items;  // Sequence: items; Mapping: key, value, key, value, …
};

struct OpenCollection {
  std::uint32_t node;
  std::unordered_set<std::string> names;  // Mapping: member names seen so far
};

// "line L, column C" of an event, counted from 1.
std::string mark_text(const fy_mark* mark) {
  if (mark == nullptr) return "the end";
  return "line " + std::to_string(mark->line + 1) + ", column " + std::to_string(mark->column + 1);
}

// A token's text, read chunk by chunk: fy_token_get_text of libfyaml 0.7
// formats escaped scalars into a buffer that it never frees.
std::string token_text(fy_token* token) {
  if (token == nullptr) return {};
  std::string text;
  fy_token_iter* iter = fy_token_iter_create(token);
  if (iter == nullptr) throw std::bad_alloc();
  const fy_iter_chunk* chunk = nullptr;
  int error = 0;
  while ((chunk = fy_token_iter_chunk_next(iter, chunk, &error)) != nullptr) text.append(chunk->str, chunk->len);
  fy_token_iter_destroy(iter);
  return text;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_break(char c) { return c == '\n' || c == '\r'; }

// The value of a quoted scalar, decoded from its source text between the
// quotes. libfyaml 0.7 gets some of these wrong ('x''''y' reads as "x'''",
// "a\\<line break> b" as "a\ "), so they are decoded here; the reader has
// already checked the syntax, escapes included.
//
// Single quotes: '' is a quote. Double quotes: backslash escapes, and a
// backslash before a line break joins the lines. In both, unescaped line
// breaks fold: the blanks around a break go, one break is a space and each
// further (empty) line a line feed.
class QuotedScalar {
 public:
  QuotedScalar(std::string_view body, bool double_quoted) : body_(body), double_quoted_(double_quoted) {}

  std::string decode() {
    out_.reserve(body_.size());
    while (i_ < body_.size()) {
      char c = body_[i_];
      if (!double_quoted_ && c == '\'') {
        out_ += '\'';
        i_ += 2;
        kept_ = out_.size();
      } else if (double_quoted_ && c == '\\' && i_ + 1 < body_.size()) {
        escape();
      } else if (is_break(c)) {
        fold();
      } else {
        out_ += c;
        ++i_;
        if (!is_blank(c)) kept_ = out_.size();
      }
    }
    return std::move(out_);
  }

 private:
  // Past the line break at i_ and the blanks after it.
  void skip_break() {
    i_ += body_.compare(i_, 2, "\r\n") == 0 ? 2 : 1;
    while (i_ < body_.size() && is_blank(body_[i_])) ++i_;
  }
  // Line feeds for the empty lines that follow, with their blanks.
  std::size_t skip_empty_lines() {
    std::size_t lines = 0;
    for (; i_ < body_.size() && is_break(body_[i_]); ++lines) skip_break();
    return lines;
  }

  void fold() {
    out_.resize(std::max(kept_, out_.find_last_not_of(" \t") + 1));  // literal blanks before the break
    skip_break();
    std::size_t empty = skip_empty_lines();
    if (empty == 0) out_ += ' ';
    else out_.append(empty, '\n');
    kept_ = out_.size();
  }

  void escape() {
    char e = body_[i_ + 1];
    if (is_break(e)) {
      ++i_;
      skip_break();
      out_.append(skip_empty_lines(), '\n');
      kept_ = out_.size();
      return;
    }
    i_ += 2;
    switch (e) {
      case '0': out_ += '\0'; break;
      case 'a': out_ += '\a'; break;
      case 'b': out_ += '\b'; break;
      case 't': case '\t': out_ += '\t'; break;
      case 'n': out_ += '\n'; break;
      case 'v': out_ += '\v'; break;
      case 'f': out_ += '\f'; break;
      case 'r': out_ += '\r'; break;
      case 'e': out_ += '\x1b'; break;
      case 'N': unicode::append_utf8(out_, 0x85); break;
      case '_': unicode::append_utf8(out_, 0xA0); break;
      case 'L': unicode::append_utf8(out_, 0x2028); break;
      case 'P': unicode::append_utf8(out_, 0x2029); break;
      case 'x': code_point(2); break;
      case 'u': code_point(4); break;
      case 'U': code_point(8); break;
      default: out_ += e; break;  // ' ', '"', '/', '\\'
    }
    kept_ = out_.size();
  }

  char32_t hex(std::size_t digits) {
    char32_t value = 0;
    for (std::size_t k = 0; k < digits && i_ < body_.size() && is_hex(body_[i_]); ++k, ++i_)
      value = value * 16 + static_cast<char32_t>(hex_value(body_[i_]));
    return value;
  }

  // \x, \u or \U with its digits; a \u pair of surrogates is one character.
  void code_point(std::size_t digits) {
    char32_t c = hex(digits);
    if (digits == 4 && c >= 0xD800 && c <= 0xDBFF && body_.compare(i_, 2, "\\u") == 0) {
      std::size_t at = i_;
      i_ += 2;
      char32_t low = hex(4);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      } else {
        i_ = at;
      }
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    unicode::append_utf8(out_, c);
  }

  std::string_view body_;
  bool double_quoted_;
  std::size_t i_ = 0;
  std::string out_;
  std::size_t kept_ = 0;  // out_ up to here stays at a fold; blanks after it are the source's own
};

// The text of a scalar event's value.
std::string scalar_text(std::string_view yaml, fy_token* token) {
  enum fy_scalar_style style = fy_token_scalar_style(token);
  if (style == FYSS_SINGLE_QUOTED || style == FYSS_DOUBLE_QUOTED) {
    const fy_mark* start = fy_token_start_mark(token);
    const fy_mark* end = fy_token_end_mark(token);
    if (start != nullptr && end != nullptr && start->input_pos <= end->input_pos && end->input_pos <= yaml.size()) {
      std::string_view body = yaml.substr(start->input_pos, end->input_pos - start->input_pos);
      return QuotedScalar(body, style == FYSS_DOUBLE_QUOTED).decode();
    }
  }
  return token_text(token);
}

class Composer {
 public:
  explicit Composer(std::string_view yaml) : yaml_(yaml) {
    // The reader's messages are collected, never printed.
    fy_diag_cfg diag_cfg;
    fy_diag_cfg_default(&diag_cfg);
    diag_cfg.fp = nullptr;
    diag_cfg.output_fn = [](fy_diag*, void*, const char*, std::size_t) {};
    diag_cfg.level = FYET_ERROR;
    diag_cfg.colorize = false;
    diag_ = fy_diag_create(&diag_cfg);
    if (diag_ == nullptr) return;
    fy_diag_set_collect_errors(diag_, true);
    fy_parse_cfg cfg{};
    cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_JSON_NONE);
    cfg.diag = diag_;
    parser_ = fy_parser_create(&cfg);
  }
  ~Composer() {
    if (parser_ != nullptr) fy_parser_destroy(parser_);
    if (diag_ != nullptr) fy_diag_destroy(diag_);
  }
  Composer(const Composer&) = delete;
  Composer& operator=(const Composer&) = delete;

  std::optional<YamlError> compose();
  std::optional<std::uint32_t> root() const { return root_; }
  const std::vector<Node>& nodes() const { return nodes_; }

 private:
  YamlError reader_error();
  std::optional<YamlError> handle(fy_event* event);
  std::optional<YamlError> add(Node node, fy_token* anchor, const fy_mark* mark, bool collection);
  std::optional<YamlError> attach(std::uint32_t node, bool alias, const fy_mark* mark);

  std::string_view yaml_;
  fy_diag* diag_ = nullptr;
  fy_parser* parser_ = nullptr;
  std::vector<Node> nodes_;
  std::vector<OpenCollection> open_;
  std::unordered_map<std::string, std::uint32_t> anchors_;
  std::optional<std::uint32_t> root_;
  std::size_t documents_ = 0;
};

YamlError Composer::reader_error() {
  YamlError out;
  void* iterator = nullptr;
  if (fy_diag_error* error = fy_diag_errors_iterate(diag_, &iterator)) {
    out.description = error->msg != nullptr ? error->msg : "invalid YAML";
    // The reader counts lines and columns from 1 here.
    out.description += " at line " + std::to_string(error->line) + ", column " + std::to_string(error->column);
    if (error->line > 0 && error->column > 0) {
      out.line = static_cast<std::size_t>(error->line);
      out.column = static_cast<std::size_t>(error->column);
    }
  }
  if (out.description.empty()) out.description = "invalid YAML";
  return out;
}

std::optional<YamlError> Composer::compose() {
  if (parser_ == nullptr) return YamlError{"out of memory while reading"};
  if (fy_parser_set_string(parser_, yaml_.data(), yaml_.size()) != 0) return YamlError{"out of memory while reading"};
  for (;;) {
    fy_event* event = fy_parser_parse(parser_);
    if (event == nullptr) {
      if (fy_parser_get_stream_error(parser_)) return reader_error();
      return std::nullopt;
    }
    std::optional<YamlError> error = handle(event);
    // Every fault that `handle` finds lies at the start of its event.
    if (error && error->line == 0) {
      if (const fy_mark* mark = fy_event_start_mark(event)) {
        error->line = static_cast<std::size_t>(mark->line) + 1;
        error->column = static_cast<std::size_t>(mark->column) + 1;
      }
    }
    bool end = event->type == FYET_STREAM_END;
    fy_parser_event_free(parser_, event);
    if (error) return error;
    if (end) return std::nullopt;
  }
}

std::optional<YamlError> Composer::handle(fy_event* event) {
  const fy_mark* mark = fy_event_start_mark(event);
  switch (event->type) {
    case FYET_DOCUMENT_START:
      if (++documents_ > 1) {
        return YamlError{"found a second document at " + mark_text(mark) + ", but only one document is allowed"};
      }
      return std::nullopt;
    case FYET_ALIAS: {
      std::string name = token_text(event->alias.anchor);
      auto found = anchors_.find(name);
      if (found == anchors_.end()) return YamlError{"found undefined alias *" + name + " at " + mark_text(mark)};
      if (!nodes_[found->second].complete) {
        return YamlError{"found alias *" + name + " inside its own anchored node at " + mark_text(mark) +
                         "; JSON cannot hold a recursive value"};
      }
      return attach(found->second, true, mark);
    }
    case FYET_SCALAR: {
      std::string text = scalar_text(yaml_, event->scalar.value);
      std::string tag = token_text(event->scalar.tag);
      auto resolved = resolve_scalar(text, event->scalar.tag ? tag.c_str() : nullptr,
                                     fy_token_scalar_style(event->scalar.value) == FYSS_PLAIN);
      if (auto* error = std::get_if<YamlError>(&resolved)) {
        error->description += " at " + mark_text(mark);
        return std::move(*error);
      }
      Resolved& r = std::get<Resolved>(resolved);
      Node node;
      node.kind = r.kind;
      node.complete = true;
      node.text = std::move(text);
      node.number = std::move(r.number);
      return add(std::move(node), event->scalar.anchor, mark, false);
    }
    case FYET_SEQUENCE_START: {
      Node node;
      node.kind = ValueKind::Sequence;
      return add(std::move(node), event->sequence_start.anchor, mark, true);
    }
    case FYET_MAPPING_START: {
      Node node;
      node.kind = ValueKind::Mapping;
      return add(std::move(node), event->mapping_start.anchor, mark, true);
    }
    case FYET_SEQUENCE_END:
    case FYET_MAPPING_END:
      nodes_[open_.back().node].complete = true;
      open_.pop_back();
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::optional<YamlError> Composer::add(Node node, fy_token* anchor, const fy_mark* mark, bool collection) {
  if (nodes_.size() >= kAliasEdge - 1) return YamlError{"too many nodes"};
  auto index = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back(std::move(node));
  if (anchor != nullptr) anchors_[token_text(anchor)] = index;
  if (auto error = attach(index, false, mark)) return error;
  if (collection) {
    if (open_.size() >= kYamlMaxDepth) {
      return YamlError{"collections nest deeper than " + std::to_string(kYamlMaxDepth) + " levels at " +
                       mark_text(mark)};
    }
    open_.push_back(OpenCollection{index, {}});
  }
  return std::nullopt;
}

std::optional<YamlError> Composer::attach(std::uint32_t node, bool alias, const fy_mark* mark) {
  if (open_.empty()) {
    root_ = node;
    return std::nullopt;
  }
  OpenCollection& parent = open_.back();
  std::vector<std::uint32_t>& items = nodes_[parent.node].items;
  if (nodes_[parent.node].kind == ValueKind::Mapping && items.size() % 2 == 0) {
    const Node& key = nodes_[node];
    if (key.kind == ValueKind::Sequence || key.kind == ValueKind::Mapping) {
      return YamlError{"a mapping key that is a sequence or a mapping cannot be a JSON member name, at " +
                       mark_text(mark)};
    }
    if (!parent.names.insert(key.text).second) {
      return YamlError{"duplicate mapping key \"" + key.text + "\" at " + mark_text(mark)};
    }
  }
  items.push_back(alias ? (node | kAliasEdge) : node);
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// JSON writing, without recursion: expanded aliases can nest deeper than the
// document itself, so the writer keeps its own stack.

void append_scalar(std::string& out, const Node& node) {
  switch (node.kind) {
    case ValueKind::Null: out += "null"; break;
    case ValueKind::True: out += "true"; break;
    case ValueKind::False: out += "false"; break;
    case ValueKind::Number: out += node.number; break;
    default: json::append_quoted(out, node.text); break;
  }
}

std::variant<std::string, YamlError> write_json(const std::vector<Node>& nodes, std::uint32_t root) {
  struct Frame {
    std::uint32_t node;
    std::size_t next;
    bool aliased;
  };
  std::string out;
  std::vector<Frame> stack;
  std::size_t alias_bytes = 0;

  // Writes a value; a collection opens a frame. Returns false when alias
  // expansion has written too much.
  auto write_value = [&](std::uint32_t edge, bool aliased) {
    aliased = aliased || (edge & kAliasEdge) != 0;
    std::uint32_t index = edge & ~kAliasEdge;
    const Node& node = nodes[index];
    std::size_t before = out.size();
    if (node.kind == ValueKind::Sequence) {
      out += '[';
      stack.push_back(Frame{index, 0, aliased});
    } else if (node.kind == ValueKind::Mapping) {
      out += '{';
      stack.push_back(Frame{index, 0, aliased});
    } else {
      append_scalar(out, node);
    }
    if (aliased) alias_bytes += out.size() - before;
    return alias_bytes <= kYamlAliasExpansionLimit;
  };

  bool within = write_value(root, false);
  while (within && !stack.empty()) {
    Frame& frame = stack.back();
    const Node& node = nodes[frame.node];
    std::size_t before = out.size();
    bool aliased = frame.aliased;
    if (frame.next == node.items.size()) {
      out += node.kind == ValueKind::Mapping ? '}' : ']';
      stack.pop_back();
      if (aliased) alias_bytes += out.size() - before;
      within = alias_bytes <= kYamlAliasExpansionLimit;
      continue;
    }
    if (frame.next > 0) out += ',';
    std::uint32_t value;
    if (node.kind == ValueKind::Mapping) {
      json::append_quoted(out, nodes[node.items[frame.next] & ~kAliasEdge].text);
      out += ':';
      value = node.items[frame.next + 1];
      frame.next += 2;
    } else {
      value = node.items[frame.next];
      frame.next += 1;
    }
    if (aliased) alias_bytes += out.size() - before;
    within = write_value(value, aliased);  // may invalidate `frame`
  }
  if (!within) {
    return YamlError{"aliases expand to more than " + std::to_string(kYamlAliasExpansionLimit >> 20) +
                     " MiB of JSON"};
  }
  return out;
}

}  // namespace

std::variant<std::string, YamlError> yaml_to_json(std::string_view yaml) {
  if (auto error = check_characters(yaml)) return std::move(*error);
  if (auto error = check_reader_hazards(yaml)) return std::move(*error);
  Composer composer(yaml);
  if (auto error = composer.compose()) return std::move(*error);
  if (!composer.root()) return std::string("{}");
  return write_json(composer.nodes(), *composer.root());
}

}  // namespace tavelle
