// compileDocument against a C Markdown-to-HTML renderer, in one process and
// one run, on real documentation pages:
//
//   1. the whole compile (one thread) against cmark-gfm parsing and rendering
//      the same pages with all its GFM extensions, each page compiled as MDX
//      and as Markdown;
//   2. the Markdown parser alone against cmark-gfm's parser alone;
//   3. allocations: count per page, bytes allocated per input byte, and the
//      peak of live memory during one compile;
//   4. the share and speed of each stage;
//   5. the cost of a source map: the whole compile with the map against
//      the same compile without.
//
//   compile_bench [--runs N] [--quick] [--parser] [--allocations] [--general]
//                 [--source-maps] [--loop N [--source-maps] [--md | --mdx]]
//                 [--parse-loop N [--md | --mdx]] [--cmark-parse-loop N] [FILE.jsonl ...]
//
// `--loop N` only compiles every page N times in both modes, for profilers
// (with `--source-maps`, each with its source map; `--md` or `--mdx`: in
// that mode only); without `--loop`, `--source-maps` prints only the
// source map table; `--parse-loop N` only
// parses every page N times in both modes (`--cmark-parse-loop N`: with
// cmark-gfm's parser, as many pages; `--md` or `--mdx`: in that mode only,
// cmark-gfm once per page per round). `--parser` prints only the table
// of the parser against cmark-gfm's parser and the parser's allocations;
// `--allocations` only the allocation tables. `--general` sends every page's
// code through the general script path (script tree, passes, printer) even
// where it could be written straight from the HTML tree.
//
// Every figure is a ratio or a rate measured beside its peer in the same
// run; each run compiles every page, and the tables give the minimum and the
// median over the runs. Without files it reads the page fixtures
// (pages-*.jsonl) of the shared fixture directory (TAVELLE_FIXTURES_DIR).
//
// cmark-gfm is linked into this benchmark only, never into the module.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <mimalloc.h>

#include "compiler/compile.h"
#include "markdown/parser.h"
#include "memory/arena.h"
#include "memory/spare_vector.h"
#include "utils/text_writer.h"
#include "support/json_reader.h"

// ---------------------------------------------------------------------------
// Allocation counting. The benchmark replaces operator new and delete (on
// mimalloc, as the addon does) and wraps mimalloc's entry points at link time
// (`--wrap`), so the arenas' blocks are counted too. Counting is on only
// while one compile is measured.

namespace {

struct AllocationCounter {
  bool counting = false;
  std::size_t count = 0;
  std::size_t bytes = 0;
  long long live = 0;  // usable bytes currently allocated, since the last reset
  long long peak = 0;

  void reset() {
    count = bytes = 0;
    live = peak = 0;
  }
};

AllocationCounter counter;

void note_allocation(void* p, std::size_t size) {
  if (!counter.counting || p == nullptr) return;
  ++counter.count;
  counter.bytes += size;
  counter.live += static_cast<long long>(mi_usable_size(p));
  counter.peak = std::max(counter.peak, counter.live);
}

void note_free(void* p) {
  if (!counter.counting || p == nullptr) return;
  counter.live -= static_cast<long long>(mi_usable_size(p));
}

}  // namespace

extern "C" {
void* __real_mi_malloc(std::size_t size);
void __real_mi_free(void* p);

void* __wrap_mi_malloc(std::size_t size) {
  void* p = __real_mi_malloc(size);
  note_allocation(p, size);
  return p;
}

void __wrap_mi_free(void* p) {
  note_free(p);
  __real_mi_free(p);
}
}

void* operator new(std::size_t size) {
  void* p = __wrap_mi_malloc(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return __wrap_mi_malloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return __wrap_mi_malloc(size); }
void operator delete(void* p) noexcept { __wrap_mi_free(p); }
void operator delete[](void* p) noexcept { __wrap_mi_free(p); }
void operator delete(void* p, std::size_t) noexcept { __wrap_mi_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __wrap_mi_free(p); }

namespace {

using Clock = std::chrono::steady_clock;

struct Page {
  std::string name;
  std::string source;
};

struct Corpus {
  std::string name;
  std::vector<Page> pages;
  std::size_t bytes = 0;
};

Corpus load(const std::string& file) {
  Corpus corpus;
  corpus.name = std::filesystem::path(file).stem().string();
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    auto value = tavelle::json::parse(line);
    if (!value) continue;
    const auto* name = value->find("name");
    const auto* source = value->find("source");
    if (!name || !source) continue;
    std::string base = name->text;
    for (const char* suffix : {".mdx", ".md"}) {
      if (base.size() > std::strlen(suffix) && base.ends_with(suffix)) {
        base.resize(base.size() - std::strlen(suffix));
        break;
      }
    }
    corpus.pages.push_back({base, source->text});
    corpus.bytes += source->text.size();
  }
  return corpus;
}

// The options of every page; the page path selects the mode: ".mdx" for
// MDX, ".md" for Markdown.
using Calls = std::vector<tavelle::CompileOptions>;

// With `--general`, every page's code takes the general script path (no
// code written straight from the HTML tree), to measure what that saves.
bool general_path = false;

Calls calls_for(const Corpus& corpus, bool mdx) {
  Calls calls;
  for (const Page& page : corpus.pages) {
    calls.push_back({page.source, "docs/" + page.name + (mdx ? ".mdx" : ".md"), false, "docs"});
    calls.back().general_script_path = general_path;
  }
  return calls;
}

// ---------------------------------------------------------------------------
// The peer: cmark-gfm with every GFM extension, on its default allocator.

const char* const kExtensions[] = {"table", "strikethrough", "autolink", "tagfilter", "tasklist"};
constexpr int kCmarkOptions = CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE;

cmark_parser* cmark_parser_with_extensions() {
  cmark_parser* parser = cmark_parser_new(kCmarkOptions);
  for (const char* name : kExtensions) {
    cmark_syntax_extension* extension = cmark_find_syntax_extension(name);
    if (extension != nullptr) cmark_parser_attach_syntax_extension(parser, extension);
  }
  return parser;
}

// Parses (and renders, when `render`) one page; returns the HTML length so
// the work cannot be dropped.
std::size_t cmark_page(const std::string& source, bool render) {
  cmark_parser* parser = cmark_parser_with_extensions();
  cmark_parser_feed(parser, source.data(), source.size());
  cmark_node* document = cmark_parser_finish(parser);
  std::size_t length = 0;
  if (render) {
    char* html = cmark_render_html(document, kCmarkOptions, cmark_parser_get_syntax_extensions(parser));
    length = std::strlen(html);
    std::free(html);
  }
  cmark_node_free(document);
  cmark_parser_free(parser);
  return length;
}

// ---------------------------------------------------------------------------
// Timed passes over a corpus; each returns seconds.

volatile std::size_t sink = 0;

double time_cmark(const Corpus& corpus, bool render) {
  auto start = Clock::now();
  for (const Page& page : corpus.pages) sink = sink + cmark_page(page.source, render);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double time_compile(const Calls& calls, tavelle::StageTimings* timings = nullptr) {
  auto start = Clock::now();
  for (const tavelle::CompileOptions& call : calls) {
    auto outcome = tavelle::compileDocument(call, timings);
    if (outcome.result) sink = sink + outcome.result->code.size();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double time_parse(const Corpus& corpus, const tavelle::markdown::ParseOptions& options) {
  auto start = Clock::now();
  for (const Page& page : corpus.pages) {
    auto parsed = tavelle::markdown::parse(page.source, options);
    sink = sink + parsed.index();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---------------------------------------------------------------------------

struct Stats {
  double min = 0;
  double median = 0;
};

Stats stats(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  Stats s;
  if (values.empty()) return s;
  s.min = values.front();
  std::size_t n = values.size();
  s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return s;
}

double mb_per_s(const Corpus& corpus, double seconds) { return static_cast<double>(corpus.bytes) / 1e6 / seconds; }

// Page syntax errors are reported on standard error; the benchmark silences
// it while it runs.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(2);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 2);
      close(null_fd);
    }
  }
  ~QuietStderr() {
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
  }

 private:
  int saved_ = -1;
};

void whole_compile_table(const std::vector<Corpus>& corpora, int runs) {
  std::printf("\n## Whole compile (one thread) against cmark-gfm parse+render; ratio = cmark-gfm time / our time\n\n");
  std::printf("| corpus | mode | ours MB/s (median) | cmark-gfm MB/s (median) | ratio min | ratio median |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const Corpus& corpus : corpora) {
    for (bool mdx : {true, false}) {
      const Calls calls = calls_for(corpus, mdx);
      std::vector<double> ours, theirs, ratios;
      {
        QuietStderr quiet;
        time_compile(calls);  // warm-up
        time_cmark(corpus, true);
        for (int r = 0; r < runs; ++r) {
          double a = time_compile(calls);
          double b = time_cmark(corpus, true);
          ours.push_back(mb_per_s(corpus, a));
          theirs.push_back(mb_per_s(corpus, b));
          ratios.push_back(b / a);
        }
      }
      Stats r = stats(ratios);
      std::printf("| %s | %s | %.1f | %.1f | %.2f | %.2f |\n", corpus.name.c_str(), mdx ? "mdx" : "md",
                  stats(ours).median, stats(theirs).median, r.min, r.median);
    }
  }
}

void parser_table(const std::vector<Corpus>& corpora, int runs) {
  std::printf("\n## Markdown parser alone against cmark-gfm's parser alone; ratio = cmark-gfm time / our time\n\n");
  std::printf("| corpus | mode | ours MB/s (median) | cmark-gfm MB/s (median) | ratio min | ratio median |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const Corpus& corpus : corpora) {
    for (bool mdx : {true, false}) {
      const tavelle::markdown::ParseOptions options = tavelle::parse_options(mdx);
      std::vector<double> ours, theirs, ratios;
      time_parse(corpus, options);
      time_cmark(corpus, false);
      for (int r = 0; r < runs; ++r) {
        double a = time_parse(corpus, options);
        double b = time_cmark(corpus, false);
        ours.push_back(mb_per_s(corpus, a));
        theirs.push_back(mb_per_s(corpus, b));
        ratios.push_back(b / a);
      }
      Stats r = stats(ratios);
      std::printf("| %s | %s | %.1f | %.1f | %.2f | %.2f |\n", corpus.name.c_str(), mdx ? "mdx" : "md",
                  stats(ours).median, stats(theirs).median, r.min, r.median);
    }
  }
}

// Empties what this thread keeps for the next compile: the arenas' blocks,
// the printers' spare buffer and the spare scratch vectors.
void release_caches() {
  tavelle::memory::release_block_cache();
  tavelle::TextWriter::release_spare();
  tavelle::memory::release_spare_vectors();
}

// Each page is compiled twice while counting: once with what the thread
// keeps for compiles emptied first ("cold": the memory of this compile
// only, so its peak counts every block it held, the cache's included) and
// once right after that ("warm": as in a long run, the blocks and buffer of
// the compile before are there to take).
void allocation_table(const std::vector<Corpus>& corpora) {
  std::printf("\n## Allocations of one compile (operator new and mimalloc, the arenas' blocks included)\n\n");
  std::printf("| corpus | mode | allocations per page, warm (mean) | max | cold (mean) | "
              "bytes allocated per input byte, warm | cold | arena bytes used per input byte | arena bytes reserved "
              "per input byte | peak live (max) | peak live / page size (max over pages of 16 KB or more) |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const Corpus& corpus : corpora) {
    for (bool mdx : {true, false}) {
      const Calls calls = calls_for(corpus, mdx);
      std::size_t warm_count = 0, cold_count = 0, warm_bytes = 0, cold_bytes = 0, max_count = 0;
      std::size_t arena_used = 0, arena_reserved = 0;
      long long peak = 0;
      double worst_ratio = 0;
      QuietStderr quiet;
      for (std::size_t i = 0; i < corpus.pages.size(); ++i) {
        const std::string& source = corpus.pages[i].source;
        for (bool warm : {false, true}) {
          if (!warm) release_caches();
          const tavelle::memory::ArenaTotals before = tavelle::memory::arena_totals();
          counter.reset();
          counter.counting = true;
          {
            auto outcome = tavelle::compileDocument(calls[i]);
            sink = sink + outcome.diagnostics.size();
          }
          counter.counting = false;
          if (warm) {
            warm_count += counter.count;
            warm_bytes += counter.bytes;
            max_count = std::max(max_count, counter.count);
            continue;
          }
          cold_count += counter.count;
          cold_bytes += counter.bytes;
          arena_used += tavelle::memory::arena_totals().used - before.used;
          arena_reserved += tavelle::memory::arena_totals().reserved - before.reserved;
          peak = std::max(peak, counter.peak);
          if (source.size() >= 16 * 1024) {
            worst_ratio =
                std::max(worst_ratio, static_cast<double>(counter.peak) / static_cast<double>(source.size()));
          }
        }
      }
      const double pages = static_cast<double>(corpus.pages.size());
      const double bytes = static_cast<double>(corpus.bytes);
      std::printf("| %s | %s | %.0f | %zu | %.0f | %.1f | %.1f | %.1f | %.1f | %.0f KB | %.1f |\n", corpus.name.c_str(),
                  mdx ? "mdx" : "md", static_cast<double>(warm_count) / pages, max_count,
                  static_cast<double>(cold_count) / pages, static_cast<double>(warm_bytes) / bytes,
                  static_cast<double>(cold_bytes) / bytes, static_cast<double>(arena_used) / bytes,
                  static_cast<double>(arena_reserved) / bytes, static_cast<double>(peak) / 1024, worst_ratio);
    }
  }
}

// The stage groups of StageTimings, in their order.
struct Stage {
  const char* name;
  double tavelle::StageTimings::*field;
};
const Stage kStages[] = {
      {"parse", &tavelle::StageTimings::parse},
      {"mdast passes", &tavelle::StageTimings::mdast_passes},
      {"to hast", &tavelle::StageTimings::to_hast},
      {"hast passes", &tavelle::StageTimings::hast_passes},
      {"to html", &tavelle::StageTimings::to_html},
      {"to program", &tavelle::StageTimings::to_program},
      {"script passes", &tavelle::StageTimings::script_passes},
      {"print", &tavelle::StageTimings::print},
};

// The memory of each stage of one compile: bytes allocated in it per input
// byte (all pages), and its peak of live memory over the page size (pages
// of 16 KB or more: the mean over them and the largest). Each compile starts
// with what the thread keeps for compiles (arena blocks, spare buffer and
// vectors) emptied, so that every block it holds counts.
struct StageMemory {
  const char* name;
  double tavelle::StageTimings::*field;
  std::size_t bytes = 0;
  double peak_ratio_sum = 0;
  double peak_ratio_max = 0;
  double live_ratio_sum = 0;
};

std::vector<StageMemory>* stage_memory = nullptr;
std::size_t stage_bytes_before = 0;
std::size_t stage_page_size = 0;

void note_stage_end(double tavelle::StageTimings::*stage) {
  for (StageMemory& row : *stage_memory) {
    if (row.field != stage) continue;
    row.bytes += counter.bytes - stage_bytes_before;
    if (stage_page_size >= 16 * 1024) {
      const double peak = static_cast<double>(counter.peak) / static_cast<double>(stage_page_size);
      row.peak_ratio_sum += peak;
      row.peak_ratio_max = std::max(row.peak_ratio_max, peak);
      row.live_ratio_sum += static_cast<double>(counter.live) / static_cast<double>(stage_page_size);
    }
  }
  stage_bytes_before = counter.bytes;
  counter.peak = counter.live;
}

void stage_memory_table(const std::vector<Corpus>& corpora) {
  std::printf("\n## Memory of each stage (bytes allocated per input byte; peak live and live at its end over the page "
              "size, pages of 16 KB or more: mean and max)\n\n");
  std::printf("| corpus | mode | stage | B/B | peak / page (mean) | peak / page (max) | live at end / page (mean) |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const Corpus& corpus : corpora) {
    for (bool mdx : {true, false}) {
      std::vector<StageMemory> rows;
      for (const Stage& stage : kStages) rows.push_back({stage.name, stage.field});
      stage_memory = &rows;
      std::size_t large = 0;
      const Calls calls = calls_for(corpus, mdx);
      QuietStderr quiet;
      for (std::size_t i = 0; i < corpus.pages.size(); ++i) {
        stage_page_size = corpus.pages[i].source.size();
        if (stage_page_size >= 16 * 1024) ++large;
        tavelle::StageTimings timings;
        timings.after_stage = note_stage_end;
        release_caches();
        counter.reset();
        stage_bytes_before = 0;
        counter.counting = true;
        {
          auto outcome = tavelle::compileDocument(calls[i], &timings);
          sink = sink + outcome.diagnostics.size();
        }
        counter.counting = false;
      }
      stage_memory = nullptr;
      const double pages = static_cast<double>(std::max<std::size_t>(large, 1));
      for (const StageMemory& row : rows) {
        std::printf("| %s | %s | %s | %.1f | %.1f | %.1f | %.1f |\n", corpus.name.c_str(), mdx ? "mdx" : "md", row.name,
                    static_cast<double>(row.bytes) / static_cast<double>(corpus.bytes), row.peak_ratio_sum / pages,
                    row.peak_ratio_max, row.live_ratio_sum / pages);
      }
    }
  }
}

// The same for the Markdown parser alone (`markdown::parse`, the tree freed
// with it), what the thread keeps for compiles emptied before each page.
void parser_allocation_table(const std::vector<Corpus>& corpora) {
  std::printf("\n## Allocations of the Markdown parser alone (the arena's blocks included, cold)\n\n");
  std::printf("| corpus | mode | allocations per page (mean) | max | bytes allocated per input byte |\n");
  std::printf("|---|---|---|---|---|\n");
  for (const Corpus& corpus : corpora) {
    for (bool mdx : {true, false}) {
      const tavelle::markdown::ParseOptions options = tavelle::parse_options(mdx);
      std::size_t total_count = 0, total_bytes = 0, max_count = 0;
      for (const Page& page : corpus.pages) {
        release_caches();
        counter.reset();
        counter.counting = true;
        {
          auto parsed = tavelle::markdown::parse(page.source, options);
          sink = sink + parsed.index();
        }
        counter.counting = false;
        total_count += counter.count;
        total_bytes += counter.bytes;
        max_count = std::max(max_count, counter.count);
      }
      std::printf("| %s | %s | %.0f | %zu | %.1f |\n", corpus.name.c_str(), mdx ? "mdx" : "md",
                  static_cast<double>(total_count) / static_cast<double>(corpus.pages.size()), max_count,
                  static_cast<double>(total_bytes) / static_cast<double>(corpus.bytes));
    }
  }
}

Calls with_source_maps(Calls calls) {
  for (tavelle::CompileOptions& call : calls) call.source_map = true;
  return calls;
}

void source_map_table(const std::vector<Corpus>& corpora, int runs) {
  std::printf("\n## Source maps: the whole compile with the map against without (ratio = time without / time with) "
              "and against cmark-gfm parse+render (ratio = cmark-gfm time / time with)\n\n");
  std::printf("| corpus | mode | without MB/s (median) | with MB/s (median) | ratio min | ratio median | "
              "with vs cmark-gfm min | with vs cmark-gfm median | map bytes per code byte | "
              "allocations per page without, warm (mean) | with |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  // The allocations of a compile after the same one on this thread.
  const auto warm_allocations = [](const tavelle::CompileOptions& call) {
    sink = sink + tavelle::compileDocument(call).diagnostics.size();
    counter.reset();
    counter.counting = true;
    sink = sink + tavelle::compileDocument(call).diagnostics.size();
    counter.counting = false;
    return counter.count;
  };
  for (const Corpus& corpus : corpora) {
    for (bool mdx : {true, false}) {
      const Calls plain = calls_for(corpus, mdx);
      const Calls mapped = with_source_maps(plain);
      std::vector<double> without, with, ratios, against_cmark;
      std::size_t code_bytes = 0, map_bytes = 0;
      QuietStderr quiet;
      std::size_t plain_allocations = 0, mapped_allocations = 0;
      for (std::size_t i = 0; i < mapped.size(); ++i) {
        plain_allocations += warm_allocations(plain[i]);
        mapped_allocations += warm_allocations(mapped[i]);
        auto outcome = tavelle::compileDocument(mapped[i]);
        if (!outcome.result || !outcome.result->map) continue;
        code_bytes += outcome.result->code.size();
        map_bytes += outcome.result->map->mappings.size();
        for (const std::string& name : outcome.result->map->names) map_bytes += name.size() + 3;
      }
      time_compile(plain);  // warm-up
      time_compile(mapped);
      time_cmark(corpus, true);
      for (int r = 0; r < runs; ++r) {
        double a = time_compile(plain);
        double b = time_compile(mapped);
        double c = time_cmark(corpus, true);
        without.push_back(mb_per_s(corpus, a));
        with.push_back(mb_per_s(corpus, b));
        ratios.push_back(a / b);
        against_cmark.push_back(c / b);
      }
      Stats r = stats(ratios);
      Stats k = stats(against_cmark);
      const double pages = static_cast<double>(corpus.pages.size());
      std::printf("| %s | %s | %.1f | %.1f | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f | %.1f |\n", corpus.name.c_str(),
                  mdx ? "mdx" : "md", stats(without).median, stats(with).median, r.min, r.median, k.min, k.median,
                  code_bytes > 0 ? static_cast<double>(map_bytes) / static_cast<double>(code_bytes) : 0.0,
                  static_cast<double>(plain_allocations) / pages, static_cast<double>(mapped_allocations) / pages);
    }
  }
}

// How many pages had their code written straight from the HTML tree, and
// why the others took the general path.
void code_path_table(const std::vector<Corpus>& corpora) {
  static constexpr const char* kPaths[tavelle::kWriterFallbacks] = {
      "written from the tree", "authored code", "tag name", "too deep", "byte 1 in an attribute", "no root"};
  std::printf("\n## Code paths: pages whose code is written straight from the HTML tree, and the fallbacks\n\n");
  std::printf("| corpus | mode |");
  for (const char* path : kPaths) std::printf(" %s |", path);
  std::printf("\n|---|---|");
  for (std::size_t i = 0; i < tavelle::kWriterFallbacks; ++i) std::printf("---|");
  std::printf("\n");
  for (const Corpus& corpus : corpora) {
    for (bool mdx : {true, false}) {
      tavelle::StageTimings timings;
      {
        QuietStderr quiet;
        time_compile(calls_for(corpus, mdx), &timings);
      }
      std::printf("| %s | %s |", corpus.name.c_str(), mdx ? "mdx" : "md");
      for (std::size_t count : timings.code_paths) std::printf(" %zu |", count);
      std::printf("\n");
    }
  }
}

void stage_table(const std::vector<Corpus>& corpora, int runs) {
  std::printf("\n## Stages: share of the compile time and MB/s of page text (median over runs)\n\n");
  const auto& rows = kStages;
  std::printf("| corpus | mode | stage | share | MB/s | slower per byte than parse |\n|---|---|---|---|---|---|\n");
  for (const Corpus& corpus : corpora) {
    for (bool mdx : {true, false}) {
      const Calls calls = calls_for(corpus, mdx);
      std::vector<std::vector<double>> stage_seconds(std::size(rows) + 1);
      std::vector<double> totals;
      QuietStderr quiet;
      for (int r = 0; r < runs + 1; ++r) {
        tavelle::StageTimings timings;
        double total = time_compile(calls, &timings);
        if (r == 0) continue;  // warm-up
        double staged = 0;
        for (std::size_t k = 0; k < std::size(rows); ++k) {
          stage_seconds[k].push_back(timings.*rows[k].field);
          staged += timings.*rows[k].field;
        }
        stage_seconds.back().push_back(total - staged);
        totals.push_back(total);
      }
      double total = stats(totals).median;
      double parse = stats(stage_seconds[0]).median;
      for (std::size_t k = 0; k <= std::size(rows); ++k) {
        double seconds = stats(stage_seconds[k]).median;
        const char* name = k < std::size(rows) ? rows[k].name : "rest (teardown, result)";
        std::printf("| %s | %s | %s | %.1f%% | %.1f | %s |\n", corpus.name.c_str(), mdx ? "mdx" : "md", name,
                    100 * seconds / total, seconds > 0 ? mb_per_s(corpus, seconds) : 0.0,
                    k > 0 && seconds > parse ? "yes" : "");
      }
      std::printf("| %s | %s | **total** | 100%% | %.1f | |\n", corpus.name.c_str(), mdx ? "mdx" : "md",
                  mb_per_s(corpus, total));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  int loop = 0;
  int parse_loop = 0;
  int cmark_parse_loop = 0;
  bool loop_maps = false;
  bool parser_only = false;
  bool allocations_only = false;
  // parse loops in one mode only: 0 both, 1 Markdown, 2 MDX
  int loop_mode = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--loop") == 0 && i + 1 < argc) {
      loop = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--parse-loop") == 0 && i + 1 < argc) {
      parse_loop = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--cmark-parse-loop") == 0 && i + 1 < argc) {
      cmark_parse_loop = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--md") == 0) {
      loop_mode = 1;
    } else if (std::strcmp(argv[i], "--mdx") == 0) {
      loop_mode = 2;
    } else if (std::strcmp(argv[i], "--parser") == 0) {
      parser_only = true;
    } else if (std::strcmp(argv[i], "--allocations") == 0) {
      allocations_only = true;
    } else if (std::strcmp(argv[i], "--source-maps") == 0) {
      loop_maps = true;
    } else if (std::strcmp(argv[i], "--general") == 0) {
      general_path = true;
    } else if (std::strcmp(argv[i], "--quick") == 0) {
      runs = 1;
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::filesystem::path dir = std::filesystem::path(TAVELLE_FIXTURES_DIR) / "mdast";
    for (const char* name : {"pages-vue.jsonl", "pages-mdxdocs.jsonl"}) files.push_back((dir / name).string());
  }
  std::vector<Corpus> corpora;
  for (const std::string& file : files) {
    Corpus corpus = load(file);
    if (corpus.pages.empty()) {
      std::fprintf(stderr, "compile_bench: no pages in %s\n", file.c_str());
      return 1;
    }
    corpora.push_back(std::move(corpus));
  }
  if (loop > 0) {
    QuietStderr quiet;
    for (int r = 0; r < loop; ++r) {
      for (const Corpus& corpus : corpora) {
        for (bool mdx : {true, false}) {
          if (loop_mode != 0 && mdx != (loop_mode == 2)) continue;
          time_compile(loop_maps ? with_source_maps(calls_for(corpus, mdx)) : calls_for(corpus, mdx));
        }
      }
    }
    return 0;
  }
  if (parse_loop > 0) {
    for (int r = 0; r < parse_loop; ++r) {
      for (const Corpus& corpus : corpora) {
        for (bool mdx : {true, false}) {
          if (loop_mode == 0 || mdx == (loop_mode == 2)) time_parse(corpus, tavelle::parse_options(mdx));
        }
      }
    }
    return 0;
  }
  cmark_gfm_core_extensions_ensure_registered();
  if (cmark_parse_loop > 0) {
    for (int r = 0; r < cmark_parse_loop; ++r) {
      for (const Corpus& corpus : corpora) {
        for (int mode = loop_mode == 0 ? 0 : 1; mode < 2; ++mode) time_cmark(corpus, false);
      }
    }
    return 0;
  }

  std::printf("# compile_bench: %d runs\n\n| corpus | pages | MB |\n|---|---|---|\n", runs);
  for (const Corpus& corpus : corpora) {
    std::printf("| %s | %zu | %.2f |\n", corpus.name.c_str(), corpus.pages.size(),
                static_cast<double>(corpus.bytes) / 1e6);
  }
  if (allocations_only) {
    allocation_table(corpora);
    stage_memory_table(corpora);
    parser_allocation_table(corpora);
    return 0;
  }
  if (loop_maps) {
    source_map_table(corpora, runs);
    return 0;
  }
  if (parser_only) {
    parser_table(corpora, runs);
    parser_allocation_table(corpora);
    return 0;
  }
  whole_compile_table(corpora, runs);
  parser_table(corpora, runs);
  allocation_table(corpora);
  stage_memory_table(corpora);
  parser_allocation_table(corpora);
  stage_table(corpora, runs);
  code_path_table(corpora);
  source_map_table(corpora, runs);
  return 0;
}
