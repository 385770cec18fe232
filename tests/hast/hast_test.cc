#include "hast/hast.h"

#include <gtest/gtest.h>

#include "support/hast_build.h"
#include "support/hast_dump.h"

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

}  // namespace
}  // namespace tavelle
