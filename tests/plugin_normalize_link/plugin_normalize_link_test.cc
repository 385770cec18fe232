/*
 * Checks how page links and local images in an HTML tree are rewritten for a docs root. A table
 * drives normalizeLink over single addresses. The other tests build small trees with the element,
 * prop and list helpers, run normalizeLinks and compare the returned links, the warnings and a
 * text dump of the tree. normalizeLinks changes the tree in place, so a run that is to be compared
 * with another starts from a newly built tree.
 */
#include "plugin_normalize_link/plugin_normalize_link.h"

#include "external_links/external_links.h"
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "external_links/external_links.h"
#include "support/hast_build.h"
#include "support/hast_dump.h"
#include "support/small_stack.h"

namespace tavelle {
namespace {

using hast::PropertyValue;
using testing::dump;
using testing::jsx;
using testing::nodes;
using testing::str;

// One row of the table: url is the link as written and filepath the page that holds it. The root
// is no field, because the loop passes "docs" for every row.
struct LinkCase {
  const char* url;
  const char* filepath;
  const char* expected;
  const char* warning;  // "" for none
};

TEST(NormalizeLink, RewritesPageLinksToRoutes) {
  // The page sits one directory below the root, in /guide. One "../" therefore still stays inside
  // the root, while two climb out of it.
  const char* page = "docs/guide/start.md";
  // "../api/index.mdx#options" steps from /guide up to the root, loses ".mdx" and keeps its
  // fragment: /api/index#options. A path without a leading dot counts from the root, so
  // "guide/faq.md" gives /guide/faq, not /guide/guide/faq. Climbing out gives a warning but still
  // an address: "../../x.md" ends as /x, and one more "../" stays visible in /../x. For a page
  // outside the root only backslashes are turned, so "..\x.md" becomes "../x.md" with its
  // extension.
  const std::vector<LinkCase> cases = {
      {"https://example.com/a.md", page, "https://example.com/a.md", ""},
      {"http://x.org", page, "http://x.org", ""},
      {"mailto:a@b.c", page, "mailto:a@b.c", ""},
      {"tel:123", page, "tel:123", ""},
      {"javascript:void(0)", page, "javascript:void(0)", ""},
      {"#install", page, "#install", ""},
      {"./setup.md", page, "/guide/setup", ""},
      {"../api/index.mdx#options", page, "/api/index#options", ""},
      {"./shot.png", page, "./shot.png", ""},
      {"./Shot.PNG", page, "./Shot.PNG", ""},
      {"guide/faq.md", page, "/guide/faq", ""},
      {"/guide/faq.md", page, "/guide/faq", ""},
      {"//guide/faq.md", page, "/guide/faq", ""},
      {"../../x.md", page, "/x",
       "The link is invalid: ../../x.md because the target path is out of the root dir: docs"},
      {"../../../x.md", page, "/../x",
       "The link is invalid: ../../../x.md because the target path is out of the root dir: docs"},
      {"./a/./b.md", page, "/guide/a/b", ""},
      {"./release-2.0/intro", page, "/guide/release-2.0/intro", ""},
      // Only the extension that ends the path goes; ".md" inside a name stays.
      {"./docs.md-notes/intro.md", page, "/guide/docs.md-notes/intro", ""},
      {"./setup.md#x.md", page, "/guide/setup#x.md", ""},
      {"./Setup.MD", page, "/guide/Setup.MD", ""},
      {"./setup.md?raw", page, "/guide/setup.md?raw", ""},
      {"a\\b.md", page, "/a/b", ""},
      {"", page, "/", ""},
      {"./setup.md", "other/start.md", "./setup.md", ""},
      {"..\\x.md", "other/start.md", "../x.md", ""},
      {"./setup.md", "docs/start.md", "/setup", ""},
      {"../x.md", "docs/start.md", "/x",
       "The link is invalid: ../x.md because the target path is out of the root dir: docs"},
      {"./setup.md", "docs", "/setup", ""},
      {"./setup.md", "docs//guide/./start.md", "/guide/setup", ""},
      // A "#" in a directory of the page's path is not the link's fragment.
      {"./intro.md", "docs/c#/start.md", "/c#/intro", ""},
      {"./intro.md#a", "docs/c#/start.md", "/c#/intro#a", ""},
      // "./" steps go; "./" inside "../", in a name or in the fragment stays.
      {"././a/./b.md", page, "/guide/a/b", ""},
      {"./../api/x.md", page, "/api/x", ""},
      {"./x/../y.md", page, "/guide/x/../y", ""},
      {"./v1./a.md", page, "/guide/v1./a", ""},
      {"./a.md#./y", page, "/guide/a#./y", ""},
  };
  for (const LinkCase& c : cases) {
    // Declared inside the loop so that a warning from one row cannot show up in the next.
    std::optional<std::string> warning;
    const std::string result = normalizeLink(c.url, "docs", c.filepath, warning);
    // value_or folds a missing warning into "", so a row cannot tell a missing warning from an
    // empty one.
    EXPECT_EQ(warning.value_or(""), c.warning) << c.url << " on " << c.filepath;
    EXPECT_EQ(result, c.expected) << c.url << " on " << c.filepath;
  }
}

// Adds the properties one by one in the order given, which is also the order in which the expected
// dumps list them.
hast::Node* element(const char* tag, std::vector<hast::Property> properties, std::vector<hast::Node*> children = {}) {
  hast::Node* node = testing::element(tag, children);
  for (const hast::Property& property : properties) testing::with(node, property.name, property.value);
  return node;
}

// For string values only. Tests that need a boolean or a token list as the value write the name
// and value pair out by hand.
hast::Property prop(const char* name, std::string_view value) { return {name, str(value)}; }

// Fixes the type as a vector of node pointers, which is what element takes for its children.
template <typename... N>
std::vector<hast::Node*> list(N... n) {
  return nodes(n...);
}

// A link comes before the links nested in it, so /guide/one precedes #inner. Addresses are listed
// as they stand after rewriting, including those that did not change. A boolean or token-list href
// is passed over, but the children below it are still visited: two.mdx is found under href=true.
TEST(NormalizeLinks, ReportsEveryStringHrefInDocumentOrder) {
  // A link inside a JSX element is neither listed nor rewritten; the dump below still shows
  // ./hidden.md.
  hast::Node* card = jsx("Card", {}, list(element("a", {prop("href", "./hidden.md")})));
  hast::Tree root(testing::root(
      element("p", {}, list(element("a", {prop("href", "./one.md")}, list(element("a", {prop("href", "#inner")}))),
                            element("a", {prop("href", "https://x.org")}))),
      element("a", {{"href", PropertyValue::of_boolean(true)}}, list(element("a", {prop("href", "two.mdx")}))),
      element("a", {{"href", testing::space_separated({"./x.md"})}}), element("a", {}), card));
  const std::vector<std::string> links = normalizeLinks(root, "docs", "docs/guide/start.md").links;
  EXPECT_EQ(links, (std::vector<std::string>{"/guide/one", "#inner", "https://x.org", "/two"}));
  // The list alone would not show that the tree was changed too, or that the skipped href values
  // kept their form.
  EXPECT_EQ(dump(root),
            "root(p(a{href=\"/guide/one\"}(a{href=\"#inner\"}),a{href=\"https://x.org\"}),a{href=true}(a{href=\"/two\"}),"
            "a{href=[./x.md]},a,<Card>(a{href=\"./hidden.md\"}))");
}

// Marking external links in the normalization's walk gives what the
// external-links pass gives when it runs first: links inside JSX elements
// are marked too, and a link is judged by its address as written, not as
// rewritten (a page outside the root turns http:\\y.org into http://y.org).
TEST(NormalizeLinks, MarksExternalLinksInTheSameWalk) {
  // A function rather than one shared tree, because both passes change what they are given and the
  // two runs must start from equal input.
  auto page = [] {
    hast::Node* card = jsx("Card", {}, list(element("p", {}, list(element("a", {prop("href", "https://in.jsx")})))));
    return hast::Tree(testing::root(
        element("p", {}, list(element("a", {prop("href", "http://x.org"), prop("title", "T")}),
                              element("a", {prop("href", "http:\\\\y.org")}), element("a", {prop("href", "./a.md")}))),
        element("a", {{"href", PropertyValue::of_boolean(true)}}), card));
  };
  // Under the root ./a.md is rewritten; for the page outside it stays as it is. Marking has to
  // agree in both cases.
  for (const char* filepath : {"docs/start.md", "other/start.md"}) {
    hast::Tree separate = page();
    external_links(separate);
    const std::vector<std::string> separate_links = normalizeLinks(separate, "docs", filepath).links;
    hast::Tree together = page();
    // The true turns the marking on, so external_links is not called for this tree.
    const std::vector<std::string> links = normalizeLinks(together, "docs", filepath, nullptr, true).links;
    EXPECT_EQ(links, separate_links) << filepath;
    EXPECT_EQ(dump(together), dump(separate)) << filepath;
  }
  hast::Tree outside = page();
  normalizeLinks(outside, "docs", "other/start.md", nullptr, true);
  EXPECT_EQ(dump(outside),
            "root(p(a{href=\"http://x.org\" title=\"T\" target=\"_blank\" rel=\"noopener noreferrer\"},"
            "a{href=\"http://y.org\"},a{href=\"./a.md\"}),a{href=true},"
            "<Card>(p(a{href=\"https://in.jsx\" target=\"_blank\" rel=\"noopener noreferrer\"})))");
}

// Numbers follow document order, yet the imports stand at the front of the root in reverse,
// image_4 first. A src that starts with a slash, a scheme or "#", or that is no string, leaves the
// element alone. On a converted img the title is gone, a missing alt becomes a bare alt and a
// boolean alt an empty string. An empty src still takes a number.
TEST(NormalizeLinks, LocalImagesBecomeImports) {
  hast::Tree root(testing::root(
      element("p", {}, list(element("img", {prop("src", "./a.png"), prop("alt", "A"), prop("title", "T")}),
                            element("img", {prop("src", "/abs.png"), prop("alt", "")}),
                            element("img", {prop("src", "https://x.org/b.png")}),
                            element("img", {prop("src", "#c")}),
                            element("img", {prop("src", "img/b.svg")}),
                            element("img", {prop("src", "./diagram.drawio"), {"alt", PropertyValue::of_boolean(true)}}),
                            element("img", {prop("src", "")}),
                            element("img", {{"src", PropertyValue::of_boolean(true)}})))));
  // An expression attribute has no name to compare, so src must be found behind it and the spread
  // must keep its place.
  hast::JsxAttribute spread;
  spread.kind = hast::JsxAttribute::Kind::ExpressionAttribute;
  spread.value = "...p";
  hast::JsxAttribute src;
  src.name = "src";
  src.value_kind = hast::JsxAttribute::ValueKind::String;
  src.value = "./c.jpg";
  // Set only so that the check below can see the map emptied when the string gives way to image_4.
  src.offset_map = testing::offsets({{0, 5}});
  const hast::JsxAttribute literal_attributes[] = {spread, src};
  root.root->children.push_back(root.arena, jsx("img", literal_attributes));
  // literal_attributes holds its own copy of src, so reusing the variable here does not change the
  // first img.
  src.value = "/kept.jpg";
  const hast::JsxAttribute kept_attributes[] = {src};
  root.root->children.push_back(root.arena, jsx("img", kept_attributes));

  const std::vector<std::string> links = normalizeLinks(root, "docs", "docs/guide/start.md").links;
  // Image addresses are not page links and stay out of the list, even where they were rewritten.
  EXPECT_TRUE(links.empty());
  EXPECT_EQ(dump(root),
            "root(esm:\"import image_4 from \\\"./c.jpg\\\";\","
            "esm:\"import image_3 from \\\"\\\";\","
            "esm:\"import image_2 from \\\"/guide/diagram.drawio\\\";\","
            "esm:\"import image_1 from \\\"img/b.svg\\\";\","
            "esm:\"import image_0 from \\\"./a.png\\\";\","
            "p(<img src={image_0} alt=\"A\">,img{src=\"/abs.png\" alt=\"\"},img{src=\"https://x.org/b.png\"},"
            "img{src=\"#c\"},<img src={image_1} alt>,<img src={image_2} alt=\"\">,<img src={image_3} alt>,img{src=true}),"
            "<img {...p} src={image_4}>,<img src=\"/kept.jpg\">)");
  // Five imports and the paragraph come first, so child 6 is the JSX img, and its attribute 1 is
  // src, after the spread. A map left in place would describe the old string.
  EXPECT_TRUE(root.root->children[6]->mdx->attributes[1].offset_map.empty());
  // The import was not written in the page, so it has no span.
  EXPECT_FALSE(root.root->children[0]->span);
}

// The module path goes into the import as a string literal that reads back
// as exactly the path: no path can end the literal or add code.
TEST(NormalizeLinks, ImportPathsAreEscapedStringLiterals) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"./a\";alert(1);\".png", R"(import image_0 from "./a\";alert(1);\".png";)"},
      {"./a\\\";x.png", R"(import image_0 from "./a\\\";x.png";)"},
      {"./line\nbreak\r\t.png", R"(import image_0 from "./line\nbreak\r\t.png";)"},
      {"./sep\u2028\u2029.png", R"(import image_0 from "./sep\u2028\u2029.png";)"},
      {std::string("./c\x01\x1f\x7f\0.png", 11), R"(import image_0 from "./c\u0001\u001f\u007f\u0000.png";)"},
      {"./é.png", "import image_0 from \"./\xC3\xA9.png\";"},
  };
  for (const auto& [path, statement] : cases) {
    // A new tree per path, so the name is image_0 in every statement.
    hast::Tree root(testing::root(element("img", {prop("src", path)})));
    normalizeLinks(root, "docs", "docs/start.md");
    const hast::List<hast::Node*>& children = root.root->children;
    // The import and the converted image. ASSERT stops here on another count, before the first
    // child is read.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->kind, hast::Kind::MdxjsEsm);
    EXPECT_EQ(children[0]->value, statement) << path;
  }
}

TEST(NormalizeLinks, WarnsAtTheLinkThatClimbsAboveTheRoot) {
  hast::Node* far = element("a", {prop("href", "../../x.md")});
  // Lines of 10 and 4 bytes: offset 20 is line 3, column 5.
  const std::string source = "0123456789\n0123\n" + std::string(40, 'x');
  const LocationIndex page(source);
  // Offset 32 is 12 bytes further on the same line, so the end column below is 5 + 12 = 17.
  far->span = hast::Span{20, 32};
  hast::Tree root(testing::root(element("a", {prop("href", "./y.md")}), far));
  // The index over the page's text is what lets the warning give lines and columns for the
  // element's byte offsets.
  NormalizedLinks out = normalizeLinks(root, "docs", "docs/start.md", nullptr, false, &page);
  // The link that climbs out is still listed. From docs/start.md the first "../" already leaves
  // the root, so the second remains in /../x.
  EXPECT_EQ(out.links, (std::vector<std::string>{"/y", "/../x"}));
  ASSERT_EQ(out.warnings.size(), 1u);
  const Diagnostic& warning = out.warnings[0];
  EXPECT_EQ(warning.severity, Severity::warning);
  EXPECT_EQ(warning.source, DiagnosticSource::link);
  EXPECT_FALSE(warning.fatal);
  EXPECT_EQ(warning.reason, "The link is invalid: ../../x.md because the target path is out of the root dir: docs");
  // Stops the test before an empty optional would be dereferenced below.
  ASSERT_TRUE(warning.start && warning.end);
  EXPECT_EQ(warning.start->line, 3u);
  EXPECT_EQ(warning.start->column, 5u);
  EXPECT_EQ(warning.start->offset, 20u);
  EXPECT_EQ(warning.end->column, 17u);
}

// The top node is a paragraph, so the image is converted but no import is added for image_0.
TEST(NormalizeLinks, ImportsOnlyGoIntoARoot) {
  hast::Tree p(element("p", {}, list(element("img", {prop("src", "./a.png")}))));
  normalizeLinks(p, "docs", "docs/start.md");
  EXPECT_EQ(dump(p), "p(<img src={image_0} alt>)");
}

// With 100000 nested blockquotes, one call per level would overrun the small stack. The tree is
// built, walked and destroyed inside the lambda, so those steps are held to the same limit.
TEST(NormalizeLinks, DeepTreesNeedNoDeepStack) {
  testing::run_on_small_stack([] {
    hast::Node* node = element("a", {prop("href", "./x.md")});
    for (int i = 0; i < 100000; ++i) node = element("blockquote", {}, list(node));
    hast::Tree tree(testing::root(node));
    EXPECT_EQ(normalizeLinks(tree, "docs", "docs/start.md").links, std::vector<std::string>{"/x"});
  });
}

}  // namespace
}  // namespace tavelle
