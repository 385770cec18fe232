// Throughput of the mdast-to-hast conversion, the tree passes and the html
// serializer over the real documentation pages of the shared fixtures.
// Usage: hast_passes_bench [rounds]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "compiler/mdast_util_to_hast.h"
#include "external_links/external_links.h"
#include "hast_to_html/hast_to_html.h"
#include "plugin_container/plugin_container.h"
#include "plugin_header_anchor/plugin_header_anchor.h"
#include "plugin_normalize_link/plugin_normalize_link.h"
#include "support/fixture_tree.h"
#include "support/json_reader.h"

int main(int argc, char** argv) {
  using namespace tavelle;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 50;
  const std::string dir = std::string(TAVELLE_FIXTURES_DIR) + "/mdast/";
  // Held by pointer so that a document keeps its address when the vector grows; the builder is
  // given a reference to the document while filling it.
  std::vector<std::unique_ptr<mdast::Document>> pages;
  std::size_t source_bytes = 0;
  for (const char* file : {"pages-mdxdocs.jsonl", "pages-vue.jsonl"}) {
    std::ifstream in(dir + file);
    std::string line;
    while (std::getline(in, line)) {
      const std::optional<json::Value> record = json::parse(line);
      if (!record) {
        std::fprintf(stderr, "%s: a line that is not JSON\n", file);
        return 1;
      }
      const json::Value* tree = record->find("mdast");
      // A record without a tree is skipped, whereas a line that is not JSON ends the run above.
      if (tree == nullptr || tree->is_null()) continue;
      auto doc = std::make_unique<mdast::Document>();
      doc->root = testing::TreeBuilder(*doc).build(*tree);
      source_bytes += record->find("source")->text.size();
      pages.push_back(std::move(doc));
    }
  }
  if (pages.empty()) {
    std::fprintf(stderr, "no fixture pages under %s\n", dir.c_str());
    return 1;
  }
  std::size_t html_bytes = 0;
  // The clock starts after loading, so reading JSON and building the mdast trees are not part of
  // the result.
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (const auto& page : pages) {
      // The passes change the hast tree in place, so each round converts the kept mdast again
      // instead of reusing a tree that was already processed.
      hast::Tree tree = mdast_util_to_hast(page->root);
      plugin_header_anchor(tree);
      plugin_container(tree);
      external_links(tree);
      normalizeLinks(tree, "docs", "docs/guide/page.md");
      // Adding up the sizes, which are printed at the end, gives the serializer's output a use.
      html_bytes += to_html(*tree.root).size();
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // For example, 100 pages over 50 rounds are 5000 conversions; if they take 2 seconds, the report
  // says 400 us/page.
  const double pages_done = static_cast<double>(pages.size()) * rounds;
  std::printf("%zu pages x %d rounds: %.1f us/page, %.1f MB/s of page source (%zu html bytes)\n", pages.size(),
              rounds, seconds * 1e6 / pages_done, static_cast<double>(source_bytes) * rounds / seconds / 1e6,
              html_bytes);
  return 0;
}
