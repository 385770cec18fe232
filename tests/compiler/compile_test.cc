#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "compiler/compile.h"

namespace tavelle {
namespace {

TEST(Driver, ChoosesMdxByTheExactSuffix) {
  struct Case {
    const char* path;
    bool mdx;
  } cases[] = {
      {"docs/page.mdx", true}, {".mdx", true},         {"page.MDX", false}, {"page.md", false},
      {"page.mdx.bak", false}, {"mdx", false},         {"", false},         {"a/b/c.mdx", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_mdx_path(c.path), c.mdx) << c.path;
}

TEST(Driver, ConstructSetsDifferOnlyWhereMdxSwitchesThem) {
  markdown::Constructs md = parse_options(false).constructs;
  markdown::Constructs mdx = parse_options(true).constructs;
  EXPECT_TRUE(md.html_flow && md.html_text && md.code_indented && md.autolink);
  EXPECT_FALSE(mdx.html_flow || mdx.html_text || mdx.code_indented || mdx.autolink);
  EXPECT_FALSE(md.mdx_esm || md.mdx_jsx_flow || md.mdx_jsx_text || md.mdx_expression_flow || md.mdx_expression_text);
  EXPECT_TRUE(mdx.mdx_esm && mdx.mdx_jsx_flow && mdx.mdx_jsx_text && mdx.mdx_expression_flow &&
              mdx.mdx_expression_text);
  for (const auto& c : {md, mdx}) {
    EXPECT_TRUE(c.frontmatter && c.gfm_table && c.gfm_strikethrough && c.gfm_autolink_literal &&
                c.gfm_footnote_definition && c.gfm_task_list_item);
    EXPECT_FALSE(c.math_flow || c.math_text);
  }
  EXPECT_FALSE(parse_options(false).single_tilde);
  EXPECT_FALSE(static_cast<bool>(parse_options(false).check_esm));
  EXPECT_TRUE(static_cast<bool>(parse_options(true).check_esm));
}

TEST(Driver, EveryFieldIsFilledForAnEmptyPage) {
  for (const char* path : {"a.md", "a.mdx"}) {
    CompileOutcome outcome = compileDocument({"", path, false, "/"});
    ASSERT_TRUE(std::holds_alternative<CompileResult>(outcome)) << path;
    const CompileResult& result = std::get<CompileResult>(outcome);
    EXPECT_EQ(result.title, "");
    EXPECT_TRUE(result.toc.empty());
    EXPECT_TRUE(result.links.empty());
    EXPECT_TRUE(result.languages.empty());
    EXPECT_EQ(result.frontmatter, "{}");
    EXPECT_EQ(result.html, "");
  }
}

// The construct switches of the two modes, seen through whole compilations.
TEST(Driver, ConstructsOfEachModeEndToEnd) {
  struct Case {
    const char* value;
    const char* md_html;
    const char* mdx_html;
  } cases[] = {
      // Raw HTML and indented code in Markdown; a JSX element, and no
      // indented code, in MDX.
      {"<div>x</div>\n\npara\n\n    code\n", "<p>para</p>\n<pre><code>code\n</code></pre>", "\n<p>para</p>\n<p>code</p>"},
      {"~one~ ~~two~~\n", "<p>~one~ <del>two</del></p>", "<p>~one~ <del>two</del></p>"},
      {"$x$ and $$y$$\n", "<p>$x$ and $$y$$</p>", "<p>$x$ and $$y$$</p>"},
      {"---\ntitle: Hi\n---\n\nText\n", "<p>Text</p>", "<p>Text</p>"},
  };
  for (const Case& c : cases) {
    for (const char* path : {"a.md", "a.mdx"}) {
      const bool mdx = is_mdx_path(path);
      CompileOutcome outcome = compileDocument({c.value, path, false, "/"});
      ASSERT_TRUE(std::holds_alternative<CompileResult>(outcome)) << path << " " << c.value;
      const CompileResult& result = std::get<CompileResult>(outcome);
      EXPECT_EQ(result.html, mdx ? c.mdx_html : c.md_html) << path << " " << c.value;
      const bool jsx_div = result.code.find("<div>") != std::string::npos;
      EXPECT_EQ(jsx_div, mdx && std::string(c.value).starts_with("<div>")) << path << " " << c.value;
      const bool frontmatter = std::string(c.value).starts_with("---");
      EXPECT_EQ(result.frontmatter, frontmatter ? R"({"title":"Hi"})" : "{}") << path << " " << c.value;
      EXPECT_EQ(result.code.find("title: Hi"), std::string::npos) << path;
    }
  }
}

}  // namespace
}  // namespace tavelle
