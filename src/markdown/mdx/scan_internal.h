#pragma once

// Helpers shared by the scanner implementations; not part of their interface.

#include <cstddef>
#include <string>
#include <string_view>

#include "markdown/mdx/scan.h"
#include "unicode/unicode.h"

namespace tavelle::markdown::mdx::detail {

inline bool is_line_ending(char c) { return c == '\n' || c == '\r'; }

// White space between the parts of a tag: ASCII spaces, tabs, line endings,
// form feed and vertical tab, and the Unicode White_Space characters with the
// byte order mark, as in script source.
inline bool is_space(char32_t c) {
  if (c < 0x80) return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  return c == 0xFEFF || unicode::is_white_space(c);
}

inline bool is_name_start(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_';
  }
  return unicode::is_id_start(c);
}

// Characters after the first of a name: identifier characters and `-`.
inline bool is_name_continue(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '$' || c == '_' || c == '-';
  }
  return c == 0x200C || c == 0x200D || unicode::is_id_continue(c);
}

inline unicode::Decoded decode_at(std::string_view text, std::size_t i) {
  unsigned char byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80) return {byte, 1};
  return unicode::decode(text, i);
}

// "`a` (U+0061)"; characters that cannot stand between backticks (controls,
// the backtick itself, white space) are shown by code point alone.
std::string describe_character(char32_t c);

// Index of the first byte after up to `limit` columns of spaces and tabs at
// `begin` (a tab reaches the next multiple of four; one that would go past
// the limit is kept).
std::size_t skip_indent(std::string_view text, std::size_t begin, std::size_t limit);

// Brace matching over one chunk for an expression whose opening brace has
// been read: counts nested braces, collects the text between the outer
// braces. Returns the index just past the closing brace, or npos when the
// chunk ends first.
std::size_t scan_braces(std::string_view text, std::size_t begin, std::size_t chunk_offset,
                        std::size_t& depth, ValueBuilder& value);

inline constexpr std::string_view kUnclosedExpression =
    "Unexpected end of file in expression, expected a corresponding closing brace for `{`";

}  // namespace tavelle::markdown::mdx::detail
