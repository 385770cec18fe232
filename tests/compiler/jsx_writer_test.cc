#include "compiler/jsx_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "support/fixtures.h"
#include "support/json_reader.h"
#include "support/same_script_result.h"

namespace tavelle {
namespace {

// The result of one page through the given script path, with which path its
// code took: none when the writer was not tried at all (forced general path,
// or no frame to write into), `WriterFallback::none` when it wrote the code.
struct Compiled {
  CompileOutcome outcome;
  std::optional<WriterFallback> path;
};

Compiled compile(const std::string& page, const std::string& filepath, bool development, bool source_map,
                 bool general) {
  CompileOptions options{page, filepath, development, "docs", source_map};
  options.general_script_path = general;
  StageTimings timings;
  Compiled compiled{compileDocument(options, &timings), std::nullopt};
  for (std::size_t i = 0; i < kWriterFallbacks; ++i)
    if (timings.code_paths[i] != 0) compiled.path = static_cast<WriterFallback>(i);
  return compiled;
}

// Compiles the page through both paths with every option and expects the
// same result; `expected` is the path the writer's side takes.
void expect_same_both_ways(const std::string& page, const std::string& filepath, WriterFallback expected) {
  for (const bool development : {false, true}) {
    for (const bool source_map : {false, true}) {
      SCOPED_TRACE(::testing::Message() << filepath << (development ? " dev" : " prod")
                                      << (source_map ? " map" : "") << ": " << page.substr(0, 80));
      const Compiled direct = compile(page, filepath, development, source_map, false);
      const Compiled general = compile(page, filepath, development, source_map, true);
      EXPECT_EQ(direct.path, expected);
      ASSERT_TRUE(direct.outcome.result && general.outcome.result);
      const CompileResult& a = *direct.outcome.result;
      const CompileResult& b = *general.outcome.result;
      EXPECT_EQ(a.code, b.code);
      EXPECT_EQ(a.exports, b.exports);
      ASSERT_EQ(a.map.has_value(), source_map);
      ASSERT_EQ(b.map.has_value(), source_map);
      if (source_map) {
        EXPECT_EQ(a.map->mappings, b.map->mappings);
        EXPECT_EQ(a.map->names, b.map->names);
      }
      ASSERT_EQ(direct.outcome.diagnostics.size(), general.outcome.diagnostics.size());
    }
  }
}

// Every element and attribute shape Markdown makes, written straight from
// the tree, gives the general path's code, map and exports.
TEST(JsxWriter, MarkdownPagesGiveTheGeneralPathsCode) {
  const std::string long_line(20000, 'x');
  const std::vector<std::string> pages = {
      "",
      "\n\n\n",
      "just one paragraph",
      "# Heading *em* **strong** `code`\n\n## Second ~~gone~~\n\nSetext\n---\n",
      "[external](https://example.com \"title\") [page](./guide.md) [anchor](#x) <https://auto.link> www.x.org\n",
      "![kept](/logo.png \"t\") ![remote](https://x.org/a.png)\n\n[![in link](/i.png)](/)\n",
      // Images the page imports: the imports, then `<img src={image_0} …>`.
      "![local](./a.png) ![](b.png \"title\") ![q\"uo&te](../up/c.png)\n\n[![in link](./d.png)](/)\n\n"
      "| ![cell](./e.png) |\n|-|\n| x |\n\n![again](./a.png)\n",
      "```js\nconst a = \"b\";\n```\n\n```\nplain\n```\n\n    indented\n\n```weird lang{}\nx\n```\n",
      "| a | b | c | d |\n|:-|:-:|-:|-|\n| 1 | 2 | 3 | 4 |\n| 5 |\n",
      "- [ ] todo\n- [x] done\n\n1. one\n2. two\n\n3) three\n\n* a\n\n  b\n",
      "Note[^n] and again[^n] and[^m].\n\n[^n]: The *note*.\n\n[^m]: Two\n\n    paragraphs.\n",
      "<div>raw</div>\n\ntext <span>inline</span> <!-- c --> &amp; &copy;\n\n<!-- only -->\n",
      "Quotes \" and \\\\ back\\slash, tab\tand {braces} <>& \xE2\x80\xA8 sep \x7F del\n\n"
      "[x](/a?b=1&c=\"2\" 'both \" and \\'') [y](/b 'single \" only')\n",
      "# \xC3\x9C" "n\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\n\nemoji \xF0\x9F\x98\x80 text\n",
      long_line + "\n\n" + long_line + " *" + long_line + "*\n",
      "> quote\n> > nested\n\n---\n\nhard  \nbreak\\\nagain\n",
      "::: tip Title\ninside **bold**\n:::\n\n::: warning\nx\n:::\n",
      "---\ntitle: Front\n---\n\n# After frontmatter\n",
  };
  for (const std::string& page : pages) expect_same_both_ways(page, "docs/page.md", WriterFallback::none);
  // A page whose code is too large for the thread's spare buffer: its code
  // is written in pieces, put together once the tree is freed.
  std::string large;
  while (large.size() < 600 * 1024) large += "# Part\n\nSome *text* with a [link](https://example.com) and `code`.\n\n";
  const Compiled direct = compile(large, "docs/page.md", false, true, false);
  const Compiled general = compile(large, "docs/page.md", false, true, true);
  EXPECT_EQ(direct.path, WriterFallback::none);
  ASSERT_TRUE(direct.outcome.result && general.outcome.result);
  EXPECT_EQ(direct.outcome.result->code, general.outcome.result->code);
  ASSERT_TRUE(direct.outcome.result->map && general.outcome.result->map);
  EXPECT_EQ(direct.outcome.result->map->mappings, general.outcome.result->map->mappings);
  // Its html is written in pieces too: a page of one paragraph over and over
  // has the paragraph's html over and over.
  const std::string part = "Some *text* with a [link](https://example.com) and `code`.\n\n";
  const std::optional<CompileResult> one = compile(part, "docs/page.md", false, false, false).outcome.result;
  ASSERT_TRUE(one);
  std::string paragraphs, html;
  while (paragraphs.size() < 800 * 1024) {
    paragraphs += part;
    html += html.empty() ? one->html : "\n" + one->html;
  }
  const std::optional<CompileResult> many = compile(paragraphs, "docs/page.md", false, false, false).outcome.result;
  ASSERT_TRUE(many);
  EXPECT_TRUE(many->html == html) << many->html.size() << " bytes, not " << html.size();
  // An MDX page of nothing but Markdown takes the writer too.
  expect_same_both_ways("# Plain\n\nsome *text* and a [link](/x)\n", "docs/page.mdx", WriterFallback::none);
}

// What the writer leaves to the general path, whole pages: the same code
// either way.
TEST(JsxWriter, PagesItLeavesToTheGeneralPath) {
  struct Case {
    std::string page;
    const char* filepath;
    WriterFallback fallback;
  };
  const Case cases[] = {
      {"# A\n\n<img src=\"./x.png\" />\n", "docs/page.mdx", WriterFallback::authored},
      {"import {X} from './x.js'\n\n# A\n", "docs/page.mdx", WriterFallback::authored},
      {"# A\n\n<X>in</X>\n", "docs/page.mdx", WriterFallback::authored},
      {"text {1 + 1}\n", "docs/page.mdx", WriterFallback::authored},
      {std::string(300, '>') + " deep\n", "docs/page.md", WriterFallback::deep},
      {"[a](/x \"t\x01t\")\n", "docs/page.md", WriterFallback::marker_byte},
  };
  for (const Case& c : cases) expect_same_both_ways(c.page, c.filepath, c.fallback);
}

// Nesting between the two depths at which the printer cuts pieces: a page
// deeper than the mapped cut but not the unmapped one is written straight
// without a map and left to the general path with one.
TEST(JsxWriter, TheDepthLimitDependsOnTheMap) {
  const std::string page = std::string(200, '>') + " deep\n";
  EXPECT_EQ(compile(page, "docs/page.md", false, false, false).path, WriterFallback::none);
  EXPECT_EQ(compile(page, "docs/page.md", false, true, false).path, WriterFallback::deep);
  const std::string shallow = std::string(100, '>') + " deep\n";
  EXPECT_EQ(compile(shallow, "docs/page.md", false, true, false).path, WriterFallback::none);
}

PageFrame frame_of_general_path() {
  const hast::Tree with = frameSampleTree(true), without = frameSampleTree(false);
  const ScriptOutcome a = hastToCode(*with.root, std::nullopt, false, nullptr);
  const ScriptOutcome b = hastToCode(*without.root, std::nullopt, false, nullptr);
  std::optional<PageFrame> frame = pageFrameOf(*a.code, *b.code);
  if (!frame) ADD_FAILURE() << "no frame in:\n" << *a.code;
  return frame.value_or(PageFrame{});
}

// Trees Markdown never makes: no root, and tag names that are no plain
// identifier.
TEST(JsxWriter, TreesMarkdownDoesNotMake) {
  const PageFrame frame = frame_of_general_path();
  hast::Tree tree;
  WriterFallback fallback = WriterFallback::none;
  hast::Node* lone = hast::make_element(tree.arena, "p");
  EXPECT_FALSE(writeMarkdownCode(*lone, frame, false, 0, &fallback));
  EXPECT_EQ(fallback, WriterFallback::not_root);
  for (const char* tag : {"x-y", "svg:rect", "Upper", "a.b"}) {
    hast::Node* const children[] = {hast::make_element(tree.arena, tag)};
    hast::Node* root = hast::make_root(tree.arena, children);
    EXPECT_FALSE(writeMarkdownCode(*root, frame, false, 0, &fallback)) << tag;
    EXPECT_EQ(fallback, WriterFallback::tag_name) << tag;
  }
}

// The frame comes apart into its pieces only from code of the expected
// form; anything else leaves every page to the general path.
TEST(JsxWriter, AFrameOnlyFromCodeOfTheExpectedForm) {
  const hast::Tree with = frameSampleTree(true), without = frameSampleTree(false);
  const std::string a = *hastToCode(*with.root, std::nullopt, false, nullptr).code;
  const std::string b = *hastToCode(*without.root, std::nullopt, false, nullptr).code;
  ASSERT_TRUE(pageFrameOf(a, b));
  EXPECT_FALSE(pageFrameOf(b, b));
  EXPECT_FALSE(pageFrameOf(a, a));
  EXPECT_FALSE(pageFrameOf(a, b + "// more\n"));
  EXPECT_FALSE(pageFrameOf("", ""));
}


// Every page of every fixture file, as Markdown and as MDX, gets the same
// result through the writer as through the general path.
TEST(FixtureJsxWriter, EveryFixturePageGivesTheGeneralPathsResult) {
  const char* files[] = {"commonmark.jsonl",    "gfm-spec.jsonl",          "gfm-ext.jsonl",
                         "gfm-regression.jsonl", "site.jsonl",              "pages-mdxdocs.jsonl",
                         "pages-vue.jsonl",      "random-commonmark.jsonl", "random-gfm.jsonl",
                         "random-mdx.jsonl"};
  std::size_t written = 0, differing = 0;
  for (const char* file : files) {
    for (const std::string& record : testing::fixture_records(file)) {
      const std::optional<json::Value> value = json::parse(record);
      ASSERT_TRUE(value && value->find("source")) << file;
      const std::string& page = value->find("source")->text;
      // As Markdown in production with the map, as MDX in development.
      for (const bool mdx : {false, true}) {
        const bool development = mdx;
        const char* filepath = mdx ? "a.mdx" : "a.md";
        const Compiled direct = compile(page, filepath, development, !development, false);
        if (direct.path != WriterFallback::none) continue;
        ++written;
        const Compiled general = compile(page, filepath, development, !development, true);
        if (!testing::same_script_result(direct.outcome, general.outcome) && ++differing <= 5)
          ADD_FAILURE() << file << " as " << filepath << ": " << page.substr(0, 200);
      }
    }
  }
  EXPECT_EQ(differing, 0u);
  // Most pages are plain Markdown: the writer must have taken them.
  EXPECT_GT(written, 25000u);
}

}  // namespace
}  // namespace tavelle
