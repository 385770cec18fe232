/*
 * Builds tree nodes and property values by setting a kind and the fields that go with it, leaving
 * the other fields at their defaults. Readers must therefore look at the kind before they trust a
 * field. Strings and lists are taken by value and moved in, so a finished node owns its content.
 */
#include "compiler/hast.h"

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

// Flattens a value to one string: items `a` and `b` give `a, b` when comma separated and `a b`
// when space separated. Both booleans give an empty string, so a caller that must tell true from
// false has to check the kind first.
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

// Null means that this kind cannot hold children; a container without any still gives a pointer,
// to an empty list.
std::vector<Node>* Node::children_list() {
  return kind == Kind::Root || kind == Kind::Element || kind == Kind::MdxJsxElement ? &children : nullptr;
}

const std::vector<Node>* Node::children_list() const {
  return kind == Kind::Root || kind == Kind::Element || kind == Kind::MdxJsxElement ? &children : nullptr;
}

// The first property of that name wins. The pointer leads into `properties`, so adding a property
// may leave it dangling.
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

// Appends without looking for the name: after adding `id` twice, both entries are stored but
// `property` finds only the earlier one.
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

}  // namespace tavelle::hast
