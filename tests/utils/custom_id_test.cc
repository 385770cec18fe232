#include <gtest/gtest.h>

#include <string>

#include "utils/custom_id.h"

namespace tavelle {
namespace {

TEST(SplitCustomId, SplitsAtTheFirstOpening) {
  struct Case {
    std::string text, title, id;
  };
  const Case cases[] = {
      {"Getting started", "Getting started", ""},
      {"Trailing space stays ", "Trailing space stays ", ""},  // no "{#": unchanged
      {"Install {#setup}", "Install", "setup"},
      {"Install{#setup}", "Install", "setup"},
      {"Title {#x", "Title", ""},                   // no closing brace
      {"A {#a} rest {#b}", "A", "a"},               // the rest is dropped
      {"A {#a}}", "A", "a"},
      {"A \t\u00a0\u3000{#id}", "A", "id"},         // Unicode white space trimmed
      {"{#only}", "", "only"},
      {"A {#}", "A", ""},
      {"A {# spaced id }", "A", " spaced id "},     // the id is taken as written
      {"A { #no}", "A { #no}", ""},
      {"Ünïcödé {#ü}", "Ünïcödé", "ü"},
  };
  for (const Case& c : cases) {
    CustomIdSplit split = splitCustomId(c.text);
    EXPECT_EQ(split.title, c.title) << c.text;
    EXPECT_EQ(split.id, c.id) << c.text;
  }
}

TEST(TrimTrailingWhiteSpace, KeepsLeadingSpaceAndNonSpaceCharacters) {
  EXPECT_EQ(trim_trailing_white_space("  a b \n\u2028"), "  a b");
  EXPECT_EQ(trim_trailing_white_space(" \t "), "");
  // U+200B ZERO WIDTH SPACE is not White_Space.
  EXPECT_EQ(trim_trailing_white_space("a\u200b"), "a\u200b");
  // A truncated sequence at the end is not white space and stays.
  EXPECT_EQ(trim_trailing_white_space("a \xe3\x80"), "a \xe3\x80");
  // Of the ASCII bytes, tab, line feed, vertical tab, form feed, carriage
  // return and space are white space, and no other; beyond ASCII as well.
  for (int byte = 0; byte < 0x80; ++byte) {
    const bool white = byte == ' ' || (byte >= '\t' && byte <= '\r');
    const std::string text = std::string("a") + static_cast<char>(byte);
    EXPECT_EQ(trim_trailing_white_space(text), white ? "a" : text) << byte;
  }
  EXPECT_EQ(trim_trailing_white_space("a\u0085\u00a0 \u3000\t"), "a");
}

}  // namespace
}  // namespace tavelle
