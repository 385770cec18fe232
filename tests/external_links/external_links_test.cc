/*
 * Checks the pass that gives links leaving the site a target and a rel. Each test builds a small
 * hast tree, hands it to external_links, which changes the tree in place, and compares a one-line
 * dump with the expected text. Because the dump lists properties in order and keeps duplicates, it
 * also shows where the new ones land. The last test reads the link itself instead, on a small
 * thread stack.
 */
#include "external_links/external_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hast_build.h"
#include "support/hast_dump.h"
#include "support/small_stack.h"

namespace tavelle {
namespace {

using hast::PropertyValue;
using namespace testing;

hast::Node* link(PropertyValue href) { return with(el("a"), "href", href); }

TEST(ExternalLinks, OnlyLowerCaseHttpAndHttpsStringHrefs) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.com", true},  {"http://", true},      {"https://", true},
      {"http:/", false},              {"HTTPS://x.org", false}, {"//cdn.example.com", false},
      {"mailto:a@b.c", false},        {"#fn-1", false},         {"./guide.md", false},
      {"", false},
  };
  for (const auto& [href, external] : cases) {
    hast::Tree root(testing::root(link(str(href))));
    external_links(root);
    const std::string expected = std::string("root(a{href=") + testing::dump_quoted(href) +
                                 (external ? " target=\"_blank\" rel=\"noopener noreferrer\"" : "") + "})";
    EXPECT_EQ(dump(root), expected) << href;
  }
}

TEST(ExternalLinks, AppendsAfterExistingPropertiesAndLooksOnlyAtTheFirstHref) {
  hast::Node* titled = with(with(link(str("https://a.org")), "title", str("T")), "target", str("self"));
  // The first href is local, so the external one behind it changes nothing.
  hast::Node* second_href = with(link(str("/local")), "href", str("https://a.org"));
  hast::Tree root(testing::root(titled, second_href, link(space_separated({"https://a.org"})), el("a")));
  external_links(root);
  EXPECT_EQ(dump(root),
            "root(a{href=\"https://a.org\" title=\"T\" target=\"self\" target=\"_blank\" rel=\"noopener noreferrer\"},"
            "a{href=\"/local\" href=\"https://a.org\"},a{href=[https://a.org]},a)");
}

TEST(ExternalLinks, ReachesNestedLinksButNotJsxAnchors) {
  // An anchor written as JSX stays as it is, yet the pass goes through the JSX element `Note` to
  // the plain link inside.
  hast::Node* jsx_a = jsx("a");
  hast::Node* in_jsx = jsx("Note", {}, nodes(link(str("http://x"))));
  hast::Node* cell = el("td", link(str("http://y")));
  hast::Tree root(testing::root(jsx_a, in_jsx, el("table", el("tr", cell))));
  external_links(root);
  EXPECT_EQ(dump(root),
            "root(<a>,<Note>(a{href=\"http://x\" target=\"_blank\" rel=\"noopener noreferrer\"}),"
            "table(tr(td(a{href=\"http://y\" target=\"_blank\" rel=\"noopener noreferrer\"}))))");
}

TEST(ExternalLinks, DeepTreesNeedNoDeepStack) {
  testing::run_on_small_stack([] {
    hast::Node* node = link(str("https://deep"));
    for (int i = 0; i < 100000; ++i) node = el("blockquote", node);
    hast::Tree tree(node);
    external_links(tree);
    while (!node->children.empty()) node = node->children[0];
    // The href plus the added target and rel.
    EXPECT_EQ(node->properties.size(), 3u);
  });
}

}  // namespace
}  // namespace tavelle
