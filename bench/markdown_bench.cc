// Markdown parser benchmarks.
//
// 1. Hostile input: each pattern at sizes n and 10n; the time ratio should
//    stay near 10 (linear), far from 100 (quadratic).
// 2. Speed: parsing to mdast against the `cmark-gfm` binary parsing and
//    rendering the same text (the CommonMark text and the fixture pages), in
//    the same run; cmark-gfm's process start-up is measured and subtracted.
//
// Usage: markdown_bench [--hostile] [--speed]   (both by default)

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "hostile_shapes.h"
#include "markdown/parser.h"
#include "support/json_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

double parse_ms(const std::string& input, const tavelle::markdown::ParseOptions& options, int rounds = 1) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    auto result = tavelle::markdown::parse(input, options);
    auto t1 = Clock::now();
    (void)result;
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

int run_hostile() {
  const tavelle::markdown::ParseOptions options = tavelle::parse_options(false);
  const tavelle::markdown::ParseOptions mdx_options = tavelle::parse_options(true);
  // large enough that both sizes run outside the caches, so the ratio shows
  // the algorithm rather than the memory hierarchy
  const std::size_t n = 30000;
  int bad = 0;
  std::printf("hostile input (bench/hostile_shapes.h), n = %zu bytes; linear means about 10 for 10n/n and 2 "
              "for 20n/10n\n",
              n);
  std::printf("%-36s %10s %10s %10s %8s %9s\n", "pattern", "n (ms)", "10n (ms)", "20n (ms)", "10n/n", "20n/10n");
  for (const tavelle::bench::Shape& c : tavelle::bench::hostile_shapes()) {
    const tavelle::markdown::ParseOptions& opts = c.mdx ? mdx_options : options;
    double a = parse_ms(tavelle::bench::hostile_page(c, n), opts, 3);
    double b = parse_ms(tavelle::bench::hostile_page(c, 10 * n), opts, 3);
    double d = parse_ms(tavelle::bench::hostile_page(c, 20 * n), opts, 3);
    double ratio = b / std::max(a, 0.001);
    double doubling = d / std::max(b, 0.001);
    // the doubling ratio is the robust one: small inputs run from cache
    bool linear = doubling < 3 || d < 5;
    if (!linear) ++bad;
    std::printf("%-36s %10.2f %10.2f %10.2f %8.1f %9.2f%s\n", c.name, a, b, d, ratio, doubling,
                linear ? "" : "  <-- superlinear");
  }
  return bad;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Wall time of `cmark-gfm` over `path`, output discarded.
double cmark_ms(const std::string& path) {
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    FILE* devnull = std::fopen("/dev/null", "w");
    if (devnull) dup2(fileno(devnull), 1);
    execl("/usr/bin/cmark-gfm", "cmark-gfm", "-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tasklist",
          "-e", "footnotes", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto t1 = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void run_speed() {
  const std::string root = TAVELLE_SOURCE_DIR;
  struct Corpus {
    std::string name;
    std::string text;
  };
  std::vector<Corpus> corpora;
  corpora.push_back({"commonmark text", read_file(root + "/node_modules/commonmark-spec/spec.txt")});
  for (const char* file : {"pages-vue.jsonl", "pages-mdxdocs.jsonl"}) {
    std::ifstream in(std::string(TAVELLE_FIXTURES_DIR) + "/mdast/" + file);
    std::string line, all;
    while (std::getline(in, line)) {
      auto value = tavelle::json::parse(line);
      if (!value) continue;
      const tavelle::json::Value* source = value->find("source");
      if (source) all += source->text + "\n\n";
    }
    corpora.push_back({file, all});
  }
  const tavelle::markdown::ParseOptions options = tavelle::parse_options(false);
  const std::string empty_path = "/tmp/tavelle_markdown_bench_empty.md";
  { std::ofstream(empty_path) << ""; }
  double startup = 1e300;
  for (int i = 0; i < 5; ++i) startup = std::min(startup, cmark_ms(empty_path));
  std::printf("\nspeed (md mode; cmark-gfm with the GFM extensions, start-up %.2f ms subtracted)\n", startup);
  std::printf("%-22s %9s %12s %14s %8s\n", "corpus", "MiB", "ours (ms)", "cmark-gfm (ms)", "ratio");
  for (Corpus& corpus : corpora) {
    // enough text that process start-up does not dominate
    std::string text;
    while (text.size() < (8u << 20)) text += corpus.text;
    const std::string path = "/tmp/tavelle_markdown_bench_input.md";
    { std::ofstream(path, std::ios::binary) << text; }
    double ours = parse_ms(text, options, 5);
    double theirs = 1e300;
    for (int i = 0; i < 5; ++i) theirs = std::min(theirs, cmark_ms(path) - startup);
    std::printf("%-22s %9.1f %12.1f %14.1f %8.2f\n", corpus.name.c_str(), text.size() / 1048576.0, ours, theirs,
                theirs / ours);
    std::remove(path.c_str());
  }
  std::remove(empty_path.c_str());
  std::printf("ratio = cmark-gfm time / our time (above 1: we are faster)\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool hostile = true, speed = true;
  if (argc > 1) {
    hostile = speed = false;
    for (int i = 1; i < argc; ++i) {
      std::string arg = argv[i];
      if (arg == "--hostile") hostile = true;
      if (arg == "--speed") speed = true;
    }
  }
  int bad = 0;
  if (hostile) bad = run_hostile();
  if (speed) run_speed();
  return bad == 0 ? 0 : 1;
}
