/*
 * Answers character questions through ICU and maps case, with UTF-8 text on the outside. Property
 * tests hand one code point straight to ICU, while case mapping goes through UTF-16, which ICU's
 * string functions work on: `map_case` converts, maps and converts back. Bad UTF-8 becomes U+FFFD
 * instead of an error, and no state is kept between calls.
 */
#include "unicode/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <vector>

namespace tavelle::unicode {

// `offset` must be less than the text's size: the first byte is read without a check.
Decoded decode(std::string_view text, std::size_t offset) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto first = bytes[offset];
  if (first < 0x80) return {first, 1};
  auto i = static_cast<std::int32_t>(offset);
  auto length = static_cast<std::int32_t>(text.size());
  UChar32 c;
  // Moves `i` past the sequence, so the length is how far it went: "é" (C3 A9) at offset 4 leaves
  // `i` at 6, length 2.
  U8_NEXT(bytes, i, length, c);
  // ICU may have passed several bytes of a broken sequence, but only one is reported, so a caller
  // resumes at the very next byte: in E2 82 41, E2 and 82 each give a U+FFFD before "A".
  if (c < 0) return {0xFFFD, 1};
  return {static_cast<char32_t>(c), static_cast<std::size_t>(i) - offset};
}

Decoded decode_before(std::string_view text, std::size_t offset) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (bytes[offset - 1] < 0x80) return {bytes[offset - 1], 1};
  auto i = static_cast<std::int32_t>(offset);
  UChar32 c;
  // Steps `i` back to the sequence's first byte, never below 0, so the length is `offset` minus
  // `i`.
  U8_PREV(bytes, 0, i, c);
  if (c < 0) return {0xFFFD, 1};
  return {static_cast<char32_t>(c), offset - static_cast<std::size_t>(i)};
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC: the top four bits, then two groups of six.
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

std::int8_t general_category(char32_t c) { return u_charType(static_cast<UChar32>(c)); }

bool is_punctuation_or_symbol(char32_t c) {
  // The mask has one bit per category, so a single AND tests every P and S category together.
  auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

bool is_space_separator(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }
bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }
bool is_id_start(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START); }
bool is_id_continue(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE); }
bool is_grapheme_extend(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND);
}

namespace {

std::vector<UChar> to_utf16(std::string_view text) {
  // UTF-16 never needs more units than UTF-8 has bytes (four bytes make two units, shorter
  // sequences one). The extra unit leaves room for a terminator.
  std::vector<UChar> out(text.size() + 1);
  std::int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &length, text.data(),
                       static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return out;
}

std::string to_utf8(const std::vector<UChar>& text) {
  // Three bytes per unit is the most needed, as a surrogate pair takes four for its two units. An
  // exactly full buffer only earns ICU's not-terminated warning, which still counts as success.
  std::string out(text.size() * 3, '\0');
  std::int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &length, text.data(),
                     static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return out;
}

template <typename Map>
std::string map_case(std::string_view text, Map map) {
  bool ascii = true;
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  }
  // The shortcut ignores `map`: lower-casing and default folding agree on ASCII, so both callers
  // can share it.
  if (ascii) {
    std::string out(text);
    for (char& ch : out)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
  }
  std::vector<UChar> source = to_utf16(text);
  std::vector<UChar> result(source.size() * 3 + 4);
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t length = map(result.data(), static_cast<std::int32_t>(result.size()), source.data(),
                            static_cast<std::int32_t>(source.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    result.resize(static_cast<std::size_t>(length));
    // ICU functions return at once when the status already holds a failure, so the retry needs it
    // cleared. The overflowing call returned the full length needed, which sizes the new buffer.
    status = U_ZERO_ERROR;
    length = map(result.data(), static_cast<std::int32_t>(result.size()), source.data(),
                 static_cast<std::int32_t>(source.size()), &status);
  }
  if (U_FAILURE(status)) return std::string(text);
  result.resize(static_cast<std::size_t>(length));
  return to_utf8(result);
}

}  // namespace

std::string to_lower(std::string_view text) {
  return map_case(text, [](UChar* dest, std::int32_t capacity, const UChar* src, std::int32_t length,
                           UErrorCode* status) { return u_strToLower(dest, capacity, src, length, "", status); });
}

std::string fold_case(std::string_view text) {
  return map_case(text, [](UChar* dest, std::int32_t capacity, const UChar* src, std::int32_t length,
                           UErrorCode* status) {
    // The default option leaves out the Turkic mappings, so "I" folds to "i".
    return u_strFoldCase(dest, capacity, src, length, U_FOLD_CASE_DEFAULT, status);
  });
}

}  // namespace tavelle::unicode
