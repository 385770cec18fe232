#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/location_index.h"

namespace tavelle {
namespace {

TEST(LocationIndex, CountsEveryKindOfLineEnding) {
  // a \n b \r\n c \r d
  LocationIndex index("a\nb\r\nc\rd");
  EXPECT_EQ(index.entries(), (std::vector<std::size_t>{2, 5, 7, 9}));
  struct Case {
    std::size_t offset, line, column;
  } cases[] = {{0, 1, 1}, {1, 1, 2}, {2, 2, 1}, {3, 2, 2}, {4, 2, 3}, {5, 3, 1}, {7, 4, 1}, {8, 4, 2}};
  for (const Case& c : cases) {
    auto point = index.point(c.offset);
    ASSERT_TRUE(point) << c.offset;
    EXPECT_EQ(point->line, c.line) << c.offset;
    EXPECT_EQ(point->column, c.column) << c.offset;
    EXPECT_EQ(point->offset, c.offset);
  }
  EXPECT_FALSE(index.point(9));
  EXPECT_FALSE(index.point(100));
}

TEST(LocationIndex, EmptySourceHasOnlyOffsetZero) {
  LocationIndex index("");
  EXPECT_EQ(index.entries(), (std::vector<std::size_t>{1}));
  ASSERT_TRUE(index.point(0));
  EXPECT_EQ(index.point(0)->line, 1u);
  EXPECT_FALSE(index.point(1));
}

TEST(LocationIndex, EcmascriptSourceAlsoEndsLinesAtTheUnicodeSeparators) {
  // a U+2028 b U+2029 c \n d: one line in a page apart from the line feed.
  const std::string source = "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\nd";
  struct Case {
    LineEndings endings;
    std::size_t offset, line, column;
  } cases[] = {
      {LineEndings::Ecmascript, 4, 2, 1}, {LineEndings::Ecmascript, 8, 3, 1}, {LineEndings::Ecmascript, 10, 4, 1},
      {LineEndings::Page, 4, 1, 5},       {LineEndings::Page, 8, 1, 9},       {LineEndings::Page, 10, 2, 1},
  };
  for (const Case& c : cases) {
    auto point = LocationIndex(source, c.endings).point(c.offset);
    ASSERT_TRUE(point) << c.offset;
    EXPECT_EQ(point->line, c.line) << c.offset;
    EXPECT_EQ(point->column, c.column) << c.offset;
  }
}

}  // namespace
}  // namespace tavelle
