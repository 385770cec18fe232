// Hostile inputs for the MDX scanners at sizes n and 10n: the time per byte
// should stay flat (linear scanning, no rescans).
//
//   build/bin/mdx_scanners_bench [n]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "markdown/mdx/esm.h"
#include "markdown/mdx/expression.h"
#include "markdown/mdx/flow_line.h"
#include "markdown/mdx/jsx_tag.h"

using namespace tavelle::markdown;
using namespace tavelle::markdown::mdx;

namespace {

// Cuts the page into one chunk per line, newline kept, each with its byte offset in the whole
// page. The text is passed as views of `page`, so the page must stay alive while the chunks are in
// use. With prefix 2, "> ab\n> c" gives "ab\n" at offset 2 and "c" at offset 7. An empty page
// gives no chunks.
std::vector<Chunk> lines_of(const std::string& page, std::size_t prefix = 0) {
  std::vector<Chunk> chunks;
  std::size_t i = 0;
  while (i < page.size()) {
    std::size_t j = page.find('\n', i);
    j = j == std::string::npos ? page.size() : j + 1;
    // Capped at the line's end, so a line shorter than the prefix gives an empty chunk instead of
    // reaching into the next line: a bare newline at 5 with prefix 2 gives start 6, not 7.
    std::size_t start = std::min(i + prefix, j);
    chunks.push_back({std::string_view(page).substr(start, j - start), start});
    i = j;
  }
  return chunks;
}

// Some work that depends on the result, so that nothing is optimised away.
std::size_t sink = 0;

struct Input {
  const char* name;
  // The argument is a target size, not an exact one; the page returned may be longer.
  std::function<std::string(std::size_t)> make;
  std::function<void(const std::string&, const std::vector<Chunk>&)> run;
  std::size_t prefix = 0;  // bytes of container prefix taken off each line
};

// The best of five runs, per byte; splitting the page into lines is not timed.
double seconds_per_byte(const Input& input, std::size_t n) {
  std::string page = input.make(n);
  std::vector<Chunk> chunks = lines_of(page, input.prefix);
  using clock = std::chrono::steady_clock;
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    auto start = clock::now();
    input.run(page, chunks);
    double elapsed = std::chrono::duration<double>(clock::now() - start).count();
    if (elapsed < best) best = elapsed;
  }
  // Divides by the real page length because generators overshoot: the nested braces page has 8n +
  // 2 bytes, not n.
  return best / static_cast<double>(page.size());
}

EsmCheckResult balanced(std::string_view text) {
  long depth = 0;
  for (char c : text) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
  if (depth > 0) return EsmIncomplete{"unbalanced"};
  return EsmOk{};
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  const std::vector<Input> inputs = {
      {"unclosed run of `{`",
       [](std::size_t n) { return std::string(n, '{'); },
       [](const std::string&, const std::vector<Chunk>& chunks) {
         sink += scan_expression(chunks, {0, 0}).error.offset;
       }},
      {"nested braces, one per line",
       [](std::size_t n) {
         std::string page;
         for (std::size_t i = 0; i < n; ++i) page += "  {\n";
         for (std::size_t i = 0; i < n; ++i) page += "  }\n";
         // The outer pair closes only at the last byte, so the expression spans the whole page and
         // nests n + 1 deep.
         return "{" + page + "}";
       },
       [](const std::string&, const std::vector<Chunk>& chunks) {
         sink += scan_expression(chunks, {0, 0}).expression.value.size();
       }},
      {"run of `<`, a scan at each",
       [](std::size_t n) { return std::string(n, '<'); },
       [](const std::string& page, const std::vector<Chunk>& chunks) {
         // The page has no newline, so it is a single chunk and {0, i} visits each byte. Scans
         // that each ran to the end would make this quadratic: about 500,000 bytes read for n =
         // 1000.
         for (std::size_t i = 0; i < page.size(); ++i) sink += scan_jsx_tag(chunks, {0, i}).error.offset;
       }},
      {"thousands of attributes",
       [](std::size_t n) {
         std::string page = "<X";
         for (std::size_t i = 0; page.size() < n; ++i) {
           // Cycles through three forms under distinct names: a0="v&amp;", a1={x}, then a bare a2.
           page += " a" + std::to_string(i) + (i % 3 == 0 ? "=\"v&amp;\"" : i % 3 == 1 ? "={x}" : "");
         }
         return page + " />";
       },
       [](const std::string&, const std::vector<Chunk>& chunks) {
         sink += scan_jsx_tag(chunks, {0, 0}).tag.attributes.size();
       }},
      {"unclosed attribute string over `> ` lines",
       [](std::size_t n) {
         std::string page = "> <a b=\"";
         while (page.size() < n) page += "\n> some text of the value";
         return page;
       },
       [](const std::string&, const std::vector<Chunk>& chunks) {
         sink += scan_jsx_tag(chunks, {0, 0}).error.offset;
       },
       2},
      {"a line of flow tags",
       [](std::size_t n) {
         std::string page;
         while (page.size() < n) page += "<A b={c} /> ";
         return page + "\n";
       },
       [](const std::string&, const std::vector<Chunk>& chunks) {
         sink += classify_rest_of_line(chunks, {0, 0}).items.size();
       }},
      {"thousands of ESM lines",
       [](std::size_t n) {
         std::string page;
         // No blank lines and balanced braces on each line, so `balanced` accepts any run of whole
         // lines.
         for (std::size_t i = 0; page.size() < n; ++i) page += "export const a" + std::to_string(i) + " = {b: 1}\n";
         return page;
       },
       [](const std::string&, const std::vector<Chunk>& lines) {
         sink += read_esm_block(lines, balanced).block.value.size();
       }},
      {"ESM reader over blank-separated lines (constant-time check)",
       [](std::size_t n) {
         std::string page = "export const a = {\n";
         while (page.size() < n) page += "\nb\n";
         return page;
       },
       [](const std::string&, const std::vector<Chunk>& lines) {
         // The check ignores its text and always answers incomplete, so its own cost stays
         // constant and the time measured is the reader's, even if it asks again after each blank
         // line.
         sink += read_esm_block(lines, [](std::string_view) { return EsmCheckResult{EsmIncomplete{"x"}}; })
                     .error.offset;
       }},
  };
  std::printf("%-62s %12s %12s %7s\n", "input", "ns/byte n", "ns/byte 10n", "ratio");
  for (const Input& input : inputs) {
    double small = seconds_per_byte(input, n) * 1e9;
    // A ratio near 1 means linear scanning; quadratic work would show about 10.
    double large = seconds_per_byte(input, 10 * n) * 1e9;
    std::printf("%-62s %12.2f %12.2f %7.2f\n", input.name, small, large, large / small);
  }
  std::printf("(n = %zu bytes; checksum %zu)\n", n, sink);
  return 0;
}
