// Every expected Markdown tree of the shared fixtures goes through the
// conversion, the tree passes and the serializer without an internal
// error, and reports exactly the links that its tree holds.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "compiler/mdast_util_to_hast.h"
#include "external_links/external_links.h"
#include "hast_to_html/hast_to_html.h"
#include "plugin_container/plugin_container.h"
#include "plugin_header_anchor/plugin_header_anchor.h"
#include "plugin_normalize_link/plugin_normalize_link.h"
#include "support/fixture_tree.h"
#include "support/fixtures.h"
#include "support/json_reader.h"
#include "utils/internal_error.h"

namespace tavelle {
namespace {

using testing::TreeBuilder;
using T = mdast::NodeType;

// Links the page should report: every link outside JSX elements whose
// content reaches the html tree, footnote calls, one back-reference per
// call, and the anchor of each top-level heading.
struct ExpectedLinks {
  std::set<std::string_view> called;
  std::set<std::string_view> first_definitions;
  std::size_t count = 0;

  void collect_calls(const mdast::Node* node) {
    if (node->type == T::FootnoteReference) {
      called.insert(node->identifier());
      ++count;  // its back-reference
    }
    for (const mdast::Node* c : mdast::children(node)) collect_calls(c);
  }
  void count_links(const mdast::Node* node, bool in_jsx) {
    if (node->type == T::FootnoteDefinition) {
      const bool used = called.count(node->identifier()) != 0 && first_definitions.insert(node->identifier()).second;
      if (!used) return;
    }
    if (node->type == T::MdxJsxFlowElement || node->type == T::MdxJsxTextElement) in_jsx = true;
    if (!in_jsx && (node->type == T::Link || node->type == T::LinkReference || node->type == T::FootnoteReference))
      ++count;
    for (const mdast::Node* c : mdast::children(node)) count_links(c, in_jsx);
  }
};

TEST(FixtureTrees, ConvertAndReportTheirLinks) {
  const char* files[] = {"commonmark.jsonl", "gfm-spec.jsonl", "gfm-ext.jsonl", "gfm-regression.jsonl",
                         "site.jsonl",       "pages-mdxdocs.jsonl", "pages-vue.jsonl"};
  std::size_t trees = 0;
  for (const char* file : files) {
    for (const std::string& line : testing::fixture_records(file)) {
      const std::optional<json::Value> record = json::parse(line);
      ASSERT_TRUE(record) << file << ": a line that is not JSON";
      const json::Value* tree = record->find("mdast");
      if (tree == nullptr || tree->is_null()) continue;
      const std::string name = record->find("name")->text;
      mdast::Document doc;
      doc.root = TreeBuilder(doc).build(*tree);
      ++trees;
      try {
        hast::Tree hast = mdast_util_to_hast(doc.root);
        plugin_header_anchor(hast);
        plugin_container(hast);
        external_links(hast);
        ::testing::internal::CaptureStdout();
        const std::vector<std::string> links = normalizeLinks(hast, "docs", "docs/guide/page.md").links;
        ::testing::internal::GetCapturedStdout();
        to_html(*hast.root);
        ExpectedLinks expected;
        expected.collect_calls(doc.root);
        expected.count_links(doc.root, false);
        for (const mdast::Node* c : mdast::children(doc.root)) expected.count += c->type == T::Heading;
        EXPECT_EQ(links.size(), expected.count) << name;
      } catch (const InternalError& error) {
        ADD_FAILURE() << name << ": " << error.what();
      }
    }
  }
  EXPECT_GT(trees, 1500u);
}

}  // namespace
}  // namespace tavelle
