#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "compiler/compile.h"
#include "support/small_stack.h"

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
    ASSERT_TRUE(outcome.result) << path;
    EXPECT_TRUE(outcome.diagnostics.empty()) << path;
    const CompileResult& result = *outcome.result;
    EXPECT_EQ(result.title, "");
    EXPECT_TRUE(result.toc.empty());
    EXPECT_TRUE(result.links.empty());
    EXPECT_TRUE(result.languages.empty());
    EXPECT_EQ(result.frontmatter, "{}");
    EXPECT_EQ(result.html, "");
  }
}

// Each toc entry links to its heading: its id is the id the heading gets in
// the page. Each page's last heading is the entry shown.
TEST(Driver, TocEntriesLinkToTheAnchorsOfTheirHeadings) {
  struct Case {
    const char* page;
    const char* toc_text;
    const char* md_id;   // toc id and anchor id in Markdown
    const char* mdx_id;  // and in MDX
    const char* mdx_text = nullptr;  // when MDX reads other text
  } cases[] = {
      // The toc text keeps the markers; the anchor leaves emphasis out.
      {"## Use **bold** and *it*", "Use **bold** and *it*", "use--and", "use--and"},
      // Text in Markdown, an expression in MDX: the custom id either way.
      {"## Setup {#custom}", "Setup", "custom", "custom"},
      {"## The `code` part", "The `code` part", "the-code-part", "the-code-part"},
      {"## [Link](./x.md) here", "Link here", "link-here", "link-here"},
      // The depth-1 heading has used up "intro".
      {"# Intro\n\n## Intro", "Intro", "intro-1", "intro-1"},
      {"# Intro {#start}\n\n## Intro", "Intro", "intro", "intro"},
      // A custom id is not recorded; the entry's own slug numbers on.
      {"## Setup\n\n## Setup {#setup}\n\n## Setup", "Setup", "setup-1", "setup-1"},
      // In MDX the braces hold an expression, which is no part of the text.
      {"## Sum {1 + 1}", "Sum {1 + 1}", "sum-1--1", "sum", "Sum"},
      {"Two\\\nlines\n---", "Twolines", "twolines", "twolines"},
  };
  for (const Case& c : cases) {
    for (const char* path : {"a.md", "a.mdx"}) {
      const bool mdx = is_mdx_path(path);
      const std::string id = mdx ? c.mdx_id : c.md_id;
      CompileOutcome outcome = compileDocument({c.page, path, false, "/"});
      ASSERT_TRUE(outcome.result) << path << " " << c.page;
      const CompileResult& result = *outcome.result;
      ASSERT_FALSE(result.toc.empty()) << path << " " << c.page;
      EXPECT_EQ(result.toc.back().text, mdx && c.mdx_text ? c.mdx_text : c.toc_text) << path << " " << c.page;
      EXPECT_EQ(result.toc.back().id, id) << path << " " << c.page;
      const std::string heading = result.html.substr(result.html.rfind("<h2"));
      EXPECT_TRUE(heading.starts_with("<h2 id=\"" + id + "\">")) << path << " " << heading;
      EXPECT_NE(heading.find("href=\"#" + id + "\""), std::string::npos) << path << " " << heading;
    }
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
      ASSERT_TRUE(outcome.result) << path << " " << c.value;
      const CompileResult& result = *outcome.result;
      EXPECT_EQ(result.html, mdx ? c.mdx_html : c.md_html) << path << " " << c.value;
      const bool jsx_div = result.code.find("<div>") != std::string::npos;
      EXPECT_EQ(jsx_div, mdx && std::string(c.value).starts_with("<div>")) << path << " " << c.value;
      const bool frontmatter = std::string(c.value).starts_with("---");
      EXPECT_EQ(result.frontmatter, frontmatter ? R"({"title":"Hi"})" : "{}") << path << " " << c.value;
      EXPECT_EQ(result.code.find("title: Hi"), std::string::npos) << path;
    }
  }
}

// Every kind of problem comes back as data, in the order found, placed in
// the page; `report_of` gives the lines that compile and compileSync write.
TEST(Driver, ProblemsComeBackAsPlacedDiagnostics) {
  using S = DiagnosticSource;
  struct Case {
    const char* value;
    const char* path;
    S source;
    bool fatal;
    std::size_t line, column, offset;
    const char* report;  // what compileSync writes; "" for a fatal problem, which is thrown
  } cases[] = {
      {"# T\n\nText {unclosed\n", "a.mdx", S::markdown, false, 3, 15, 19, nullptr},
      {"import {a} from \"b\"\nexport const = 1\n\n# x\n", "a.mdx", S::esm, false, 2, 14, 33, nullptr},
      {"# T\n\nSum: {1 +}\n", "a.mdx", S::expression, false, 3, 10, 14, nullptr},
      {"export default function A() {}\n\nexport default function B() {}\n", "a.mdx", S::layout, false, 3, 1, 32,
       "Failed to process file: a.mdx\n"},
      {"---\ntitle: x\nbad: [\n---\n# T\n", "a.md", S::frontmatter, true, 4, 1, 20, ""},
      {"---\na: 1\na: 2\n---\n", "a.md", S::frontmatter, true, 3, 1, 9, ""},
      {"Text [up](../x.md) here\n", "docs/a.md", S::link, false, 1, 6, 5,
       "Warning: The link is invalid: ../x.md because the target path is out of the root dir: docs\n"},
  };
  for (const Case& c : cases) {
    CompileOutcome outcome = compileDocument({c.value, c.path, false, "docs"});
    ASSERT_EQ(outcome.diagnostics.size(), 1u) << c.value;
    const Diagnostic& d = outcome.diagnostics[0];
    EXPECT_EQ(d.source, c.source) << c.value;
    EXPECT_EQ(d.fatal, c.fatal) << c.value;
    EXPECT_EQ(outcome.result.has_value(), !c.fatal) << c.value;
    EXPECT_EQ(d.severity, c.source == S::link ? Severity::warning : Severity::error) << c.value;
    ASSERT_TRUE(d.start) << c.value;
    EXPECT_EQ(d.start->line, c.line) << c.value;
    EXPECT_EQ(d.start->column, c.column) << c.value;
    EXPECT_EQ(d.start->offset, c.offset) << c.value;
    const DiagnosticReport report = report_of(d, c.path);
    EXPECT_EQ(report.to_stdout, c.source == S::link) << c.value;
    if (c.report == nullptr) {
      // The parse-failure form: the quoted path, then the quoted placed reason.
      const std::string placed = std::to_string(c.line) + ":" + std::to_string(c.column) + ": " + d.reason;
      EXPECT_EQ(report.text, "File: \"" + std::string(c.path) + "\"\nError: \"" + placed + "\"\n") << c.value;
    } else if (*c.report != '\0') {
      EXPECT_EQ(report.text, c.report) << c.value;
    }
  }
}

// The ESM blocks of a page become one module: what a bundler would reject
// in it (a name declared or exported twice across blocks, a name the
// compiled page declares itself) fails the page like an ESM syntax error,
// placed at the second declaration or export; the code is then the empty
// page's. `export {x}` names only what its own block declares.
TEST(Driver, TheEsmBlocksOfAPageAreCheckedAsOneModule) {
  struct Case {
    const char* value;
    const char* message;  // placed reason, or "" for a valid module
  } cases[] = {
      {"export const a = 1\n\nexport const a = 1\n", "3:14: Identifier 'a' has already been declared"},
      {"import a from 'a'\n\n# T\n\nexport function a() {}\n", "5:17: Identifier 'a' has already been declared"},
      {"import {a} from 'a'\n\nimport {b as a} from 'b'\n", "3:14: Identifier 'a' has already been declared"},
      {"export const {a, b: [c]} = d\n\nexport let c = 1\n", "3:12: Identifier 'c' has already been declared"},
      {"export {Home as der}\n", "1:9: Export 'Home' is not defined"},
      {"export const a = 1\n\nexport {a as b} from 'x'\n\nexport {c as b} from 'y'\n", "5:14: Duplicate export of 'b'"},
      {"export const a = 1\n\nexport {a} from 'a'\n", "3:9: Duplicate export of 'a'"},
      {"import {a} from 'a'\n\nexport {a}\n", "3:9: Export 'a' is not defined"},
      {"export {MDXContent as Page}\n", "1:9: Export 'MDXContent' is not defined"},
      // The compiled page declares its own names beside the blocks.
      {"export const MDXContent = 1\n", "1:14: Identifier 'MDXContent' is declared by the compiled page itself"},
      {"export function _createMdxContent() {}\n",
       "1:17: Identifier '_createMdxContent' is declared by the compiled page itself"},
      {"import {_provideComponents} from 'x'\n",
       "1:9: Identifier '_provideComponents' is declared by the compiled page itself"},
      {"export default function L() {}\n\nexport const MDXLayout = 1\n",
       "3:14: Identifier 'MDXLayout' is declared by the compiled page itself"},
      // Valid: a re-export from a source, an import exported again, a
      // declaration on a later line (the block runs on past the blank line
      // to reach it), the layout (which stops being an export).
      {"export {Home as der} from './home'\n", ""},
      {"import {a} from 'a'\nexport {a}\n", ""},
      {"export {f as g}\n\nexport function f() {}\n", ""},
      {"import Layout from './l'\nexport {Layout as default}\n", ""},
      // Without a layout the page declares no MDXLayout; its own names may be exported.
      {"export const MDXLayout = 1\n", ""},
  };
  const std::string empty_page = compileDocument({"", "a.mdx", false, "/"}).result.value().code;
  for (const Case& c : cases) {
    CompileOutcome outcome = compileDocument({c.value, "a.mdx", false, "/"});
    ASSERT_TRUE(outcome.result) << c.value;
    if (*c.message == '\0') {
      EXPECT_TRUE(outcome.diagnostics.empty()) << c.value << ": " << outcome.diagnostics[0].reason;
      EXPECT_NE(outcome.result->code, empty_page) << c.value;
      continue;
    }
    ASSERT_EQ(outcome.diagnostics.size(), 1u) << c.value;
    const Diagnostic& d = outcome.diagnostics[0];
    EXPECT_EQ(d.source, DiagnosticSource::esm) << c.value;
    ASSERT_TRUE(d.start) << c.value;
    std::string expected = c.message;
    expected.insert(expected.find(": ") + 2, "Could not parse esm with tavelle-es: ");
    EXPECT_EQ(std::to_string(d.start->line) + ":" + std::to_string(d.start->column) + ": " + d.reason, expected);
    EXPECT_EQ(outcome.result->code, empty_page) << c.value;
  }
}

// The page's content is a plain function, so an expression may await only
// inside an async function or arrow of its own; the ESM blocks are module
// code, where `await` stands at the top level.
TEST(Driver, AwaitOnlyInsideAnAsyncFunctionOfTheExpression) {
  struct Case {
    const char* page;
    const char* place;  // of the rejection, or "" for a valid page
  } cases[] = {
      {"x {await 1}\n", "1:4"},
      {"{await a}\n", "1:2"},
      {"<A b={await c} />\n", "1:7"},
      {"<A {...await c} />\n", "1:8"},
      {"x {() => await 1}\n", "1:10"},
      {"x {function () { await 1 }}\n", "1:18"},
      {"x {async () => await 1}\n", ""},
      {"<A b={(async function () { await c })()} />\n", ""},
      {"export const a = await b\n\n{a}\n", ""},
  };
  for (const Case& c : cases) {
    CompileOutcome outcome = compileDocument({c.page, "a.mdx", false, "/"});
    ASSERT_TRUE(outcome.result) << c.page;
    if (*c.place == '\0') {
      EXPECT_TRUE(outcome.diagnostics.empty()) << c.page << ": " << outcome.diagnostics[0].reason;
      EXPECT_NE(outcome.result->code.find("await"), std::string::npos) << c.page;
      continue;
    }
    ASSERT_EQ(outcome.diagnostics.size(), 1u) << c.page;
    const Diagnostic& d = outcome.diagnostics[0];
    EXPECT_EQ(d.source, DiagnosticSource::expression) << c.page;
    ASSERT_TRUE(d.start) << c.page;
    EXPECT_EQ(std::to_string(d.start->line) + ":" + std::to_string(d.start->column), c.place) << c.page;
    EXPECT_EQ(d.reason, "Could not parse expression with tavelle-es: 'await' is only valid inside an async function or arrow here") << c.page;
  }
}

TEST(Driver, ProblemsOfOnePageComeInTheOrderFound) {
  CompileOutcome outcome = compileDocument({"[a](../../a.md)\n\n{1 +}\n\n[b](../../b.md)\n", "docs/a.mdx", false, "docs"});
  ASSERT_TRUE(outcome.result);
  ASSERT_EQ(outcome.diagnostics.size(), 3u);
  EXPECT_EQ(outcome.diagnostics[0].source, DiagnosticSource::link);
  EXPECT_EQ(outcome.diagnostics[1].source, DiagnosticSource::link);
  EXPECT_EQ(outcome.diagnostics[1].start->line, 5u);
  EXPECT_EQ(outcome.diagnostics[2].source, DiagnosticSource::expression);
}

TEST(Driver, ListsTheNamesThePageExportsItself) {
  const char* page =
      "export const {a, b: [c, ...d], e = 1, ...f} = {}, g = 2\nexport function h() {}\nexport class I {}\n"
      "export {a as j, c as \"k l\"}\nexport * as m from \"x\"\nexport * from \"y\"\n"
      "export default function L() {}\n\n# x\n";
  CompileOutcome outcome = compileDocument({page, "a.mdx", false, ""});
  ASSERT_TRUE(outcome.result);
  EXPECT_EQ(outcome.result->exports,
            (std::vector<std::string>{"a", "c", "d", "e", "f", "g", "h", "I", "j", "k l", "m"}));
  CompileOutcome plain = compileDocument({"# x\n", "a.md", false, ""});
  EXPECT_TRUE(plain.result->exports.empty());
}

// The references of a page: every link as written, in the order of `links`,
// with the place of the element (generated anchors and footnote links have
// none); the local images in import order; the ids of every element walked.
TEST(Driver, ReferencesPlaceLinksAndImagesAndListTheIds) {
  const std::string value =
      "# Intro\n"
      "\n"
      "See [setup](./setup.md#install) and [top](#intro).[^1]\n"
      "\n"
      "##### Deep {#deep-one}\n"
      "\n"
      "<Card id=\"card\">[hidden](./hidden.md)</Card>\n"
      "\n"
      "  ![shot](./shot.png) <img src=\"../up.png\" />\n"
      "\n"
      "[^1]: Note.\n";
  PageReferences references;
  CompileOutcome outcome = compileDocument({value, "docs/guide/start.mdx", false, "docs"}, nullptr, &references);
  ASSERT_TRUE(outcome.result);
  const CompileResult& result = *outcome.result;
  EXPECT_EQ(result.links, (std::vector<std::string>{"#intro", "/guide/setup#install", "#intro", "#fn-1",
                                                    "#deep-one", "#fnref-1"}));
  ASSERT_EQ(references.links.size(), result.links.size());
  struct Expected {
    const char* target;
    std::size_t line;
    std::size_t column;  // 0: no place
  } links[] = {{"#intro", 0, 0}, {"./setup.md#install", 3, 5}, {"#intro", 3, 37}, {"#fn-1", 0, 0},
               {"#deep-one", 0, 0}, {"#fnref-1", 0, 0}};
  for (std::size_t i = 0; i < references.links.size(); ++i) {
    const PageReferences::Reference& link = references.links[i];
    EXPECT_EQ(link.target, links[i].target) << i;
    EXPECT_EQ(link.place.has_value(), links[i].line != 0) << i;
    if (link.place) {
      EXPECT_EQ(link.place->line, links[i].line) << i;
      EXPECT_EQ(link.place->column, links[i].column) << i;
    }
  }
  ASSERT_EQ(references.images.size(), 2u);
  EXPECT_EQ(references.images[0].target, "./shot.png");
  ASSERT_TRUE(references.images[0].place);
  EXPECT_EQ(references.images[0].place->line, 9u);
  EXPECT_EQ(references.images[0].place->column, 3u);
  EXPECT_EQ(references.images[1].target, "../up.png");
  ASSERT_TRUE(references.images[1].place);
  EXPECT_EQ(references.images[1].place->column, 23u);
  EXPECT_EQ(references.ids, (std::vector<std::string>{"intro", "fnref-1", "deep-one", "card",
                                                      "footnote-label", "fn-1"}));

  // Without references the result is the same.
  CompileOutcome plain = compileDocument({value, "docs/guide/start.mdx", false, "docs"});
  ASSERT_TRUE(plain.result);
  EXPECT_EQ(plain.result->code, result.code);
  EXPECT_EQ(plain.result->links, result.links);
}

// A page whose frontmatter holds doubled quotes, whole through the compile;
// the sanitizer build's LeakSanitizer fails it if any of it leaks.
TEST(Driver, FrontmatterWithDoubledQuotes) {
  CompileOutcome outcome = compileDocument({"---\na: 'x''''''''''y'\n---\n\n# T\n", "a.md", false, "/"});
  ASSERT_TRUE(outcome.result);
  EXPECT_EQ(outcome.result->frontmatter, R"({"a":"x'''''y"})");
  EXPECT_EQ(outcome.result->title, "T");
}

}  // namespace
}  // namespace tavelle

namespace tavelle {
namespace {

// `before`, `open` × depth, `middle`, `close` × depth, `after`.
std::string nested(std::string_view before, std::string_view open, std::string_view middle, std::string_view close,
                   int depth, std::string_view after = "\n") {
  std::string text(before);
  for (int i = 0; i < depth; ++i) text += open;
  text += middle;
  for (int i = 0; i < depth; ++i) text += close;
  text += after;
  return text;
}

// Deep pages on the smallest stack the module is meant for. Every stage
// either works in loops (the Markdown parser, the tree conversions and
// passes, the YAML conversion) or stops where the stack would run out (the
// ECMAScript parser and printer), so each compilation returns: with its
// result, with a "too deep" message where a part had to be rejected, or,
// for frontmatter, with its failure.
TEST(Driver, DeepPagesCompileOnA64KiBStack) {
  enum class Outcome { Compiled, TooDeep, FrontmatterFailure };
  struct Case {
    const char* name;
    std::string value;
    const char* path;
    Outcome outcome;
  } cases[] = {
      {"parentheses in an expression", nested("{", "(", "1", ")", 261, "}\n"), "page.mdx", Outcome::TooDeep},
      {"brackets in an expression", nested("{", "[", "", "]", 264, "}\n"), "page.mdx", Outcome::TooDeep},
      {"parentheses in an export", nested("export const a = ", "(", "1", ")", 259), "page.mdx", Outcome::TooDeep},
      {"an attribute value", nested("<a b={", "[", "", "]", 20000, "} />\n"), "page.mdx", Outcome::TooDeep},
      {"block quotes", nested("", "> ", "a", "", 20000), "page.md", Outcome::Compiled},
      {"block quotes in MDX", nested("", "> ", "{[[1]]}", "", 20000), "page.mdx", Outcome::Compiled},
      {"list items", nested("", "- ", "a", "", 20000), "page.md", Outcome::Compiled},
      {"emphasis", nested("", "*a _", "x", "_ a*", 5000), "page.md", Outcome::Compiled},
      {"JSX elements", nested("", "<a>", "", "</a>", 20000), "page.mdx", Outcome::Compiled},
      {"YAML", nested("---\na: ", "[", "", "]", 20000, "\n---\n"), "page.md", Outcome::FrontmatterFailure},
  };
  testing::run_on_small_stack(
      [&] {
        for (const Case& c : cases) {
          CompileOutcome outcome = compileDocument({c.value, c.path, false, "."});
          std::string reasons;
          for (const Diagnostic& d : outcome.diagnostics) reasons += d.reason + "\n";
          switch (c.outcome) {
            case Outcome::Compiled:
              EXPECT_TRUE(outcome.result) << c.name;
#ifdef TAVELLE_SANITIZE
              // Sanitizer frames are several times larger: the parser or the
              // printer may run out where they do not otherwise, and say so.
              if (reasons.find("Nesting too deep") != std::string::npos) break;
#endif
              EXPECT_EQ(reasons.substr(0, 300), "") << c.name;
              break;
            case Outcome::TooDeep:
              EXPECT_TRUE(outcome.result) << c.name;
              EXPECT_NE(reasons.find("Nesting too deep"), std::string::npos) << c.name << ": " << reasons.substr(0, 300);
              break;
            case Outcome::FrontmatterFailure:
              EXPECT_FALSE(outcome.result) << c.name;
              EXPECT_NE(reasons.find("nest deeper than"), std::string::npos) << c.name << ": " << reasons.substr(0, 300);
              break;
          }
        }
      },
      64 * 1024);
}

}  // namespace
}  // namespace tavelle
