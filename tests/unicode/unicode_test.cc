/*
 * Checks case mapping, character properties and UTF-8 decoding against expected values written out
 * by hand. The first two tests run tables, one row per string or code point, and label failures
 * with the row's input; the last decodes one valid string forward and spot-checks backward
 * decoding and malformed bytes. The checks are non-fatal, so one wrong row does not hide the
 * others.
 */
#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include <string>

#include "unicode/unicode.h"

namespace tavelle::unicode {
namespace {

// Lowercasing and folding have separate columns because they differ: a final sigma lowers to
// U+03C2 but folds to U+03C3, and U+00DF stays itself in lower case but folds to "ss". Under
// folding, "SS", U+00DF and U+1E9E therefore all become equal.
TEST(Unicode, CaseMappings) {
  struct Case {
    std::string text, lower, folded;
  };
  // Some literals are split in two, as in "a\xff" "B", because a hex escape swallows every hex
  // digit after it and B is one.
  const Case cases[] = {
      {"Hello World", "hello world", "hello world"},
      {"\u0130", "i\u0307", "i\u0307"},                               // İ: one character becomes two
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2", "\u03bf\u03b4\u03bf\u03c3"},  // final sigma
      {"\u03a3\u0391", "\u03c3\u03b1", "\u03c3\u03b1"},               // sigma not at the end of a word
      {"\u039f\u03a3 \u039f\u03a3", "\u03bf\u03c2 \u03bf\u03c2", "\u03bf\u03c3 \u03bf\u03c3"},
      {"\u1e9e", "\u00df", "ss"},                                     // ẞ folds like SS
      {"SS", "ss", "ss"},
      {"\u00df", "\u00df", "ss"},
      {"\u2160\u24b6", "\u2170\u24d0", "\u2170\u24d0"},               // Ⅰ Ⓐ
      {"\U00010400", "\U00010428", "\U00010428"},                     // Deseret, outside the BMP
      {"", "", ""},
      {"a\xff" "B", "a\xef\xbf\xbd" "b", "a\xef\xbf\xbd" "b"},        // invalid byte becomes U+FFFD
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
    EXPECT_EQ(fold_case(c.text), c.folded) << c.text;
  }
}

TEST(Unicode, CategoriesAndProperties) {
  struct Case {
    char32_t c;
    // Holds one of ICU's general category constants. Brace initialization forbids narrowing, so a
    // row compiles only if its constant fits in eight bits.
    std::int8_t category;
    bool white_space, alphabetic, id_start, id_continue, grapheme_extend, punctuation_or_symbol;
  };
  const Case cases[] = {
      {U'a', U_LOWERCASE_LETTER, false, true, true, true, false, false},
      {U'_', U_CONNECTOR_PUNCTUATION, false, false, false, true, false, true},
      {U'7', U_DECIMAL_DIGIT_NUMBER, false, false, false, true, false, false},
      {U' ', U_SPACE_SEPARATOR, true, false, false, false, false, false},
      {U'\t', U_CONTROL_CHAR, true, false, false, false, false, false},
      {0x00A0, U_SPACE_SEPARATOR, true, false, false, false, false, false},
      {0x2028, U_LINE_SEPARATOR, true, false, false, false, false, false},
      {0x200B, U_FORMAT_CHAR, false, false, false, false, false, false},  // zero width space
      {0x200C, U_FORMAT_CHAR, false, false, false, false, true, false},   // zero width non-joiner
      {0x0301, U_NON_SPACING_MARK, false, false, false, true, true, false},
      {0x24B6, U_OTHER_SYMBOL, false, true, false, false, false, true},   // Ⓐ: a symbol, yet Alphabetic
      {0x2160, U_LETTER_NUMBER, false, true, true, true, false, false},   // Ⅰ
      {0x00B2, U_OTHER_NUMBER, false, false, false, false, false, false}, // ²
      {U'$', U_CURRENCY_SYMBOL, false, false, false, false, false, true},
      {U'-', U_DASH_PUNCTUATION, false, false, false, false, false, true},
      {0x1F389, U_OTHER_SYMBOL, false, false, false, false, false, true}, // 🎉
      {0xE000, U_PRIVATE_USE_CHAR, false, false, false, false, false, false},
      {0x0378, U_UNASSIGNED, false, false, false, false, false, false},
      {0x4E2D, U_OTHER_LETTER, false, true, true, true, false, false},    // 中
      {0x00B7, U_OTHER_PUNCTUATION, false, false, false, true, false, true},  // middle dot continues
  };
  for (const Case& c : cases) {
    // The cast makes the trace print the code point as a decimal number, so a failure for U+200B
    // is labelled 8203.
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(general_category(c.c), c.category);
    EXPECT_EQ(is_white_space(c.c), c.white_space);
    EXPECT_EQ(is_alphabetic(c.c), c.alphabetic);
    EXPECT_EQ(is_id_start(c.c), c.id_start);
    EXPECT_EQ(is_id_continue(c.c), c.id_continue);
    EXPECT_EQ(is_grapheme_extend(c.c), c.grapheme_extend);
    EXPECT_EQ(is_punctuation_or_symbol(c.c), c.punctuation_or_symbol);
    // Derived from the category instead of having its own column. It is narrower than white space:
    // U+00A0 is both, while tab and U+2028 are white space but not space separators.
    EXPECT_EQ(is_space_separator(c.c), c.category == U_SPACE_SEPARATOR);
  }
}

TEST(Unicode, DecodesForwardAndBackward) {
  // One character of each UTF-8 length, 1, 2, 3 and 4 bytes, so the string is 10 bytes long.
  const std::string text = "a\u00e9\u4e2d\U0001F389";
  std::string rebuilt;
  std::size_t lengths[4];
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    Decoded d = decode(text, i);
    append_utf8(rebuilt, d.code_point);
    lengths[n++] = d.length;
    // Only the reported length moves the loop forward, so decode has to return at least 1 for it
    // to end.
    i += d.length;
  }
  EXPECT_EQ(rebuilt, text);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(lengths[3], 4u);
  EXPECT_EQ(decode_before(text, text.size()).code_point, U'\U0001F389');
  // The offset is where the character ends: U+00E9 fills bytes 1 and 2, so decoding backward from
  // 3 yields it.
  EXPECT_EQ(decode_before(text, 3).code_point, U'\u00e9');

  // Broken sequences decode as U+FFFD, one byte at a time, never past the end.
  const std::string broken = "\xe4\xb8";
  EXPECT_EQ(decode(broken, 0).code_point, 0xFFFDu);
  // A length of 1, not 2, means the stray second byte is decoded again on its own.
  EXPECT_EQ(decode(broken, 0).length, 1u);
  // A continuation byte with no lead byte before it.
  EXPECT_EQ(decode("\x80", 0).code_point, 0xFFFDu);
  EXPECT_EQ(decode("\xed\xa0\x80", 0).code_point, 0xFFFDu);  // encoded surrogate
  EXPECT_EQ(decode_before(broken, 2).code_point, 0xFFFDu);
  // Going backward also takes a single byte, so the lead byte at 0 is left for the next step.
  EXPECT_EQ(decode_before(broken, 2).length, 1u);
}

}  // namespace
}  // namespace tavelle::unicode
