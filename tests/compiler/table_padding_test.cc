/*
 * Counts table cells in the converted tree to check how short rows are padded. Markdown is parsed,
 * converted to hast and walked for td and th elements. One test wants full padding, the other a
 * bound on it.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "compiler/compile.h"
#include "compiler/mdast_util_to_hast.h"
#include "markdown/parser.h"

namespace tavelle {
namespace {

// Keeps its own stack instead of recursing, so nesting depth costs heap, not call stack. Visiting
// order doesn't affect the count.
std::size_t count_cells(const hast::Node& node) {
  std::size_t count = 0;
  std::vector<const hast::Node*> stack{&node};
  while (!stack.empty()) {
    const hast::Node* n = stack.back();
    stack.pop_back();
    if (n->kind == hast::Kind::Element && (n->tag_name == "td" || n->tag_name == "th")) ++count;
    for (const hast::Node* c : n->children) stack.push_back(c);
  }
  return count;
}

hast::Tree convert(const std::string& source) {
  auto parsed = markdown::parse(source, parse_options(false));
  return mdast_util_to_hast(std::get<mdast::Document>(parsed).root);
}

TEST(TablePadding, ShortRowsArePaddedToTheColumnCount) {
  // Header and two body rows of three columns make 9; the body rows gain two cells and one.
  hast::Tree tree = convert("| a | b | c |\n| - | - | - |\n| 1 |\n| 1 | 2 |\n");
  EXPECT_EQ(count_cells(*tree.root), 9u);
}

TEST(TablePadding, AWideHeaderOverManyShortRowsStaysProportionalToTheInput) {
  // 3,000 columns over 3,000 one-cell rows would pad to nine million cells.
  const std::size_t columns = 3000, rows = 3000;
  std::string source;
  for (std::size_t i = 0; i < columns; ++i) source += "|a";
  source += "|\n";
  for (std::size_t i = 0; i < columns; ++i) source += "|-";
  source += "|\n";
  for (std::size_t i = 0; i < rows; ++i) source += "x\n";
  std::size_t cells = count_cells(*convert(source).root);
  // 6,000 cells exist before padding, so at most 100,000 may be added.
  EXPECT_GE(cells, columns + rows);
  EXPECT_LE(cells, columns + rows + 100000);
}

}  // namespace
}  // namespace tavelle
