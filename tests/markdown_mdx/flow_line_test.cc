/*
 * Checks the decision whether a line that holds JSX tags or expressions is flow content or belongs
 * to a paragraph. `classify_rest_of_line` starts just past a construct already scanned,
 * `classify_line` at the first one, and `rest_is_flow` sees a single line. Flow results carry the
 * constructs found on the way; Text and Error results carry none.
 */
#include "markdown/mdx/flow_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace tavelle::markdown::mdx {
namespace {

using testing::lines_of;

// `items` leaves out the construct before `after`. A tag may run over a line ending, and the line
// judged is then the one where it closes: in the fifth case 11 bytes of first line plus 12 of the
// second give 23. The end lies after trailing white space but before the line ending, `\r\n`
// included.
TEST(ClassifyRestOfLine, FlowOnlyWithTagsExpressionsAndWhiteSpace) {
  struct Case {
    std::string page;
    std::size_t after;  // just past the first tag or expression
    FlowLine::Outcome outcome;
    std::size_t items;
    std::size_t end;  // Flow: page offset where the line ends
  };
  using O = FlowLine::Outcome;
  const Case cases[] = {
      {"<Foo />\n", 7, O::Flow, 0, 7},
      {"<Foo />  \t\n", 7, O::Flow, 0, 10},
      {"<Foo />", 7, O::Flow, 0, 7},
      {"<A /><B />\n", 5, O::Flow, 1, 10},
      {"<A> {b} <C\n  d=\"e\" />  \nnext\n", 3, O::Flow, 2, 23},
      {"{a}{b}\r\n", 3, O::Flow, 1, 6},
      {"<Foo /> and more text\n", 7, O::Text, 0, 0},
      {"<Foo>text</Foo>\n", 5, O::Text, 0, 0},
      {"<A /> <B /> c\n", 5, O::Text, 0, 0},
      {"<A /> < b\n", 5, O::Text, 0, 0},  // `<` before white space is text
      {"<A /> <1\n", 5, O::Error, 0, 0},
      {"<A /> {b\n", 5, O::Error, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<Chunk> chunks = lines_of(c.page);
    FlowLine line = classify_rest_of_line(chunks, {0, c.after});
    ASSERT_EQ(line.outcome, c.outcome) << c.page;
    EXPECT_EQ(line.items.size(), c.items) << c.page;
    // The zero `end` in the Text and Error rows is a filler and is not compared.
    if (c.outcome == O::Flow) {
      EXPECT_EQ(page_offset(chunks, line.end), c.end) << c.page;
    }
  }
}

// An item holds the finished scan result with its start and end, so `<C d />` can be used from
// index 8 to 15 as it is.
TEST(ClassifyRestOfLine, ItemsNeedNoSecondScan) {
  std::string page = "<A> {b} <C d />\n";
  std::vector<Chunk> chunks = lines_of(page);
  FlowLine line = classify_rest_of_line(chunks, {0, 3});
  ASSERT_EQ(line.outcome, FlowLine::Outcome::Flow);
  ASSERT_EQ(line.items.size(), 2u);
  EXPECT_EQ(line.items[0].kind, FlowItem::Kind::Expression);
  EXPECT_EQ(line.items[0].expression.value, "b");
  EXPECT_EQ(line.items[0].start, (Location{0, 4}));
  EXPECT_EQ(line.items[1].kind, FlowItem::Kind::Tag);
  EXPECT_EQ(line.items[1].tag.name, "C");
  EXPECT_EQ(line.items[1].end, (Location{0, 15}));
}

// `<A /><B />` gives two items here, against one when scanning starts after `<A />`. An empty or
// blank line is Text, since no construct was found.
TEST(ClassifyLine, TheFirstConstructCountsToo) {
  struct Case {
    std::string page;
    FlowLine::Outcome outcome;
    std::size_t items;
  };
  using O = FlowLine::Outcome;
  const Case cases[] = {
      {"<A /><B />\n", O::Flow, 2},
      {"{a} <B>\n", O::Flow, 2},
      {"<Foo>text</Foo>\n", O::Text, 0},
      {"< b\n", O::Text, 0},
      {"text\n", O::Text, 0},
      {"\n", O::Text, 0},
      {"", O::Text, 0},
      {"<1\n", O::Error, 0},
  };
  for (const Case& c : cases) {
    std::vector<Chunk> chunks = lines_of(c.page);
    FlowLine line = classify_line(chunks, {0, 0});
    EXPECT_EQ(line.outcome, c.outcome) << c.page;
    EXPECT_EQ(line.items.size(), c.items) << c.page;
  }
}

TEST(RestIsFlow, OneLine) {
  // Nothing left on the line counts as flow, as the construct before it has already been seen.
  EXPECT_TRUE(rest_is_flow(""));
  EXPECT_TRUE(rest_is_flow("  \n"));
  EXPECT_TRUE(rest_is_flow(" <B /> {c}\n"));
  EXPECT_FALSE(rest_is_flow(" text\n"));
  EXPECT_FALSE(rest_is_flow(" <B\n"));  // does not end on this line
}

}  // namespace
}  // namespace tavelle::markdown::mdx
