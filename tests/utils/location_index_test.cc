#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/mman.h>

#include "utils/location_index.h"

namespace tavelle {
namespace {

TEST(Span, OffsetsTooLargeStaySpans) {
  // none means only "not in the page": a span of far offsets keeps the largest
  struct Case {
    std::size_t start, end;
    std::uint32_t want_start, want_end;
  };
  const std::size_t far = std::size_t{UINT32_MAX} + 5;
  const Case cases[] = {
      {0, 0, 0, 0},
      {9, 20, 9, 20},
      {7, far, 7, Span::kNone - 1},
      {far, far, Span::kNone - 1, Span::kNone - 1},
  };
  for (const Case& c : cases) {
    const Span span = Span::of(c.start, c.end);
    EXPECT_TRUE(span) << c.start;
    EXPECT_EQ(span.start, c.want_start);
    EXPECT_EQ(span.end, c.want_end);
  }
  EXPECT_FALSE(Span{});
}

TEST(LocationIndex, CountsEveryKindOfLineEnding) {
  // a \n b \r\n c \r d
  LocationIndex index("a\nb\r\nc\rd");
  EXPECT_EQ(index.entries(), (std::vector<std::uint32_t>{2, 5, 7, 9}));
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

TEST(LocationIndex, PageLinesAreTheLinesOfTheByteByByteScan) {
  // The page scan finds "\n" and "\r" by separate searches, 64 bytes to a
  // block; without the Unicode separators the ECMAScript scan, byte by
  // byte, must agree.
  std::vector<std::string> sources = {"\r", "\n\r", "\r\r\n", "\r\n\r\n", "a\rb\nc\r\nd\n\n\r\re", "\r\n\n\r\r",
                                      "ab\r", "x\n\ny\r"};
  // a "\r\n" or a lone "\r" across or at the end of a block, in the
  // last block or before more
  for (std::size_t pad : {62, 63, 64, 126, 127}) {
    for (const char* tail : {"\r\n", "\r", "\r\na", "\ra", "\n\r"}) sources.push_back(std::string(pad, 'x') + tail);
  }
  // blocks with 0, 1, 8, 9, 17 and 64 endings, and more lines than the
  // first guess of their number makes room for
  std::string mixed;
  for (int i = 0; i < 4000; ++i) mixed += (i % 7 == 0) ? "\r\n" : (i % 5 == 0) ? "\r" : (i % 3 == 0) ? "ab\n" : "\n";
  sources.push_back(mixed);
  sources.push_back(std::string(1000, '\n'));
  sources.push_back(std::string(1000, '\r'));
  for (std::size_t every : {8, 7, 4}) {
    std::string page;
    for (std::size_t i = 0; i < 640; ++i) page += i % every == 0 ? '\n' : 'y';
    sources.push_back(page);
  }
  for (const std::string& source : sources) {
    EXPECT_EQ(LocationIndex(source).entries(), LocationIndex(source, LineEndings::Ecmascript).entries())
        << testing::PrintToString(source);
  }
}

TEST(LocationIndex, LookupsFromAnyHintFindThePlainLookupsPoint) {
  // Line feeds only (found by the fast scan), every ending, many short lines.
  std::string many;
  for (int i = 0; i < 300; ++i) many += std::string(static_cast<std::size_t>(i % 4), 'x') + "\n";
  for (const std::string& source : {std::string("ab\n\ncde\nf\n"), std::string("a\nb\r\nc\rd"), many}) {
    LocationIndex index(source);
    const std::size_t lines = index.entries().size();
    for (std::size_t offset = 0; offset <= source.size() + 1; ++offset) {
      const auto expected = index.point(offset);
      for (std::size_t hint = 0; hint <= lines + 2; ++hint) {
        std::size_t line = hint;
        const auto found = index.point(offset, line);
        ASSERT_EQ(found.has_value(), expected.has_value()) << offset << " from " << hint;
        if (!expected) continue;
        EXPECT_EQ(found->line, expected->line) << offset << " from " << hint;
        EXPECT_EQ(found->column, expected->column) << offset << " from " << hint;
        EXPECT_EQ(line, expected->line);
      }
    }
  }
  EXPECT_EQ(LocationIndex("ab\n\ncde\nf\n").entries(), (std::vector<std::uint32_t>{3, 4, 8, 10, 11}));
}

TEST(LocationIndex, EmptySourceHasOnlyOffsetZero) {
  LocationIndex index("");
  EXPECT_EQ(index.entries(), (std::vector<std::uint32_t>{1}));
  ASSERT_TRUE(index.point(0));
  EXPECT_EQ(index.point(0)->line, 1u);
  EXPECT_FALSE(index.point(1));
}

TEST(LocationIndex, SourceTooLargeForItsOffsetsHasNoPoints) {
  // Offsets are 32 bits: such a source is not read (a mapping that is never
  // touched stands in for it) and no offset of it gets a point.
  const std::size_t size = std::size_t{UINT32_MAX};
  void* page = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (page == MAP_FAILED) GTEST_SKIP() << "no room to map the source";
  for (LineEndings endings : {LineEndings::Page, LineEndings::Ecmascript}) {
    LocationIndex index(std::string_view(static_cast<const char*>(page), size), endings);
    EXPECT_EQ(index.entries(), (std::vector<std::uint32_t>{0}));
    for (std::size_t offset : {std::size_t{0}, std::size_t{1} << 31, size - 1}) EXPECT_FALSE(index.point(offset));
    std::size_t hint = 1;
    EXPECT_FALSE(index.point(0, hint));
  }
  munmap(page, size);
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
