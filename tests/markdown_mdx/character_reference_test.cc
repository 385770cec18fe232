#include "markdown/mdx/character_reference.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelle::markdown::mdx {
namespace {

TEST(DecodeCharacterReferences, NamedAndNumeric) {
  struct Case {
    std::string text, decoded;
  };
  const Case cases[] = {
      {"&amp;&copy;", "&\u00a9"},
      {"&lt;tag&gt;", "<tag>"},
      {"&#35; &#x22; &#X41;", "# \" A"},
      {"&#0; &#xD800; &#x110000;", "\ufffd \ufffd \ufffd"},
      {"&#12345678; &#x1234567;", "&#12345678; &#x1234567;"},  // too many digits
      {"&#; &#x; &;", "&#; &#x; &;"},
      {"&amp &copy", "&amp &copy"},  // no semicolon
      {"&notaname; a&b", "&notaname; a&b"},
      {"?s=256&v=4", "?s=256&v=4"},
      {"&&amp;", "&&"},
      {"&amp;amp;", "&amp;"},  // decoded once
      {"x&", "x&"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_character_references(c.text), c.decoded) << c.text;
}

TEST(DecodeCharacterReference, OneName) {
  EXPECT_EQ(decode_character_reference("nbsp"), "\u00a0");
  EXPECT_EQ(decode_character_reference("#x1F600"), "\U0001F600");
  EXPECT_EQ(decode_character_reference("AMP"), std::nullopt);
  EXPECT_EQ(decode_character_reference(""), std::nullopt);
}

}  // namespace
}  // namespace tavelle::markdown::mdx
