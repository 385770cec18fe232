#pragma once

// The HTML syntax tree (hast): the program's central intermediate form. It is
// built from the mdast, rewritten in place by the HTML-tree passes, serialized
// into the `html` result and turned into the JSX script tree. Each node owns
// everything below it; there are no parent links and no sharing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/location_index.h"

namespace tavelle::hast {

// Places in the page, the types every stage shares.
using tavelle::OffsetPair;
using tavelle::Point;
using tavelle::Position;

// The offset map of an embedded value.
using OffsetMap = std::vector<OffsetPair>;

struct PropertyValue {
  enum class Kind : std::uint8_t { Boolean, String, CommaSeparated, SpaceSeparated };
  Kind kind = Kind::String;
  bool boolean = false;
  std::string string;
  std::vector<std::string> list;

  static PropertyValue of_boolean(bool value);
  static PropertyValue of_string(std::string value);
  static PropertyValue of_comma_separated(std::vector<std::string> items);
  static PropertyValue of_space_separated(std::vector<std::string> items);

  // The value as one string: the string itself, or the items joined with
  // ", " or " ". Booleans have no single-string form here.
  std::string joined() const;
};

struct Property {
  std::string name;
  PropertyValue value;
};

struct JsxAttribute {
  enum class Kind : std::uint8_t { Attribute, ExpressionAttribute };
  enum class ValueKind : std::uint8_t { None, String, Expression };
  Kind kind = Kind::Attribute;
  ValueKind value_kind = ValueKind::None;
  std::string name;   // Attribute only
  std::string value;  // literal string, or the source text between the braces
  OffsetMap offset_map;
};

enum class Kind : std::uint8_t {
  Root = 0,
  Element = 1,
  Doctype = 2,
  Comment = 3,
  Text = 4,
  MdxJsxElement = 5,
  MdxjsEsm = 6,
  MdxExpression = 7,
};

struct Node {
  Node() = default;
  // Copying is a deep copy and destruction frees the subtree; both walk the
  // tree with an explicit stack, so a tree nested arbitrarily deep can be
  // copied and destroyed on a small thread stack.
  Node(const Node& other);
  Node& operator=(const Node& other);
  Node(Node&& other) noexcept = default;
  Node& operator=(Node&& other) noexcept;
  ~Node();

  Kind kind = Kind::Root;
  std::string tag_name;                   // element
  std::vector<Property> properties;       // element
  std::vector<Node> children;             // root, element, mdxJsxElement
  std::string value;                      // comment, text, mdxjsEsm, mdxExpression
  std::optional<std::string> name;        // mdxJsxElement; absent is a fragment
  std::vector<JsxAttribute> attributes;   // mdxJsxElement
  OffsetMap offset_map;                   // mdxjsEsm, mdxExpression
  std::optional<Position> position;

  // The children list of root, element and mdxJsxElement; null for the
  // other kinds, which have none.
  std::vector<Node>* children_list();
  const std::vector<Node>* children_list() const;

  // First property named `name` of an element, or null.
  PropertyValue* property(std::string_view name);
  const PropertyValue* property(std::string_view name) const;
  // Appends a property at the end of the list.
  void add_property(std::string name, PropertyValue value);
};

Node make_root(std::vector<Node> children = {}, std::optional<Position> position = std::nullopt);
Node make_element(std::string tag_name, std::vector<Property> properties = {},
                  std::vector<Node> children = {}, std::optional<Position> position = std::nullopt);
Node make_text(std::string value, std::optional<Position> position = std::nullopt);
Node make_comment(std::string value, std::optional<Position> position = std::nullopt);
Node make_doctype(std::optional<Position> position = std::nullopt);
Node make_mdx_jsx_element(std::optional<std::string> name, std::vector<JsxAttribute> attributes = {},
                          std::vector<Node> children = {}, std::optional<Position> position = std::nullopt);
Node make_mdxjs_esm(std::string value, OffsetMap offset_map = {}, std::optional<Position> position = std::nullopt);
Node make_mdx_expression(std::string value, OffsetMap offset_map = {},
                         std::optional<Position> position = std::nullopt);

// The text of a separator: a text node holding one line feed, no position.
Node make_separator();
bool is_element(const Node& node, std::string_view tag_name);

// Calls `visit` on `tree` and on every node below it, in document order
// (pre-order), with an explicit stack so that depth costs no thread stack.
// The visitor may change the node it is handed, its children included: they
// are read after it returns. A visitor that returns bool skips the children
// of a node when it returns false.
template <typename NodeRef, typename Visit>
  requires std::is_same_v<std::remove_const_t<NodeRef>, Node>
void for_each(NodeRef& tree, Visit&& visit) {
  std::vector<NodeRef*> pending{&tree};
  while (!pending.empty()) {
    NodeRef* node = pending.back();
    pending.pop_back();
    if constexpr (std::is_same_v<std::invoke_result_t<Visit&, NodeRef&>, bool>) {
      if (!visit(*node)) continue;
    } else {
      visit(*node);
    }
    if (auto* children = node->children_list()) {
      for (auto it = children->rbegin(); it != children->rend(); ++it) pending.push_back(&*it);
    }
  }
}

}  // namespace tavelle::hast
