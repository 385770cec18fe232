#include "hast/hast.h"

#include <gtest/gtest.h>

#include "support/hast_build.h"
#include "support/hast_dump.h"
#include "support/small_stack.h"

namespace tavelle {
namespace {

using namespace testing;
using hast::PropertyValue;

TEST(Hast, CopiesAreDeepAndIndependent) {
  hast::Node a = with(el("a", t("x"), el("em", t("y"))), "href", PropertyValue::of_string("/"));
  a.position = hast::Position{{1, 1, 0}, {1, 5, 4}};
  hast::Node copy = a;
  copy.children[1].children[0].value = "changed";
  copy.property("href")->string = "/other";
  EXPECT_EQ(dump(a), R"(a{href="/"}("x",em("y")))");
  EXPECT_EQ(dump(copy), R"(a{href="/other"}("x",em("changed")))");
  EXPECT_EQ(copy.position->end.offset, 4u);
  copy = a;
  EXPECT_EQ(dump(copy), dump(a));
}

TEST(Hast, AssigningADescendantKeepsIt) {
  hast::Node tree = el("div", el("p", t("keep"), el("b")), t("drop"));
  tree = std::move(tree.children[0]);
  EXPECT_EQ(dump(tree), R"(p("keep",b))");
  tree = tree.children[0];
  EXPECT_EQ(dump(tree), R"("keep")");
}

TEST(Hast, ChildrenAndPropertyAccess) {
  hast::Node element = el("a");
  element.add_property("href", PropertyValue::of_string("first"));
  element.add_property("href", PropertyValue::of_boolean(true));
  element.add_property("className", PropertyValue::of_space_separated({"x", "y"}));
  ASSERT_NE(element.property("href"), nullptr);
  EXPECT_EQ(element.property("href")->string, "first");
  EXPECT_EQ(element.property("title"), nullptr);
  EXPECT_EQ(element.property("className")->joined(), "x y");
  EXPECT_EQ(PropertyValue::of_comma_separated({"a", "b"}).joined(), "a, b");
  EXPECT_NE(el("hr").children_list(), nullptr);
  EXPECT_NE(hast::make_mdx_jsx_element(std::nullopt).children_list(), nullptr);
  EXPECT_EQ(t("x").children_list(), nullptr);
  EXPECT_EQ(hast::make_mdxjs_esm("e").children_list(), nullptr);
  EXPECT_FALSE(hast::make_separator().position);
}

TEST(Hast, ForEachVisitsInDocumentOrder) {
  // Pre-order; a visitor returning false skips the children; children a
  // visitor adds are visited next.
  hast::Node tree = root(el("a", t("1"), el("b", t("2"))), el("skip", t("hidden")), el("grow"), t("3"));
  std::string order;
  hast::for_each(tree, [&](hast::Node& node) {
    order += node.kind == hast::Kind::Text ? node.value : node.kind == hast::Kind::Root ? "root" : node.tag_name;
    order += ' ';
    if (hast::is_element(node, "grow")) node.children.push_back(t("new"));
    return !hast::is_element(node, "skip");
  });
  EXPECT_EQ(order, "root a 1 b 2 skip grow new 3 ");

  std::size_t texts = 0;
  const hast::Node& read_only = tree;
  hast::for_each(read_only, [&](const hast::Node& node) { texts += node.kind == hast::Kind::Text; });
  EXPECT_EQ(texts, 5u);
}

TEST(Hast, ForEachNeedsNoDeepStack) {
  run_on_small_stack([] {
    hast::Node tree = t("x");
    for (int i = 0; i < 100000; ++i) tree = el("div", std::move(tree));
    std::size_t visited = 0;
    hast::for_each(tree, [&](const hast::Node&) { ++visited; });
    EXPECT_EQ(visited, 100001u);
  });
}

}  // namespace
}  // namespace tavelle
