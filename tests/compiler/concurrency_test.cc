// Compilations on several threads at once give exactly what they give one at
// a time. The host runs compilations on a thread pool; this test is also run
// under ThreadSanitizer (see scripts/test.sh).

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "compiler/compile.h"
#include "support/fixtures.h"
#include "support/json_reader.h"

namespace tavelle {
namespace {

struct Page {
  std::string name;
  std::string value;
  bool mdx = false;
  bool development = false;
};

// Every `stride`-th page of a fixture file.
void load_pages(const std::string& file, std::size_t stride, std::vector<Page>& pages) {
  std::vector<std::string> records = testing::fixture_records(file);
  for (std::size_t index = 0; index < records.size(); index += stride) {
    std::optional<json::Value> c = json::parse(records[index]);
    ASSERT_TRUE(c && c->find("source") && c->find("mode")) << file << ":" << index + 1;
    pages.push_back({c->find("name") ? c->find("name")->text : file, c->find("source")->text,
                     c->find("mode")->text == "mdx", pages.size() % 2 == 1});
  }
}

// Everything a compilation gives, as one text.
std::string compile_to_text(const Page& page) {
  CompileOutcome outcome =
      compileDocument({page.value, page.mdx ? "docs/page.mdx" : "docs/page.md", page.development, "/"});
  std::string text;
  for (const Diagnostic& d : outcome.diagnostics) {
    text += d.reason;
    if (d.start) text += " at " + std::to_string(d.start->offset);
    text += "\n";
  }
  if (!outcome.result) return text;
  const CompileResult& r = *outcome.result;
  text += r.code + "\n\x1f" + r.html + "\n\x1f" + r.title + "\n\x1f" + r.frontmatter + "\n\x1f";
  for (const TocItem& item : r.toc) text += item.text + "\x1e" + item.id + "\x1e" + std::to_string(item.depth) + "\n";
  for (const std::string& link : r.links) text += "link " + link + "\n";
  for (const std::string& language : r.languages) text += "language " + language + "\n";
  return text;
}

TEST(FixtureConcurrency, ThreadsCompilingMixedPagesAgreeWithOneThread) {
  std::vector<Page> pages;
  load_pages("site.jsonl", 1, pages);
  load_pages("pages-mdxdocs.jsonl", 1, pages);
  load_pages("pages-vue.jsonl", 2, pages);
  load_pages("commonmark.jsonl", 10, pages);
  load_pages("gfm-spec.jsonl", 4, pages);
  for (const char* file : {"random-commonmark.jsonl", "random-gfm.jsonl", "random-mdx.jsonl"})
    load_pages(file, 80, pages);
  // Frontmatter that fails, frontmatter with doubled quotes, a rejected MDX page.
  pages.push_back({"bad-frontmatter", "---\na: [\n---\n\n# T\n", false, false});
  pages.push_back({"doubled-quotes", "---\na: 'x''''''''''y'\n---\n\n# T\n", true, true});
  pages.push_back({"rejected", "<a\n\n# T {1 +}\n", true, false});
  ASSERT_GT(pages.size(), 300u);

  std::vector<std::string> expected;
  for (const Page& page : pages) expected.push_back(compile_to_text(page));

  constexpr std::size_t kThreads = 8;
  std::vector<std::vector<std::string>> mismatches(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread starts at another page, so that different pages run side by side.
      for (std::size_t k = 0; k < pages.size(); ++k) {
        std::size_t i = (k + t * pages.size() / kThreads) % pages.size();
        if (compile_to_text(pages[i]) != expected[i]) mismatches[t].push_back(pages[i].name);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < kThreads; ++t) EXPECT_TRUE(mismatches[t].empty()) << "thread " << t << ": " << mismatches[t].front();
}

}  // namespace
}  // namespace tavelle
