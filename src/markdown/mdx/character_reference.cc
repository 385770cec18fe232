/*
 * Replaces character references in a string by the UTF-8 text they stand for.
 * `decode_character_references` finds each candidate between `&` and `;` and passes the inside to
 * `decode_character_reference`, which sends numeric forms to `decode_numeric` and looks up the
 * others in a sorted table. An absent result travels back up and makes the caller keep the `&` as
 * written. The functions share no mutable state.
 */
#include "markdown/mdx/character_reference.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "unicode/unicode.h"

namespace tavelle::markdown::mdx {
namespace {

struct NamedReference {
  std::string_view name;
  char32_t code_point;
};

// Sorted by name (byte order) for binary search.
constexpr std::array<NamedReference, 78> kNamed = {{
    {"AElig", 0xC6},   {"Aacute", 0xC1},  {"Agrave", 0xC0},  {"Auml", 0xC4},    {"Ccedil", 0xC7},
    {"Eacute", 0xC9},  {"Ouml", 0xD6},    {"Uuml", 0xDC},    {"aacute", 0xE1},  {"aelig", 0xE6},
    {"agrave", 0xE0},  {"alpha", 0x3B1},  {"amp", 0x26},     {"apos", 0x27},    {"auml", 0xE4},
    {"beta", 0x3B2},   {"bull", 0x2022},  {"ccedil", 0xE7},  {"cent", 0xA2},    {"copy", 0xA9},
    {"darr", 0x2193},  {"deg", 0xB0},     {"delta", 0x3B4},  {"divide", 0xF7},  {"eacute", 0xE9},
    {"egrave", 0xE8},  {"emsp", 0x2003},  {"ensp", 0x2002},  {"euml", 0xEB},    {"euro", 0x20AC},
    {"frac12", 0xBD},  {"frac14", 0xBC},  {"frac34", 0xBE},  {"gamma", 0x3B3},  {"ge", 0x2265},
    {"gt", 0x3E},      {"harr", 0x2194},  {"hearts", 0x2665}, {"hellip", 0x2026}, {"iacute", 0xED},
    {"iexcl", 0xA1},   {"infin", 0x221E}, {"iquest", 0xBF},  {"lambda", 0x3BB}, {"laquo", 0xAB},
    {"larr", 0x2190},  {"ldquo", 0x201C}, {"le", 0x2264},    {"lsquo", 0x2018}, {"lt", 0x3C},
    {"mdash", 0x2014}, {"micro", 0xB5},   {"middot", 0xB7},  {"nbsp", 0xA0},    {"ndash", 0x2013},
    {"ne", 0x2260},    {"ntilde", 0xF1},  {"oacute", 0xF3},  {"ouml", 0xF6},    {"para", 0xB6},
    {"pi", 0x3C0},     {"plusmn", 0xB1},  {"pound", 0xA3},   {"quot", 0x22},    {"raquo", 0xBB},
    {"rarr", 0x2192},  {"rdquo", 0x201D}, {"reg", 0xAE},     {"rsquo", 0x2019}, {"sect", 0xA7},
    {"shy", 0xAD},     {"sup2", 0xB2},    {"sup3", 0xB3},    {"szlig", 0xDF},   {"thinsp", 0x2009},
    {"times", 0xD7},   {"trade", 0x2122}, {"uarr", 0x2191},
}};

// Longest text between `&` and `;` worth looking at: the longest HTML name
// has 31 characters, a numeric reference at most 8.
constexpr std::size_t kMaxReferenceLength = 32;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_alphanumeric(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::optional<std::string> decode_numeric(std::string_view digits, bool hex) {
  // The digit limit also rules out overflow: seven decimal or six hexadecimal digits fit easily in
  // 32 bits. Leading zeros count towards it.
  std::size_t max_digits = hex ? 6 : 7;
  if (digits.empty() || digits.size() > max_digits) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    if (hex ? !is_hex_digit(c) : !is_digit(c)) return std::nullopt;
    // Setting bit 0x20 folds upper case to lower, so `F` and `f` both give 15. `x22` becomes 2 *
    // 16 + 2 = 34, the double quote.
    std::uint32_t digit = is_digit(c) ? static_cast<std::uint32_t>(c - '0')
                                      : static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
    value = value * (hex ? 16 : 10) + digit;
  }
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) value = 0xFFFD;
  std::string out;
  unicode::append_utf8(out, static_cast<char32_t>(value));
  return out;
}

}  // namespace

std::optional<std::string> decode_character_reference(std::string_view name) {
  // A lone `#` is too short for this branch and is not in the table, so it is absent; `#x` is
  // refused by `decode_numeric` for having no digits.
  if (name.size() >= 2 && name[0] == '#') {
    if (name[1] == 'x' || name[1] == 'X') return decode_numeric(name.substr(2), true);
    return decode_numeric(name.substr(1), false);
  }
  // Names are matched by exact case: `Auml` and `auml` are different characters. The search gives
  // the first entry not below the name, so equality still has to be tested.
  auto it = std::lower_bound(kNamed.begin(), kNamed.end(), name,
                             [](const NamedReference& entry, std::string_view key) { return entry.name < key; });
  if (it == kNamed.end() || it->name != name) return std::nullopt;
  std::string out;
  unicode::append_utf8(out, it->code_point);
  return out;
}

// A single pass in which decoded output is not read again: `&amp;lt;` becomes `&lt;` and stays so.
std::string decode_character_references(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(i, amp - i));
    // Only `#`, letters and digits can stand in a reference, so the search
    // for `;` stops at the first other byte and never passes the limit.
    std::size_t j = amp + 1;
    std::size_t limit = std::min(text.size(), amp + 1 + kMaxReferenceLength);
    if (j < limit && text[j] == '#') ++j;
    while (j < limit && is_alphanumeric(text[j])) ++j;
    // `j` may have stopped at the limit, so a `;` right after the longest allowed text still
    // counts. The last condition turns down `&;`.
    if (j < text.size() && text[j] == ';' && j > amp + 1) {
      if (std::optional<std::string> decoded = decode_character_reference(text.substr(amp + 1, j - amp - 1))) {
        out += *decoded;
        i = j + 1;
        continue;
      }
    }
    out += '&';
    // Only the `&` is consumed after a failed candidate, so in `&a&amp;` the second reference is
    // still found.
    i = amp + 1;
  }
  out.append(text.substr(i));
  return out;
}

}  // namespace tavelle::markdown::mdx
