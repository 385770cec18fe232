/*
 * Checks the hast node and its helpers: property lookup, packed text and list views, child lists
 * and the for_each traversal. Where ownership matters, the tests compare data() pointers or change
 * the source afterwards, which tells a view of the caller's memory from a copy. The traversal
 * tests record what the visitor meets, in order or as a count.
 */
#include "hast/hast.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "support/hast_build.h"
#include "support/hast_dump.h"
#include "support/small_stack.h"

namespace tavelle {
namespace {

using namespace testing;
using hast::PropertyValue;

TEST(Hast, ChildrenAndPropertyAccess) {
  hast::Node* element = el("a");
  element->add_property(test_arena(), "href", PropertyValue::of_string("first"));
  // A second href does not replace the first in lookups: property() below still gives the string
  // "first", not this boolean.
  element->add_property(test_arena(), "href", PropertyValue::of_boolean(true));
  element->add_property(test_arena(), "className", space_separated({"x", "y"}));
  ASSERT_NE(element->property("href"), nullptr);
  EXPECT_EQ(element->property("href")->string, "first");
  EXPECT_EQ(element->property("title"), nullptr);
  EXPECT_EQ(element->property("className")->joined(), "x y");
  EXPECT_EQ(comma_separated({"a", "b"}).joined(), "a, b");
  // Having a child list depends on the kind of node, not on having children: an empty `hr` has
  // one, a text never does.
  EXPECT_TRUE(el("hr")->has_children_list());
  EXPECT_TRUE(jsx(std::nullopt)->has_children_list());
  EXPECT_FALSE(t("x")->has_children_list());
  EXPECT_FALSE(hast::make_mdxjs_esm(test_arena(), "e")->has_children_list());
  EXPECT_FALSE(hast::make_separator(test_arena())->span);
}

TEST(Hast, TextsAndItemsAreTheViewsTheyWereMadeOf) {
  const std::string page = "alpha beta";
  // Starts at index 6, the `b` of "beta". The pointer check below shows that no bytes are copied,
  // so `page` has to outlive the text.
  const hast::Text text = std::string_view(page).substr(6);
  EXPECT_EQ(text.data(), page.data() + 6);
  EXPECT_EQ(text.view(), "beta");
  EXPECT_TRUE(text == "beta");
  EXPECT_TRUE(hast::Text().empty());
  // A length past 32 bits is refused, never cut short (the view is not read).
  EXPECT_THROW(hast::Text(std::string_view(page.data(), std::size_t{UINT32_MAX} + 1)), std::length_error);
  // The items of a list value are the same kind of packed view.
  static constexpr std::string_view kItems[] = {"x", "y"};
  const hast::Items items = kItems;
  EXPECT_EQ(items.data(), kItems);
  EXPECT_EQ(std::vector<std::string_view>(items.begin(), items.end()), (std::vector<std::string_view>{"x", "y"}));
  EXPECT_THROW(hast::Items(std::span<const std::string_view>(kItems, std::size_t{UINT32_MAX} + 1)), std::length_error);
}

TEST(Hast, JoinedViewsCopyOnlyWhatTheyJoin) {
  memory::Arena arena;
  const std::string_view item = "only";
  // A single item needs no separator, so the result is the item's own memory. Two items have to be
  // written out anew, with a space or a comma and a space between them.
  EXPECT_EQ(PropertyValue::of_space_separated(arena, {item}).joined(arena).data(), item.data());
  EXPECT_EQ(PropertyValue::of_string(item).joined(arena).data(), item.data());
  EXPECT_EQ(PropertyValue::of_space_separated(arena, {"a", "b"}).joined(arena), "a b");
  EXPECT_EQ(PropertyValue::of_comma_separated(arena, {"a", "b"}).joined(arena), "a, b");
  EXPECT_EQ(PropertyValue::of_comma_separated(arena, {}).joined(arena), "");
  EXPECT_EQ(PropertyValue::of_boolean(true).joined(arena), "");
}

TEST(Hast, ConstructorsCopyTheChildList) {
  // Growing one node's children never writes into another's.
  std::vector<hast::Node*> children = nodes(t("a"));
  hast::Node* first = element("p", children);
  hast::Node* second = element("p", children);
  first->children.push_back(test_arena(), t("b"));
  second->children.push_back(test_arena(), t("c"));
  // Changes only the vector's slot. Both paragraphs still begin with "a", since each took its own
  // list when it was made.
  children[0] = t("changed");
  EXPECT_EQ(dump(first), R"(p("a","b"))");
  EXPECT_EQ(dump(second), R"(p("a","c"))");
}

TEST(Hast, ForEachVisitsInDocumentOrder) {
  // Pre-order; a visitor returning false skips the children; children a
  // visitor adds are visited next.
  hast::Node* tree = root(el("a", t("1"), el("b", t("2"))), el("skip", t("hidden")), el("grow"), t("3"));
  std::string order;
  hast::for_each(*tree, [&](hast::Node& node) {
    order += node.kind == hast::Kind::Text ? node.value : node.kind == hast::Kind::Root ? "root" : node.tag_name;
    order += ' ';
    // Added while the visitor is still at `grow`, before its children are read, which is why "new"
    // comes right after it in the order.
    if (hast::is_element(node, "grow")) node.children.push_back(test_arena(), t("new"));
    return !hast::is_element(node, "skip");
  });
  EXPECT_EQ(order, "root a 1 b 2 skip grow new 3 ");

  std::size_t texts = 0;
  const hast::Node& read_only = *tree;
  // This visitor returns nothing, so no children are skipped.
  hast::for_each(read_only, [&](const hast::Node& node) { texts += node.kind == hast::Kind::Text; });
  // The texts 1, 2, hidden, new and 3: "hidden" is reached this time, and "new" is left from the
  // walk above.
  EXPECT_EQ(texts, 5u);
}

TEST(Hast, ForEachNeedsNoDeepStack) {
  run_on_small_stack([] {
    hast::Node* tree = t("x");
    for (int i = 0; i < 100000; ++i) tree = el("div", tree);
    std::size_t visited = 0;
    hast::for_each(*tree, [&](const hast::Node&) { ++visited; });
    // The 100000 divs and the text inside them.
    EXPECT_EQ(visited, 100001u);
  });
}

}  // namespace
}  // namespace tavelle
