/*
 * Checks the scan of a braced expression, from its `{` to the `}` that brings the brace depth back
 * to zero. Most tests cut a page into chunks with `lines_of`, which can also strip a container
 * prefix or hide the end of the text, and hand them to `scan_expression`; one feeds an
 * `ExpressionScanner` chunk by chunk. A result carries the value without its outer braces, page
 * offsets, and a map from value offsets back to the page. That map matters because prefixes and
 * some indentation are dropped from the value.
 */
#include "markdown/mdx/expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace tavelle::markdown::mdx {
namespace {

using testing::expect_map_lands;
using testing::lines_of;

// In `{"}"}` the quoted brace closes the expression, so the value is a lone `"` and the end is 3.
// The template case comes out whole just because its inner braces balance. Indentation is cut per
// line by at most two columns: four spaces leave two, and a single space leaves none.
TEST(ScanExpression, MatchesBracesOnly) {
  struct Case {
    std::string page;
    std::size_t start;
    std::string value;
    std::size_t end;
  };
  const Case cases[] = {
      {"{1 + 1}\n", 0, "1 + 1", 7},
      {"a {b} c", 2, "b", 5},
      {"{}\n", 0, "", 2},
      {"{ }\n", 0, " ", 3},
      {"{a {b} c}\n", 0, "a {b} c", 9},
      {"{{a: 1}}\n", 0, "{a: 1}", 8},
      {"{(() => { return 1 })()}\n", 0, "(() => { return 1 })()", 24},
      // Strings, comments and templates are not understood.
      {"{\"}\"}\n", 0, "\"", 3},
      {"{/* } */}\n", 0, "/* ", 5},
      {"{`${a}`}", 0, "`${a}`", 8},
      {"{// note\n}\n", 0, "// note\n", 10},
      // Up to two columns of indentation of later lines are not part of it.
      {"{\n  a +\n  b\n}\n", 0, "\na +\nb\n", 13},
      {"{\n    deep\n   three\n one\n}", 0, "\n  deep\n three\none\n", 26},
      {"{a\n\n\nb}", 0, "a\n\n\nb", 7},
      {"{a\r\n  b\rc}", 0, "a\r\nb\rc", 10},
  };
  for (const Case& c : cases) {
    std::vector<Chunk> chunks = lines_of(c.page);
    // The first chunk begins at page offset 0 here, so the page offset of `{` is also its index in
    // that chunk.
    Location start{0, c.start};
    ExpressionScan scan = scan_expression(chunks, start);
    ASSERT_EQ(scan.outcome, ExpressionScan::Outcome::Expression) << c.page;
    EXPECT_EQ(scan.expression.value, c.value) << c.page;
    EXPECT_EQ(scan.expression.start, c.start) << c.page;
    EXPECT_EQ(scan.expression.end, c.end) << c.page;
    // `scan.end` is a chunk and an index, `expression.end` a page offset; both must name the place
    // just past the closing brace.
    EXPECT_EQ(page_offset(chunks, scan.end), c.end) << c.page;
    expect_map_lands(scan.expression.value, scan.expression.offset_map, c.page);
    // Even `{}` with its empty value needs a first pair, pointing just past the `{`; `front()`
    // relies on it.
    EXPECT_EQ(scan.expression.offset_map.front().page_offset, c.start + 1) << c.page;
  }
}

TEST(ScanExpression, UnclosedIsAnErrorAtTheEndOfTheVisibleText) {
  const std::string message =
      "Unexpected end of file in expression, expected a corresponding closing brace for `{`";
  struct Case {
    std::string page;
    std::size_t start;
    std::size_t visible_end;
    std::size_t offset;
  };
  const Case cases[] = {
      {"a {b\n", 2, 4, 4},       // in a paragraph: its text ends before the line ending
      {"{\n\na\n", 0, 5, 5},     // in flow: all lines to the end of the page
      {"{{{{}}}\n", 0, 8, 8},
      {"{", 0, 1, 1},
  };
  for (const Case& c : cases) {
    // `visible_end` cuts the text the scan gets. For `a {b\n` the cut at 4 hides the line ending,
    // so the error is at 4 and not at 5.
    std::vector<Chunk> chunks = lines_of(c.page, "", 0, c.visible_end);
    ExpressionScan scan = scan_expression(chunks, {0, c.start});
    ASSERT_EQ(scan.outcome, ExpressionScan::Outcome::Error) << c.page;
    EXPECT_EQ(scan.error.message, message);
    EXPECT_EQ(scan.error.offset, c.offset) << c.page;
  }
}

TEST(ScanExpression, FixtureRejections) {
  struct Case {
    std::string name;
    std::size_t start, visible_end;
  };
  const Case cases[] = {{"expr-unclosed.mdx", 2, 4}, {"expr-unclosed-flow.mdx", 0, 5}};
  for (const Case& c : cases) {
    std::optional<testing::FixtureCase> fixture = testing::read_fixture_case("site.jsonl", c.name);
    ASSERT_TRUE(fixture.has_value() && fixture->error_offset.has_value()) << c.name;
    std::vector<Chunk> chunks = lines_of(fixture->source, "", 0, c.visible_end);
    ExpressionScan scan = scan_expression(chunks, {0, c.start});
    ASSERT_EQ(scan.outcome, ExpressionScan::Outcome::Error) << c.name;
    EXPECT_EQ(scan.error.offset, *fixture->error_offset) << c.name;
    // The whole message is compared here, including the part after ", expected".
    EXPECT_EQ(scan.error.message, fixture->error_message) << c.name;
  }
}

// The prefix goes first, then up to two columns of indentation: `      a` in the list item loses
// two spaces to each and keeps two. A line holding a bare `>`, shorter than the prefix `> `, still
// gives an empty line in the value.
TEST(ScanExpression, OffsetMapSkipsContainerPrefixes) {
  struct Case {
    std::string page;
    std::string prefix;
    std::string value;
  };
  const Case cases[] = {
      {"> {a +\n> b}\n", "> ", "a +\nb"},
      {"> {\n>   a\n>\n> }\n", "> ", "\na\n\n"},
      {"> > {x\n> > y}\n", "> > ", "x\ny"},
      {"- {\n      a\n  }\n", "  ", "\n  a\n"},
      {"{a {\n  b\n} c\n  }\n", "", "a {\nb\n} c\n"},
  };
  for (const Case& c : cases) {
    std::vector<Chunk> chunks = lines_of(c.page, c.prefix);
    // The list item's first line has `- ` where later lines have the two-space prefix, so the `{`
    // is searched for instead of assumed at index 0.
    ExpressionScan scan = scan_expression(chunks, {0, chunks[0].text.find('{')});
    ASSERT_EQ(scan.outcome, ExpressionScan::Outcome::Expression) << c.page;
    EXPECT_EQ(scan.expression.value, c.value) << c.page;
    expect_map_lands(scan.expression.value, scan.expression.offset_map, c.page);
  }
  // One pair per piece that does not continue the previous one.
  std::string page = "> {a\n> b}\n";
  std::vector<Chunk> chunks = lines_of(page, "> ");
  ExpressionScan scan = scan_expression(chunks, {0, 0});
  // The value is `a`, a line ending and `b`. Offsets 0 and 1 run on from page offset 3, but `b` at
  // value offset 2 sits at 7, past the second `> `, so a new pair starts there.
  OffsetMap expected = {{0, 3}, {2, 7}};
  // Must be fatal, as the loop below indexes the map by the expected size.
  ASSERT_EQ(scan.expression.offset_map.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(scan.expression.offset_map[i].value_offset, expected[i].value_offset);
    EXPECT_EQ(scan.expression.offset_map[i].page_offset, expected[i].page_offset);
  }
}

TEST(ExpressionScanner, ReportsWhereInTheLastChunkItEnded) {
  std::string page = "{a\nb} rest\n";
  std::vector<Chunk> chunks = lines_of(page);
  ExpressionScanner scanner;
  EXPECT_EQ(scanner.feed(chunks[0], 0), Step::NeedMore);
  ASSERT_EQ(scanner.feed(chunks[1]), Step::Done);
  // The index counts within the chunk fed last, just past its `}`, so a caller can go on with `
  // rest` from there.
  EXPECT_EQ(scanner.end_index(), 2u);
  EXPECT_EQ(scanner.expression().value, "a\nb");
  // Once done, further input is refused without change.
  EXPECT_EQ(scanner.feed(chunks[1]), Step::Done);
}

TEST(ScanExpression, DeepNestingIsACounter) {
  // Far deeper than any stack would allow for recursion.
  std::string page(1'000'000, '{');
  page += std::string(1'000'000, '}');
  std::vector<Chunk> chunks = lines_of(page);
  ExpressionScan scan = scan_expression(chunks, {0, 0});
  ASSERT_EQ(scan.outcome, ExpressionScan::Outcome::Expression);
  // The depth climbs to a million and reaches zero again on the last character, so just the
  // outermost pair is missing from the value.
  EXPECT_EQ(scan.expression.value.size(), page.size() - 2);
}

}  // namespace
}  // namespace tavelle::markdown::mdx
