// Pages made of the characters that matter to the scanners, in random order:
// every scan ends with a result that lies inside the text it was given, and
// every value maps back onto the page.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "markdown/mdx/expression.h"
#include "markdown/mdx/flow_line.h"
#include "markdown/mdx/jsx_tag.h"
#include "test_support.h"

namespace tavelle::markdown::mdx {
namespace {

using testing::expect_map_lands;
using testing::lines_of;

// Appends whole pieces until the page holds at least `length` bytes, so it can run over: the
// longest piece has five bytes, which allows four extra. The lone \xff makes some pages invalid
// UTF-8.
std::string random_page(std::mt19937& random, std::size_t length) {
  static const std::vector<std::string> pieces = {
      "<", ">", "/", "{", "}", "\"", "'", "=", ":", ".", "-", " ", "\t", "\n", "\r\n", "\r", "a", "B", "$",
      "_", "1", "&amp;", "&#x", ";", "!", "@", "\u00e9", "\u00a0", "\xff", "> ", "  ", "\\"};
  // Both bounds are inclusive, hence the minus one.
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::string page;
  while (page.size() < length) page += pieces[pick(random)];
  return page;
}

TEST(Robustness, RandomPagesGiveBoundedResults) {
  // The fixed seed repeats the same pages on each run of a build, so a failure can be reproduced.
  std::mt19937 random(20261220);
  for (int round = 0; round < 3000; ++round) {
    std::string page = random_page(random, 4 + round % 60);
    // Every third round strips `> ` from the lines, which leaves gaps between chunks, so an index
    // into a chunk's text no longer equals a page offset.
    std::string prefix = round % 3 == 0 ? "> " : "";
    std::vector<Chunk> chunks = lines_of(page, prefix);
    std::size_t end_of_input = page.size();
    for (std::size_t c = 0; c < chunks.size(); ++c) {
      for (std::size_t i = 0; i < chunks[c].text.size(); ++i) {
        char at = chunks[c].text[i];
        std::size_t start = chunks[c].offset + i;
        if (at == '<') {
          TagScan scan = scan_jsx_tag(chunks, {c, i});
          if (scan.outcome == TagScan::Outcome::Tag) {
            // The end is one past the closing `>`, so it may equal the page size.
            EXPECT_GT(scan.tag.end, start) << page;
            EXPECT_LE(scan.tag.end, end_of_input) << page;
            EXPECT_EQ(page[scan.tag.end - 1], '>') << page;
            for (const TagAttribute& a : scan.tag.attributes) {
              EXPECT_LE(start, a.start);
              EXPECT_LE(a.end, scan.tag.end);
              if (!a.offset_map.empty()) expect_map_lands(a.value, a.offset_map, page);
            }
            FlowLine line = classify_rest_of_line(chunks, scan.end);
            if (line.outcome == FlowLine::Outcome::Error) {
              EXPECT_LE(line.error.offset, end_of_input);
            }
          } else if (scan.outcome == TagScan::Outcome::Error) {
            // An error lies beyond the `<` itself, and may sit at the very end when the input runs
            // out.
            EXPECT_GT(scan.error.offset, start) << page;
            EXPECT_LE(scan.error.offset, end_of_input) << page;
            EXPECT_FALSE(scan.error.message.empty());
          }
        } else if (at == '{') {
          ExpressionScan scan = scan_expression(chunks, {c, i});
          if (scan.outcome == ExpressionScan::Outcome::Expression) {
            EXPECT_EQ(page[scan.expression.end - 1], '}') << page;
            expect_map_lands(scan.expression.value, scan.expression.offset_map, page);
          } else {
            // An expression without its closing brace is reported at the end of the last chunk:
            // `a{b` fails at 3.
            EXPECT_EQ(scan.error.offset, chunks.back().offset + chunks.back().text.size()) << page;
          }
        }
      }
    }
    // Stops at the first bad page; this also sees failures inside expect_map_lands, whose ASSERTs
    // only leave that helper.
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace tavelle::markdown::mdx
