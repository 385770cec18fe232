#include <gtest/gtest.h>

#include "compiler/embedded_code.h"

namespace tavelle {
namespace {

TEST(EmbeddedCode, SkipsOnlyWhiteSpaceAndClosedComments) {
  const std::string p = "Could not parse expression with P: ";
  struct Case {
    const char* text;
    std::size_t start;
    std::optional<std::uint32_t> offset;
    std::string message;
  } cases[] = {
      {"", 0, std::nullopt, ""},
      {" \t\r\n\f", 0, std::nullopt, ""},
      {"a /* b */ ", 1, std::nullopt, ""},
      {"a // b\n", 1, std::nullopt, ""},
      {"a // b\r", 1, std::nullopt, ""},
      {"a b", 1, 2, p + "Unexpected content after expression"},
      {"a /", 1, 2, p + "Unexpected content after expression"},
      {"a /* b", 1, 6, p + "Unexpected unclosed multiline comment, expected closing: `*/`"},
      {"a // b", 1, 6, p + "Unexpected unclosed line comment, expected line ending: `\\n`"},
      {"abc", 10, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto failure = skipWhitespaceAndComments(c.text, c.start, "P");
    ASSERT_EQ(failure.has_value(), c.offset.has_value()) << c.text;
    if (failure) {
      EXPECT_EQ(failure->offset, *c.offset) << c.text;
      EXPECT_EQ(failure->message, c.message) << c.text;
    }
  }
}

TEST(EmbeddedCode, MapsEmbeddedOffsetsThroughTheLastPairBelow) {
  // "ab" at page offset 10, then "cd" at page offset 20 (a prefix skipped).
  hast::OffsetMap map = {{0, 10}, {2, 20}};
  EXPECT_EQ(relativeToAbsolute(map, 0), 10u);
  EXPECT_EQ(relativeToAbsolute(map, 1), 11u);
  EXPECT_EQ(relativeToAbsolute(map, 2), 20u);
  EXPECT_EQ(relativeToAbsolute(map, 3), 21u);
  EXPECT_FALSE(relativeToAbsolute({}, 0));
  EXPECT_FALSE(relativeToAbsolute({{5, 10}}, 4));

  std::string page = "0123456789\n123456789\nab";
  LocationIndex index(page);
  auto point = relativeToPoint(map, 1, &index);
  ASSERT_TRUE(point);
  EXPECT_EQ(point->line, 2u);
  EXPECT_EQ(point->column, 1u);
  EXPECT_FALSE(relativeToPoint(map, 1, nullptr));
  EXPECT_FALSE(relativeToPoint({{0, 1000}}, 0, &index));
}

}  // namespace
}  // namespace tavelle
