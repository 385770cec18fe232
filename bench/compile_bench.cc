// compileDocument throughput on real documentation pages: pages per second
// and MB per second, in total and per stage group.
//
//   compile_bench [--repeat N] [FILE.jsonl ...]
//
// Without files it reads the page fixtures (pages-*.jsonl) of the shared
// fixture directory beside the project.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "compiler/compile.h"
#include "support/json_reader.h"

namespace {

// The options of one page, as the binding would pass them.
using Page = tavelle::CompileOptions;

std::vector<Page> load(const std::string& file) {
  std::vector<Page> pages;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    auto value = tavelle::json::parse(line);
    if (!value) continue;
    const auto* name = value->find("name");
    const auto* source = value->find("source");
    if (!name || !source) continue;
    pages.push_back({source->text, name->text, false, "docs"});
  }
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 5;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::atoi(argv[++i]);
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::filesystem::path dir = std::filesystem::path(TAVELLE_SOURCE_DIR) / ".." / "shared" / "fixtures" / "mdast";
    for (const char* name : {"pages-mdxdocs.jsonl", "pages-vue.jsonl"}) files.push_back((dir / name).string());
  }

  for (const std::string& file : files) {
    std::vector<Page> pages = load(file);
    if (pages.empty()) {
      std::fprintf(stderr, "compile_bench: no pages in %s\n", file.c_str());
      continue;
    }
    std::size_t bytes = 0;
    for (const Page& p : pages) bytes += p.value.size();

    tavelle::StageTimings timings;
    std::size_t failures = 0;
    // Page syntax errors are reported on standard error; keep the figures readable.
    std::fflush(stderr);
    int saved_stderr = dup(2);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 2);
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeat; ++r) {
      for (const Page& p : pages) {
        auto outcome = tavelle::compileDocument(p, &timings);
        if (std::holds_alternative<tavelle::CompileFailure>(outcome)) ++failures;
      }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (saved_stderr >= 0) dup2(saved_stderr, 2);
    if (null_fd >= 0) close(null_fd);
    if (saved_stderr >= 0) close(saved_stderr);

    double runs = static_cast<double>(repeat);
    double mb = static_cast<double>(bytes) * runs / 1e6;
    std::printf("%s: %zu pages, %.2f MB, %d runs\n", std::filesystem::path(file).filename().c_str(), pages.size(),
                static_cast<double>(bytes) / 1e6, repeat);
    std::printf("  total          %9.1f pages/s  %8.2f MB/s  (%zu failed compilations)\n",
                static_cast<double>(pages.size()) * runs / seconds, mb / seconds, failures / repeat);
    struct Row {
      const char* name;
      double seconds;
    } rows[] = {
        {"parse", timings.parse},           {"mdast passes", timings.mdast_passes},
        {"to hast", timings.to_hast},       {"hast passes", timings.hast_passes},
        {"to html", timings.to_html},       {"to program", timings.to_program},
        {"script passes", timings.script_passes}, {"print", timings.print},
    };
    for (const Row& row : rows) {
      std::printf("  %-14s %8.1f%% of the time  %10.2f MB/s\n", row.name, 100 * row.seconds / seconds,
                  row.seconds > 0 ? mb / row.seconds : 0.0);
    }
  }
  return 0;
}
