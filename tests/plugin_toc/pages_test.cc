// Runs the Markdown-tree passes, and the anchor pass whose ids the table of
// contents takes, over the expected trees of the shared fixtures (real
// documentation pages and hand-written site cases).

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "code_languages/code_languages.h"
#include "compiler/mdast_util_to_hast.h"
#include "plugin_frontmatter/plugin_frontmatter.h"
#include "plugin_header_anchor/plugin_header_anchor.h"
#include "plugin_toc/plugin_toc.h"
#include "support/fixture_tree.h"
#include "support/fixtures.h"

namespace tavelle {
namespace {

using json::Value;

// A fixture record whose tree is still JSON. The name labels failures and serves as the key for
// looking pages up.
struct Page {
  std::string name;
  Value mdast;
};

// Takes one JSON record per line. A record without a name, or whose mdast is not an object, is
// left out without failing the test.
std::vector<Page> load(const std::string& file) {
  std::vector<Page> pages;
  for (const std::string& line : testing::fixture_records(file)) {
    auto json = json::parse(line);
    // A bad line fails the test but the remaining lines still load. ASSERT cannot be used here, as
    // it needs a function that returns void.
    EXPECT_TRUE(json.has_value()) << file;
    if (!json) continue;
    const Value* name = json->find("name");
    const Value* tree = json->find("mdast");
    // Both pointers lead into json, which ends with this round of the loop, so the text and the
    // tree are copied.
    if (name && tree && tree->kind == Value::Kind::Object) pages.push_back({name->text, *tree});
  }
  return pages;
}

// What remains of a page after its document is gone. children_after is the root's child count once
// the passes have run, which shows whether a frontmatter node was taken out.
struct Passes {
  TocOutput toc;
  std::string frontmatter;
  std::vector<std::string> languages;
  std::size_t children_after = 0;
};

// Builds its own document from the JSON on each call, so one stored tree can be run many times
// without one run affecting the next. The table of contents is read first, then the frontmatter
// pass runs on the same tree, and only then is the HTML tree made from it.
Passes run_passes(const Value& tree) {
  mdast::Document doc;
  doc.root = testing::TreeBuilder(doc).build(tree);
  Passes out;
  out.toc = plugin_toc(doc.root);
  auto frontmatter = plugin_frontmatter(doc.root);
  // The pass returns either an error or a string. Both end up in one string field, with "failure:
  // " in front of an error, so callers can compare plain text.
  if (auto* error = std::get_if<FrontmatterError>(&frontmatter)) {
    out.frontmatter = "failure: " + error->message;
  } else {
    out.frontmatter = std::get<std::string>(frontmatter);
  }
  out.languages = collectCodeLanguages(doc.root);
  // The entries take the ids the anchor pass gives their headings.
  hast::Tree page = mdast_util_to_hast(doc.root);
  // Must follow both passes: it needs the entries from plugin_toc and the ids the anchor pass
  // returns for this page.
  useHeadingIds(out.toc, plugin_header_anchor(page));
  for (mdast::Node* child : mdast::children(doc.root)) {
    EXPECT_NE(child->type, mdast::NodeType::Yaml) << "the frontmatter node stays in the tree";
  }
  out.children_after = doc.root->child_count();
  return out;
}

// Checks rules that hold whatever a page says, not exact output, so new fixture pages need no new
// expectations.
TEST(FixturePages, EveryPageGoesThroughTheMarkdownTreePasses) {
  std::size_t pages = 0, with_frontmatter = 0, entries = 0;
  for (const char* file : {"pages-mdxdocs.jsonl", "pages-vue.jsonl", "site.jsonl"}) {
    for (const Page& page : load(file)) {
      ++pages;
      Passes out = run_passes(page.mdast);
      // Depth 1 headings go to the title and those deeper than 4 get no entry, which leaves 2 to
      // 4.
      for (const TocItem& item : out.toc.toc) {
        EXPECT_GE(item.depth, 2) << page.name;
        EXPECT_LE(item.depth, 4) << page.name;
        EXPECT_EQ(item.id.find_first_of(" \t\n"), std::string::npos) << page.name << ": " << item.id;
      }
      entries += out.toc.toc.size();
      // "{}" is the result without YAML frontmatter, so anything else counts here, the text of a
      // failure included.
      if (out.frontmatter != "{}") ++with_frontmatter;
      // Real pages hold valid frontmatter; only the deliberately broken case fails.
      if (page.name.rfind("fm-invalid-yaml", 0) != 0) {
        // Searching backwards from position 0 can only match at the very start, so this asks
        // whether the text begins with "failure: ".
        EXPECT_EQ(out.frontmatter.rfind("failure: ", 0), std::string::npos) << page.name << ": " << out.frontmatter;
      }
    }
  }
  // Lower bounds, so that the test cannot pass just because the fixture files gave few or no
  // pages.
  EXPECT_GT(entries, 500u);
  EXPECT_GE(with_frontmatter, 29u);
}

TEST(FixturePages, ExactResultsOfSelectedPages) {
  // emplace keeps an entry that is already there, so for a name found twice the tree loaded first
  // is used.
  std::map<std::string, Value> trees;
  for (const char* file : {"pages-vue.jsonl", "site.jsonl"})
    for (Page& page : load(file)) trees.emplace(page.name, std::move(page.mdast));

  // Gives one line for the title and then one per entry, as in "3 The `code` part #the-code-part".
  // An unknown page name makes at() throw, which fails the test.
  auto toc_of = [&](const std::string& name) {
    std::vector<std::string> out;
    Passes passes = run_passes(trees.at(name));
    out.push_back("title: " + passes.toc.title);
    for (const TocItem& item : passes.toc.toc)
      out.push_back(std::to_string(item.depth) + " " + item.text + " #" + item.id);
    return out;
  };
  // The id leaves out the emphasised words. Between "Use" and "and" the two spaces around the
  // missing word remain and become two hyphens: use--and.
  EXPECT_EQ(toc_of("headings-custom-ids.md"), (std::vector<std::string>{
                                                  "title: Intro",
                                                  "2 Intro #intro",
                                                  "2 Use **bold** and *it* #use--and",
                                                  "3 The `code` part #the-code-part",
                                                  "4 Link here #link-here",
                                              }));
  // In MDX the braces are an expression, which gives the title its id too.
  EXPECT_EQ(toc_of("headings-custom-ids.mdx"), (std::vector<std::string>{
                                                   "title: Intro",
                                                   "2 Intro #intro",
                                                   "2 Use **bold** and *it* #use--and",
                                                   "3 The `code` part #the-code-part",
                                                   "4 Link here #link-here",
                                               }));
  // Here "title: x" comes out as a depth 2 heading and not as frontmatter. With no depth 1 heading
  // the title stays empty.
  EXPECT_EQ(toc_of("fm-not-first.md"), (std::vector<std::string>{"title: ", "2 title: x #title-x"}));

  EXPECT_EQ(run_passes(trees.at("fm-yaml.md")).frontmatter, R"({"title":"Hello","tags":["a","b"]})");
  EXPECT_EQ(run_passes(trees.at("fm-yaml.mdx")).frontmatter, R"({"title":"Hello","tags":["a","b"]})");
  // TOML is not converted, so the result is the same as for a page without frontmatter.
  EXPECT_EQ(run_passes(trees.at("fm-toml.md")).frontmatter, "{}");
  EXPECT_EQ(run_passes(trees.at("fm-toml.md")).children_after, 2u);  // the TOML node stays
  EXPECT_EQ(run_passes(trees.at("fm-empty.md")).frontmatter, "{}");
  // The message puts an ideographic full stop, U+3002, between the faulty text and the parser's
  // reason, followed by line and column.
  EXPECT_EQ(run_passes(trees.at("fm-invalid-yaml.md")).frontmatter,
            "failure: Failed to parse yaml: a: [b\u3002flow sequence without a closing bracket at line 2, column 1");

  EXPECT_EQ(run_passes(trees.at("code-lang-meta.md")).languages, (std::vector<std::string>{"ts", "py"}));
  EXPECT_TRUE(run_passes(trees.at("code-in-list.md")).languages.empty());
  EXPECT_EQ(run_passes(trees.at("container-inner-heading.md")).languages, (std::vector<std::string>{"js"}));
}

}  // namespace
}  // namespace tavelle
