#include "external_links/external_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hast_dump.h"
#include "support/small_stack.h"

namespace tavelle {
namespace {

using hast::PropertyValue;
using testing::dump;

hast::Node link(PropertyValue href) {
  hast::Node a = hast::make_element("a");
  a.add_property("href", std::move(href));
  return a;
}

std::vector<hast::Node> list_of(hast::Node a) {
  std::vector<hast::Node> v;
  v.push_back(std::move(a));
  return v;
}

TEST(ExternalLinks, OnlyLowerCaseHttpAndHttpsStringHrefs) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.com", true},  {"http://", true},      {"https://", true},
      {"http:/", false},              {"HTTPS://x.org", false}, {"//cdn.example.com", false},
      {"mailto:a@b.c", false},        {"#fn-1", false},         {"./guide.md", false},
      {"", false},
  };
  for (const auto& [href, external] : cases) {
    hast::Node root = hast::make_root(list_of(link(PropertyValue::of_string(href))));
    external_links(root);
    const std::string expected = std::string("root(a{href=") + testing::dump_quoted(href) +
                                 (external ? " target=\"_blank\" rel=\"noopener noreferrer\"" : "") + "})";
    EXPECT_EQ(dump(root), expected) << href;
  }
}

TEST(ExternalLinks, AppendsAfterExistingPropertiesAndLooksOnlyAtTheFirstHref) {
  hast::Node titled = link(PropertyValue::of_string("https://a.org"));
  titled.add_property("title", PropertyValue::of_string("T"));
  titled.add_property("target", PropertyValue::of_string("self"));
  hast::Node second_href = link(PropertyValue::of_string("/local"));
  second_href.add_property("href", PropertyValue::of_string("https://a.org"));
  hast::Node root = hast::make_root();
  root.children.push_back(std::move(titled));
  root.children.push_back(std::move(second_href));
  root.children.push_back(link(PropertyValue::of_space_separated({"https://a.org"})));
  root.children.push_back(hast::make_element("a"));
  external_links(root);
  EXPECT_EQ(dump(root),
            "root(a{href=\"https://a.org\" title=\"T\" target=\"self\" target=\"_blank\" rel=\"noopener noreferrer\"},"
            "a{href=\"/local\" href=\"https://a.org\"},a{href=[https://a.org]},a)");
}

TEST(ExternalLinks, ReachesNestedLinksButNotJsxAnchors) {
  hast::Node jsx_a = hast::make_mdx_jsx_element("a");
  hast::Node in_jsx = hast::make_mdx_jsx_element("Note", {}, list_of(link(PropertyValue::of_string("http://x"))));
  hast::Node cell = hast::make_element("td", {}, list_of(link(PropertyValue::of_string("http://y"))));
  hast::Node root = hast::make_root();
  root.children.push_back(std::move(jsx_a));
  root.children.push_back(std::move(in_jsx));
  root.children.push_back(hast::make_element("table", {}, list_of(hast::make_element("tr", {}, list_of(std::move(cell))))));
  external_links(root);
  EXPECT_EQ(dump(root),
            "root(<a>,<Note>(a{href=\"http://x\" target=\"_blank\" rel=\"noopener noreferrer\"}),"
            "table(tr(td(a{href=\"http://y\" target=\"_blank\" rel=\"noopener noreferrer\"}))))");
}

TEST(ExternalLinks, DeepTreesNeedNoDeepStack) {
  testing::run_on_small_stack([] {
    hast::Node tree = link(PropertyValue::of_string("https://deep"));
    for (int i = 0; i < 100000; ++i) tree = hast::make_element("blockquote", {}, list_of(std::move(tree)));
    external_links(tree);
    const hast::Node* node = &tree;
    while (!node->children.empty()) node = &node->children[0];
    EXPECT_EQ(node->properties.size(), 3u);
  });
}

}  // namespace
}  // namespace tavelle
