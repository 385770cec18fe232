// Hostile pages through the whole compile: each shape at about n and 10n
// bytes. Linear means the 10n page takes at most 12 times as long as the n
// page; each shape should also compile at 1 MB/s or more.
//
//   hostile_bench [--bytes N] [--only SUBSTRING [--exact]] [--once] [--list] [--source-maps]
//
// N is the size of the small page (default 100000). The exit status is 1 when
// a shape is superlinear or slower than 1 MB/s. "out/in" is the size of the
// code and the HTML over the size of the page: a shape whose output is many
// times its input is bound by writing that output.
//
// With --once, each shape is compiled once at N bytes and nothing is timed:
// for counting instructions, which load on the machine does not disturb
// (bench/hostile_instructions.sh counts every shape at n and 10n). --exact
// selects the shape named SUBSTRING only; --list prints the shape names.
// --source-maps compiles every page with its source map.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "hostile_shapes.h"

namespace {

using namespace tavelle::bench;
using Clock = std::chrono::steady_clock;

// Seconds for the fastest of `rounds` compilations (fewer when one takes
// long), and the stage times of that one.
struct Timing {
  double seconds = 1e300;
  tavelle::StageTimings stages;
  std::size_t output_bytes = 0;  // code and HTML
};

bool source_maps = false;

tavelle::CompileOptions options_for(const std::string& page, bool mdx) {
  return {page, mdx ? "docs/page.mdx" : "docs/page.md", false, "docs", source_maps};
}

Timing compile_seconds(const std::string& page, bool mdx, int rounds) {
  Timing best;
  double spent = 0;
  for (int r = 0; r < rounds && (r == 0 || spent < 2.0); ++r) {
    tavelle::StageTimings stages;
    auto start = Clock::now();
    tavelle::CompileOutcome outcome = tavelle::compileDocument(options_for(page, mdx), &stages);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    spent += seconds;
    std::size_t output = outcome.result ? outcome.result->code.size() + outcome.result->html.size() : 0;
    if (seconds < best.seconds) best = {seconds, stages, output};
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
  bool once = false;
  bool exact = false;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--bytes") == 0 && i + 1 < argc) bytes = std::strtoul(argv[++i], nullptr, 10);
    else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    else if (std::strcmp(argv[i], "--once") == 0) once = true;
    else if (std::strcmp(argv[i], "--exact") == 0) exact = true;
    else if (std::strcmp(argv[i], "--list") == 0) list = true;
    else if (std::strcmp(argv[i], "--source-maps") == 0) source_maps = true;
  }
  const auto selected = [&](const Shape& shape) {
    if (only == nullptr) return true;
    return exact ? std::strcmp(shape.name, only) == 0 : std::strstr(shape.name, only) != nullptr;
  };
  if (list) {
    for (const Shape& shape : hostile_shapes())
      if (selected(shape)) std::printf("%s\n", shape.name);
    return 0;
  }
  if (once) {
    for (const Shape& shape : hostile_shapes()) {
      if (!selected(shape)) continue;
      std::string page = hostile_page(shape, bytes);
      tavelle::CompileOutcome outcome = tavelle::compileDocument(options_for(page, shape.mdx));
      std::printf("%-36s %10zu bytes in, %10zu out\n", shape.name, page.size(),
                  outcome.result ? outcome.result->code.size() + outcome.result->html.size() : 0);
    }
    return 0;
  }
  std::printf("hostile pages through the whole compile%s, n = about %zu bytes; linear: 10n/n <= 12; fast: >= 1 MB/s\n",
              source_maps ? " with source maps" : "", bytes);
  std::printf("%-36s %4s %10s %10s %10s %8s %9s %7s  %s\n", "shape", "mode", "10n bytes", "n (ms)", "10n (ms)",
              "10n/n", "MB/s", "out/in", "slowest stage at 10n");
  int bad = 0;
  for (const Shape& shape : hostile_shapes()) {
    if (!selected(shape)) continue;
    std::string small = hostile_page(shape, bytes);
    std::string large = hostile_page(shape, 10 * bytes);
    Timing a, b;
    a = compile_seconds(small, shape.mdx, 5);
    b = compile_seconds(large, shape.mdx, 3);
    double ratio = b.seconds / std::max(a.seconds, 1e-6);
    double speed = large.size() / 1e6 / b.seconds;
    bool linear = ratio <= 12;
    bool fast = speed >= 1;
    if (!linear || !fast) ++bad;
    double output_ratio =
        static_cast<double>(b.output_bytes) / static_cast<double>(std::max<std::size_t>(large.size(), 1));
    std::printf("%-36s %4s %10zu %10.2f %10.2f %8.1f %9.1f %7.1f  %-18s%s%s\n", shape.name,
                shape.mdx ? "mdx" : "md", large.size(), a.seconds * 1e3, b.seconds * 1e3, ratio, speed, output_ratio,
                slowest_stage(b).c_str(),
                linear ? "" : "  <-- superlinear", fast ? "" : "  <-- below 1 MB/s");
    std::fflush(stdout);
  }
  return bad == 0 ? 0 : 1;
}
