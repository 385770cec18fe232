#include "hast/hast.h"

namespace tavelle::hast {

PropertyValue PropertyValue::of_boolean(bool value) {
  PropertyValue v;
  v.kind = Kind::Boolean;
  v.boolean = value;
  return v;
}

PropertyValue PropertyValue::of_string(std::string value) {
  PropertyValue v;
  v.kind = Kind::String;
  v.string = std::move(value);
  return v;
}

PropertyValue PropertyValue::of_comma_separated(std::vector<std::string> items) {
  PropertyValue v;
  v.kind = Kind::CommaSeparated;
  v.list = std::move(items);
  return v;
}

PropertyValue PropertyValue::of_space_separated(std::vector<std::string> items) {
  PropertyValue v;
  v.kind = Kind::SpaceSeparated;
  v.list = std::move(items);
  return v;
}

std::string PropertyValue::joined() const {
  switch (kind) {
    case Kind::Boolean: return {};
    case Kind::String: return string;
    case Kind::CommaSeparated:
    case Kind::SpaceSeparated: {
      std::string_view separator = kind == Kind::CommaSeparated ? ", " : " ";
      std::string out;
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += separator;
        out += list[i];
      }
      return out;
    }
  }
  return {};
}

namespace {

// Copies every field except the children.
void copy_shallow(Node& to, const Node& from) {
  to.kind = from.kind;
  to.tag_name = from.tag_name;
  to.properties = from.properties;
  to.value = from.value;
  to.name = from.name;
  to.attributes = from.attributes;
  to.offset_map = from.offset_map;
  to.position = from.position;
}

// Copies the children of `from` below `to`, level by level. Each children
// list is reserved to its final size before it is filled, so the addresses
// kept on the stack stay valid.
void copy_children(Node& to, const Node& from) {
  std::vector<std::pair<Node*, const Node*>> pending;
  pending.emplace_back(&to, &from);
  while (!pending.empty()) {
    auto [target, source] = pending.back();
    pending.pop_back();
    target->children.reserve(source->children.size());
    for (const Node& child : source->children) {
      Node& copy = target->children.emplace_back();
      copy_shallow(copy, child);
      if (!child.children.empty()) pending.emplace_back(&copy, &child);
    }
  }
}

// Takes every descendant out of `children` onto a flat list before it is
// destroyed, so that no destructor has grandchildren left to recurse into.
void release_children(std::vector<Node>& children) noexcept {
  std::vector<Node> pending = std::move(children);
  try {
    while (!pending.empty()) {
      Node last = std::move(pending.back());
      pending.pop_back();
      for (Node& child : last.children) pending.push_back(std::move(child));
      last.children.clear();
    }
  } catch (...) {
    // Out of memory for the flat list: what is left is freed by the
    // ordinary destructors.
  }
}

// Frees the subtrees below `children`: by recursion while the recursion is
// shallow, the common case, which moves no node; deeper down through the
// flat list of release_children.
constexpr int kRecursiveFreeDepth = 64;

void free_children(std::vector<Node>& children, int depth) noexcept {
  if (depth >= kRecursiveFreeDepth) {
    release_children(children);
    return;
  }
  for (Node& child : children) {
    if (!child.children.empty()) free_children(child.children, depth + 1);
  }
  children.clear();
}

}  // namespace

Node::Node(const Node& other) {
  copy_shallow(*this, other);
  if (!other.children.empty()) copy_children(*this, other);
}

Node& Node::operator=(const Node& other) {
  if (this != &other) {
    Node copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Node& Node::operator=(Node&& other) noexcept {
  if (this == &other) return *this;
  // `other` may lie inside this node's own subtree: take it out first.
  Node taken(std::move(other));
  std::vector<Node> old_children = std::move(children);
  kind = taken.kind;
  tag_name = std::move(taken.tag_name);
  properties = std::move(taken.properties);
  children = std::move(taken.children);
  value = std::move(taken.value);
  name = std::move(taken.name);
  attributes = std::move(taken.attributes);
  offset_map = std::move(taken.offset_map);
  position = taken.position;
  if (!old_children.empty()) free_children(old_children, 0);
  return *this;
}

Node::~Node() {
  if (!children.empty()) free_children(children, 0);
}

std::vector<Node>* Node::children_list() {
  return kind == Kind::Root || kind == Kind::Element || kind == Kind::MdxJsxElement ? &children : nullptr;
}

const std::vector<Node>* Node::children_list() const {
  return kind == Kind::Root || kind == Kind::Element || kind == Kind::MdxJsxElement ? &children : nullptr;
}

PropertyValue* Node::property(std::string_view key) {
  for (auto& p : properties)
    if (p.name == key) return &p.value;
  return nullptr;
}

const PropertyValue* Node::property(std::string_view key) const {
  for (const auto& p : properties)
    if (p.name == key) return &p.value;
  return nullptr;
}

void Node::add_property(std::string key, PropertyValue value) {
  properties.push_back(Property{std::move(key), std::move(value)});
}

Node make_root(std::vector<Node> children, std::optional<Position> position) {
  Node n;
  n.kind = Kind::Root;
  n.children = std::move(children);
  n.position = position;
  return n;
}

Node make_element(std::string tag_name, std::vector<Property> properties, std::vector<Node> children,
                  std::optional<Position> position) {
  Node n;
  n.kind = Kind::Element;
  n.tag_name = std::move(tag_name);
  n.properties = std::move(properties);
  n.children = std::move(children);
  n.position = position;
  return n;
}

Node make_text(std::string value, std::optional<Position> position) {
  Node n;
  n.kind = Kind::Text;
  n.value = std::move(value);
  n.position = position;
  return n;
}

Node make_comment(std::string value, std::optional<Position> position) {
  Node n;
  n.kind = Kind::Comment;
  n.value = std::move(value);
  n.position = position;
  return n;
}

Node make_doctype(std::optional<Position> position) {
  Node n;
  n.kind = Kind::Doctype;
  n.position = position;
  return n;
}

Node make_mdx_jsx_element(std::optional<std::string> name, std::vector<JsxAttribute> attributes,
                          std::vector<Node> children, std::optional<Position> position) {
  Node n;
  n.kind = Kind::MdxJsxElement;
  n.name = std::move(name);
  n.attributes = std::move(attributes);
  n.children = std::move(children);
  n.position = position;
  return n;
}

Node make_mdxjs_esm(std::string value, OffsetMap offset_map, std::optional<Position> position) {
  Node n;
  n.kind = Kind::MdxjsEsm;
  n.value = std::move(value);
  n.offset_map = std::move(offset_map);
  n.position = position;
  return n;
}

Node make_mdx_expression(std::string value, OffsetMap offset_map, std::optional<Position> position) {
  Node n;
  n.kind = Kind::MdxExpression;
  n.value = std::move(value);
  n.offset_map = std::move(offset_map);
  n.position = position;
  return n;
}

Node make_separator() { return make_text("\n"); }

bool is_element(const Node& node, std::string_view tag_name) {
  return node.kind == Kind::Element && node.tag_name == tag_name;
}

}  // namespace tavelle::hast
