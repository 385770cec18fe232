// Hostile pages through the whole compile: each shape at about n and 10n
// bytes. Linear means the 10n page takes at most 12 times as long as the n
// page; each shape should also compile at 1 MB/s or more.
//
//   hostile_bench [--bytes N] [--only SUBSTRING]
//
// N is the size of the small page (default 100000). The exit status is 1 when
// a shape is superlinear or slower than 1 MB/s.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compiler/compile.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (std::size_t i = 0; i < count; ++i) out.append(unit);
  return out;
}

// `make(count)` is a page of `count` units of the shape.
struct Shape {
  const char* name;
  bool mdx;
  std::function<std::string(std::size_t)> make;
};

std::string numbered(std::string_view before, std::string_view after, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out.append(before).append(std::to_string(i)).append(after);
  return out;
}

std::string table(std::size_t columns, std::size_t rows) {
  std::string out = std::string("|") + repeat(" a |", columns) + "\n|" + repeat("---|", columns) + "\n";
  const std::string row = std::string("|") + repeat(" b |", columns) + "\n";
  for (std::size_t r = 0; r < rows; ++r) out += row;
  return out;
}

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      // Inline runs and delimiters.
      {"*a** run", false, [](std::size_t n) { return repeat("*a**", n); }},
      {"*a _ … _ a* emphasis", false, [](std::size_t n) { return repeat("*a _", n) + "x" + repeat("_ a*", n); }},
      {"*a - … - a* emphasis", false, [](std::size_t n) { return repeat("*a -", n) + "x" + repeat("- a*", n); }},
      {"emphasis nesting", false, [](std::size_t n) { return repeat("*a ", n) + repeat(" a*", n); }},
      {"_ and * alternating", false, [](std::size_t n) { return repeat("_a*", n) + repeat("*a_", n); }},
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
      {"almost autolinks", false, [](std::size_t n) { return repeat("www.a_b.c_ http://a. a@b ", n); }},
      // Blocks and containers.
      {"> nesting", false, [](std::size_t n) { return repeat(">", n) + "a\n"; }},
      {"- nesting", false, [](std::size_t n) { return repeat("- ", n) + "a\n"; }},
      {"lazy lines in deep quotes", false, [](std::size_t n) { return repeat(">", 1000) + " a\n" + repeat("b\n", n); }},
      {"list lines, each deeper", false, [](std::size_t n) {
         std::string s;
         for (std::size_t depth = 0; depth < n; ++depth) s += std::string(depth % 2000, ' ') + "- a\n";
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
      {"frontmatter: many keys", false, [](std::size_t n) { return std::string("---\n") + numbered("k", ": v\n", n) + "---\n"; }},
      {"frontmatter: aliases", false,
       [](std::size_t n) { return std::string("---\nb: &b [1, 2]\nc: [") + repeat("*b, ", n) + "*b]\n---\n"; }},
      // MDX.
      {"mdx: nested flow tags", true, [](std::size_t n) { return repeat("<a>\n", n) + repeat("</a>\n", n); }},
      {"mdx: flow tags on one line", true, [](std::size_t n) { return repeat("<A>", n) + repeat("</A>", n); }},
      {"mdx: nested text tags", true, [](std::size_t n) { return std::string("x ") + repeat("<a>", n) + repeat("</a>", n); }},
      {"mdx: components", true, [](std::size_t n) { return numbered("<C", " x={1} />\n", n); }},
      {"mdx: attributes", true, [](std::size_t n) { return std::string("<a ") + numbered("b", "=\"c\" ", n) + "/>\n"; }},
      {"mdx: expressions", true, [](std::size_t n) { return repeat("{a + b} ", n); }},
      {"mdx: { run", true, [](std::size_t n) { return std::string("x ") + repeat("{", n); }},
      {"mdx: { lines", true, [](std::size_t n) { return repeat("{\n", n); }},
      {"mdx: braces over lines", true, [](std::size_t n) { return repeat("{\n", n) + repeat("} x\n", n); }},
      {"mdx: ( nesting in an expression", true,
       [](std::size_t n) { return std::string("{") + repeat("(", n) + "1" + repeat(")", n) + "}\n"; }},
      {"mdx: [ nesting in an expression", true, [](std::size_t n) { return std::string("{") + repeat("[", n) + "}\n"; }},
      {"mdx: ( nesting in ESM", true,
       [](std::size_t n) { return std::string("export const a = ") + repeat("(", n) + "1" + repeat(")", n) + "\n"; }},
      {"mdx: < run", true, [](std::size_t n) { return std::string("x ") + repeat("<", n); }},
      {"mdx: unclosed attribute strings", true, [](std::size_t n) { return repeat("<a b='\n", n); }},
      {"mdx: ESM lines", true, [](std::size_t n) { return numbered("import a", " from 'b'\n", n); }},
      {"mdx: ESM blocks", true, [](std::size_t n) { return numbered("export const a", " = 1\n\n", n); }},
      {"mdx: the same export in every block", true, [](std::size_t n) { return repeat("export const a = 1\n\n", n); }},
      {"mdx: exports of undeclared names", true, [](std::size_t n) { return numbered("export {b", "}\n\n", n); }},
  };
  return all;
}

// Seconds for the fastest of `rounds` compilations (fewer when one takes
// long), and the stage times of that one.
struct Timing {
  double seconds = 1e300;
  tavelle::StageTimings stages;
};

Timing compile_seconds(const std::string& page, bool mdx, int rounds) {
  Timing best;
  double spent = 0;
  for (int r = 0; r < rounds && (r == 0 || spent < 2.0); ++r) {
    tavelle::StageTimings stages;
    auto start = Clock::now();
    tavelle::CompileOutcome outcome =
        tavelle::compileDocument({page, mdx ? "docs/page.mdx" : "docs/page.md", false, "docs"}, &stages);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    spent += seconds;
    if (seconds < best.seconds) best = {seconds, stages};
    (void)outcome;
  }
  return best;
}

// The stage that took the largest share of a compilation, as "name NN%".
std::string slowest_stage(const Timing& timing) {
  const std::pair<const char*, double> stages[] = {
      {"parse", timing.stages.parse},
      {"mdast passes", timing.stages.mdast_passes},
      {"to hast", timing.stages.to_hast},
      {"hast passes", timing.stages.hast_passes},
      {"to html", timing.stages.to_html},
      {"to program", timing.stages.to_program},
      {"script passes", timing.stages.script_passes},
      {"print", timing.stages.print},
  };
  auto top = std::max_element(std::begin(stages), std::end(stages),
                              [](const auto& x, const auto& y) { return x.second < y.second; });
  return std::string(top->first) + " " + std::to_string(static_cast<int>(100 * top->second / timing.seconds)) + "%";
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t bytes = 100000;
  const char* only = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--bytes") == 0 && i + 1 < argc) bytes = std::strtoul(argv[++i], nullptr, 10);
    else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
  }
  std::printf("hostile pages through the whole compile, n = about %zu bytes; linear: 10n/n <= 12; fast: >= 1 MB/s\n",
              bytes);
  std::printf("%-36s %4s %10s %10s %10s %8s %9s  %s\n", "shape", "mode", "10n bytes", "n (ms)", "10n (ms)", "10n/n",
              "MB/s", "slowest stage at 10n");
  int bad = 0;
  for (const Shape& shape : shapes()) {
    if (only != nullptr && std::strstr(shape.name, only) == nullptr) continue;
    // Units for about `bytes` bytes, from the size of a probe.
    std::size_t probe = shape.make(100).size();
    std::size_t units = std::max<std::size_t>(1, bytes * 100 / std::max<std::size_t>(probe, 1));
    std::string small = shape.make(units);
    std::string large = shape.make(10 * units);
    Timing a, b;
    a = compile_seconds(small, shape.mdx, 5);
    b = compile_seconds(large, shape.mdx, 3);
    double ratio = b.seconds / std::max(a.seconds, 1e-6);
    double speed = large.size() / 1e6 / b.seconds;
    bool linear = ratio <= 12;
    bool fast = speed >= 1;
    if (!linear || !fast) ++bad;
    std::printf("%-36s %4s %10zu %10.2f %10.2f %8.1f %9.1f  %-18s%s%s\n", shape.name, shape.mdx ? "mdx" : "md",
                large.size(), a.seconds * 1e3, b.seconds * 1e3, ratio, speed, slowest_stage(b).c_str(),
                linear ? "" : "  <-- superlinear", fast ? "" : "  <-- below 1 MB/s");
    std::fflush(stdout);
  }
  return bad == 0 ? 0 : 1;
}
