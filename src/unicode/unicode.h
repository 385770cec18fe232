#pragma once

// Unicode character properties and case mappings, on ICU. Shared by the
// Markdown parser, the ECMAScript engine and the passes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavelle::unicode {

// One decoded character: its code point and its length in bytes. An invalid
// or truncated sequence decodes as U+FFFD with length 1.
struct Decoded {
  char32_t code_point;
  std::size_t length;
};
Decoded decode(std::string_view text, std::size_t offset);

// The character that ends just before `offset` (offset > 0).
Decoded decode_before(std::string_view text, std::size_t offset);

void append_utf8(std::string& out, char32_t code_point);

// Unicode general categories (ICU's UCharCategory values).
std::int8_t general_category(char32_t c);
// Any category of P (punctuation) or S (symbol).
bool is_punctuation_or_symbol(char32_t c);
// Category Zs.
bool is_space_separator(char32_t c);

bool is_white_space(char32_t c);      // White_Space
bool is_alphabetic(char32_t c);       // Alphabetic
bool is_id_start(char32_t c);         // ID_Start
bool is_id_continue(char32_t c);      // ID_Continue
bool is_grapheme_extend(char32_t c);  // Grapheme_Extend

// Full default lower-casing (one character may become several; final sigma
// handled by context).
std::string to_lower(std::string_view text);
// Full default case folding (so that "ẞ" folds like "SS").
std::string fold_case(std::string_view text);

}  // namespace tavelle::unicode
