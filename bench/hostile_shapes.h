/*
 * Generates Markdown and MDX pages of a chosen size, each from one repeated pattern. The table in
 * hostile_shapes pairs a name and a mode with a function from a unit count to text, mostly put
 * together from the small string helpers. hostile_page turns a wanted byte size into such a count
 * by first building a trial page and measuring it. A benchmark walks the table, asks for the same
 * shape at several sizes and compares the times, so the length of a shape's text has to grow
 * roughly in proportion to its count.
 */
#pragma once

// Hostile page shapes, shared by the benchmarks that check that each stage
// stays linear on them: delimiter runs, deep nesting, many headings, links,
// ESM blocks, frontmatter shapes, and the shapes fuzzing has found. Add a
// new shape here and both the parser (markdown_bench) and the whole compile
// (hostile_bench) measure it.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelle::bench {

// Units are joined with nothing between them, so delimiters at their edges fuse: two units of
// "*a**" give "*a***a**", with a run of three stars in the middle. The exact length is reserved
// first, so appending does not reallocate. A count of 0 gives an empty string.
inline std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (std::size_t i = 0; i < count; ++i) out.append(unit);
  return out;
}

// `make(count)` is a page of `count` units of the shape.
struct Shape {
  // Serves as the row label and as what hostile_bench matches for --only. With --exact the whole
  // name must match, so a name used twice would select both shapes.
  const char* name;
  // Tells the benchmark which mode to use: hostile_bench picks the .mdx or .md path by it, and
  // markdown_bench the parse options.
  bool mdx;
  // hostile_page calls this twice, once to measure and once for the real page, so the text must
  // depend on the count alone.
  std::function<std::string(std::size_t)> make;
};

// Puts a running number from 0 into each unit to make the units distinct: numbered("k", ": v\n",
// 2) gives "k0: v\nk1: v\n". Two calls with the same count pair up, which is how the reference and
// footnote shapes get a use for each definition. Units grow longer as the numbers gain digits.
inline std::string numbered(std::string_view before, std::string_view after, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out.append(before).append(std::to_string(i)).append(after);
  return out;
}

// Writes a header row, a delimiter row and then the body rows. table(2, 1) gives "| a | a |",
// "|---|---|" and "| b | b |", each ending in a line break. The first two rows need the same
// number of cells, or GFM does not read them as a table.
inline std::string table(std::size_t columns, std::size_t rows) {
  std::string out = std::string("|") + repeat(" a |", columns) + "\n|" + repeat("---|", columns) + "\n";
  const std::string row = std::string("|") + repeat(" b |", columns) + "\n";
  for (std::size_t r = 0; r < rows; ++r) out += row;
  return out;
}

// The table is built on the first call and lives until the program ends, so callers may keep
// references to its shapes. Its order is the order of the benchmarks' rows.
inline const std::vector<Shape>& hostile_shapes() {
  // Where two parts could multiply, the count is divided between them or one part is fixed. "blank
  // lines in deep lists" at 1000 has 250 markers and 500 blank lines, about 1000 bytes, yet 125000
  // pairs of line and open list. "lazy lines in deep quotes" keeps 1000 quote levels and grows
  // only the lines.
  static const std::vector<Shape> all = {
      // Inline runs and delimiters.
      {"*a** run", false, [](std::size_t n) { return repeat("*a**", n); }},
      {"* and _ nesting", false, [](std::size_t n) { return repeat("*a _", n) + "x" + repeat("_ a*", n); }},
      {"* and - nesting", false, [](std::size_t n) { return repeat("*a -", n) + "x" + repeat("- a*", n); }},
      {"emphasis nesting", false, [](std::size_t n) { return repeat("*a ", n) + repeat(" a*", n); }},
      {"_ and * alternating", false, [](std::size_t n) { return repeat("_a*", n) + repeat("*a_", n); }},
      {"<letters", false, [](std::size_t n) { return repeat("<abc", n); }},
      {"&#x unclosed", false, [](std::size_t n) { return repeat("&#x1", n); }},
      {"[a](< unclosed", false, [](std::size_t n) { return repeat("[a](<b", n); }},
      {"[a](b \" unclosed", false, [](std::size_t n) { return repeat("[a](b \"", n); }},
      {"* and ~~ nesting", false, [](std::size_t n) { return repeat("*a ~~", n) + "x" + repeat("~~ a*", n); }},
      {"~ run", false, [](std::size_t n) { return repeat("~", n); }},
      {"~~a~ mixed", false, [](std::size_t n) { return repeat("~~a~", n); }},
      {"` run", false, [](std::size_t n) { return repeat("`", n); }},
      {"`a`` mixed", false, [](std::size_t n) { return repeat("`a``", n); }},
      {"[ run", false, [](std::size_t n) { return repeat("[", n); }},
      {"nested brackets", false, [](std::size_t n) { return repeat("[", n) + repeat("]", n); }},
      {"nested links", false, [](std::size_t n) { return repeat("[", n) + "a" + repeat("](b)", n); }},
      {"nested images", false, [](std::size_t n) { return repeat("![a", n) + repeat("](b)", n); }},
      {"[a]( unclosed", false, [](std::size_t n) { return repeat("[a](b", n); }},
      {"& run", false, [](std::size_t n) { return repeat("&", n); }},
      {"entities", false, [](std::size_t n) { return repeat("&amp;&#123;&#x1F600;&nbsp;", n); }},
      {"<!-- unclosed", false, [](std::size_t n) { return repeat("<!-- a", n); }},
      {"<a b=' unclosed", false, [](std::size_t n) { return repeat("<a b='", n); }},
      {"inline HTML on the lines of a paragraph", false, [](std::size_t n) { return repeat("x <b>y</b>\n", n); }},
      {"almost autolinks", false, [](std::size_t n) { return repeat("www.a_b.c_ http://a. a@b ", n); }},
      // literal starts that fail, many in one run of text without spaces:
      // each must not read the rest of the run again
      {"autolink starts in one run", false, [](std::size_t n) { return repeat("_www.a_https://a_.b_)", n); }},
      {"autolink starts after [", false, [](std::size_t n) { return repeat("[", 1) + repeat("www.a_", n); }},
      {"autolink path of )", false, [](std::size_t n) { return repeat("www.a.b", 1) + repeat(")", n); }},
      // Blocks and containers.
      {"> nesting", false, [](std::size_t n) { return repeat(">", n) + "a\n"; }},
      {"- nesting", false, [](std::size_t n) { return repeat("- ", n) + "a\n"; }},
      // lines that every one of many open containers continues for free
      {"blank lines in deep lists", false, [](std::size_t n) { return repeat("- ", n / 4) + "a\n" + repeat("\n", n / 2); }},
      {"lines in nested footnotes", false, [](std::size_t n) { return repeat("[^a]: ", n / 12) + "a\n" + repeat("    b\n\n", n / 14); }},
      {"lazy lines in deep quotes", false, [](std::size_t n) { return repeat(">", 1000) + " a\n" + repeat("b\n", n); }},
      {"list lines, each deeper", false, [](std::size_t n) {
         std::string s;
         // The indent runs from 0 to 198 spaces and starts again at every 100th line, so a line
         // averages 103 bytes. Without the remainder the page would grow with the square of the
         // count, and hostile_page's estimate from a trial page would be far off.
         for (std::size_t line = 0; line < n; ++line) s += std::string(2 * (line % 100), ' ') + "- a\n";
         return s;
       }},
      {"table: many columns", false, [](std::size_t n) { return table(n, 3); }},
      {"table: many rows", false, [](std::size_t n) { return table(3, n); }},
      {"reference definitions", false,
       [](std::size_t n) { return numbered("[r", "]: /u\n", n) + numbered("[r", "] ", n); }},
      {"footnotes", false, [](std::size_t n) { return numbered("[^f", "]: note\n", n) + numbered("[^f", "] ", n); }},
      // Whole-compile passes: ids, table of contents, links, languages.
      {"same heading", false, [](std::size_t n) { return repeat("# a\n", n); }},
      {"headings that look numbered", false, [](std::size_t n) { return repeat("# a\n# a-1\n", n); }},
      {"same custom id", false, [](std::size_t n) { return repeat("## b {#x}\n", n); }},
      {"links", false, [](std::size_t n) { return numbered("[l](./p", ".md#h) ", n); }},
      {"links up past the root", false, [](std::size_t n) { return repeat("[l](../../a.md) ", n); }},
      {"code blocks", false, [](std::size_t n) { return numbered("```l", "\nx\n```\n", n); }},
      {"containers", false, [](std::size_t n) { return repeat("::: tip\nx\n:::\n", n); }},
      {"nested containers", false, [](std::size_t n) { return repeat("::: tip\n", n) + repeat(":::\n", n); }},
      // Frontmatter.
      {"frontmatter: '' escapes", false, [](std::size_t n) { return std::string("---\na: '") + repeat("''", n) + "'\n---\n"; }},
      {"frontmatter: escapes and joined lines", false,
       [](std::size_t n) { return std::string("---\na: \"") + repeat("\\\\\\\n  \\x41", n) + "\"\n---\n"; }},
      {"frontmatter: explicit keys", false,
       [](std::size_t n) { return std::string("---\n") + numbered("? k", "\n: v\n", n) + "---\n"; }},
      {"frontmatter: many keys", false, [](std::size_t n) { return std::string("---\n") + numbered("k", ": v\n", n) + "---\n"; }},
      {"frontmatter: aliases", false,
       [](std::size_t n) { return std::string("---\nb: &b [1, 2]\nc: [") + repeat("*b, ", n) + "*b]\n---\n"; }},
      // MDX.
      {"mdx: nested flow tags", true, [](std::size_t n) { return repeat("<a>\n", n) + repeat("</a>\n", n); }},
      {"mdx: flow tags left open", true, [](std::size_t n) { return repeat("<a>\n", n); }},
      {"mdx: flow tags on one line", true, [](std::size_t n) { return repeat("<A>", n) + repeat("</A>", n); }},
      {"mdx: nested text tags", true, [](std::size_t n) { return std::string("x ") + repeat("<a>", n) + repeat("</a>", n); }},
      {"mdx: components", true, [](std::size_t n) { return numbered("<C", " x={1} />\n", n); }},
      {"mdx: attributes", true, [](std::size_t n) { return std::string("<a ") + numbered("b", "=\"c\" ", n) + "/>\n"; }},
      {"mdx: expressions", true, [](std::size_t n) { return repeat("{a + b} ", n); }},
      {"mdx: expressions on the lines of a paragraph", true, [](std::size_t n) { return repeat("x {a}\n", n); }},
      {"mdx: { run", true, [](std::size_t n) { return std::string("x ") + repeat("{", n); }},
      {"mdx: { lines", true, [](std::size_t n) { return repeat("{\n", n); }},
      {"mdx: braces over lines", true, [](std::size_t n) { return repeat("{\n", n) + repeat("} x\n", n); }},
      {"mdx: ( nesting in an expression", true,
       [](std::size_t n) { return std::string("{") + repeat("(", n) + "1" + repeat(")", n) + "}\n"; }},
      {"mdx: [ nesting in an expression", true, [](std::size_t n) { return std::string("{") + repeat("[", n) + "}\n"; }},
      {"mdx: ( nesting in ESM", true,
       [](std::size_t n) { return std::string("export const a = ") + repeat("(", n) + "1" + repeat(")", n) + "\n"; }},
      {"mdx: quoted tags over lines", true,
       [](std::size_t n) { return repeat("> <a b={\n", n) + repeat("> }/> x\n", n); }},
      {"mdx: < run", true, [](std::size_t n) { return std::string("x ") + repeat("<", n); }},
      {"mdx: unclosed attribute strings", true, [](std::size_t n) { return repeat("<a b='\n", n); }},
      {"mdx: ESM lines", true, [](std::size_t n) { return numbered("import a", " from 'b'\n", n); }},
      {"mdx: ESM blocks", true, [](std::size_t n) { return numbered("export const a", " = 1\n\n", n); }},
      {"mdx: the same export in every block", true, [](std::size_t n) { return repeat("export const a = 1\n\n", n); }},
      {"mdx: exports of undeclared names", true, [](std::size_t n) { return numbered("export {b", "}\n\n", n); }},
      {"mdx: ESM left open over blank lines", true,
       [](std::size_t n) { return std::string("export const a = [\n\n") + numbered("", ",\n\n", n); }},
  };
  return all;
}

// A page of `shape` of about `bytes` bytes: units counted from a probe.
inline std::string hostile_page(const Shape& shape, std::size_t bytes) {
  // The trial count has to be large enough for shapes that divide it: at 1000, n / 12 is still 83,
  // while a trial of one unit would measure only the fixed text.
  constexpr std::size_t kProbe = 1000;
  // At least 1, so that a shape giving an empty page does not cause a division by zero below.
  std::size_t probe = std::max<std::size_t>(shape.make(kProbe).size(), 1);
  // A 4-byte unit gives a 4000-byte trial page, so 100000 bytes need 100000 * 1000 / 4000 = 25000
  // units. Multiplying first keeps the fraction that dividing first would drop. The size is
  // approximate: the numbered "links" shape gets 5920 units and comes to 105450 bytes because
  // later numbers have more digits, while fixed text that weighs heavily in the trial makes a page
  // smaller than asked. The count never falls below 1.
  return shape.make(std::max<std::size_t>(1, bytes * kProbe / probe));
}

}  // namespace tavelle::bench
