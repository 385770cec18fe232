/*
 * Builds property values and tree nodes in an arena and reads them back. Value factories set the
 * kind together with the union member it selects, and `joined` switches on that kind to read the
 * right one. Node factories get a node with kind and span from `detail::make`, then fill the
 * fields that kind uses. Strings stay views throughout, while lists of items, attributes and
 * children get their own arrays in the arena.
 */
#include "hast/hast.h"

#include <cstring>

namespace tavelle::hast {

PropertyValue PropertyValue::of_boolean(bool value) {
  PropertyValue v;
  v.kind = Kind::Boolean;
  v.boolean = value;
  return v;
}

PropertyValue PropertyValue::of_string(std::string_view value) {
  PropertyValue v;
  v.kind = Kind::String;
  v.string = value;
  return v;
}

namespace {

std::span<const std::string_view> copy_items(memory::Arena& arena, std::span<const std::string_view> items) {
  if (items.empty()) return {};
  auto* copy = static_cast<std::string_view*>(arena.allocate(sizeof(std::string_view) * items.size(),
                                                             alignof(std::string_view)));
  // A bytewise copy is enough because string views are trivially copyable. It duplicates pointers
  // and lengths, not characters, so the strings themselves must outlive the value.
  std::memcpy(static_cast<void*>(copy), items.data(), sizeof(std::string_view) * items.size());
  return {copy, items.size()};
}

}  // namespace

PropertyValue PropertyValue::of_comma_separated(memory::Arena& arena, std::span<const std::string_view> items) {
  PropertyValue v;
  v.kind = Kind::CommaSeparated;
  v.list = copy_items(arena, items);
  return v;
}

PropertyValue PropertyValue::of_space_separated(memory::Arena& arena, std::span<const std::string_view> items) {
  PropertyValue v;
  v.kind = Kind::SpaceSeparated;
  v.list = copy_items(arena, items);
  return v;
}

std::string PropertyValue::joined() const {
  switch (kind) {
    case Kind::Boolean: return {};
    case Kind::String: return std::string(string);
    case Kind::CommaSeparated:
    case Kind::SpaceSeparated: {
      std::string_view separator = kind == Kind::CommaSeparated ? ", " : " ";
      std::string out;
      for (std::size_t i = 0; i < list.size(); ++i) {
        // The separator goes before every item but the first, so "a" and "b" give "a, b" or "a b",
        // and an empty list gives an empty string.
        if (i > 0) out += separator;
        out += list[i];
      }
      return out;
    }
  }
  return {};
}

std::string_view PropertyValue::joined(memory::Arena& arena) const {
  switch (kind) {
    case Kind::Boolean: return {};
    case Kind::String: return string;
    case Kind::CommaSeparated:
    case Kind::SpaceSeparated:
      if (list.empty()) return {};
      if (list.size() == 1) return list.front();
      // The joined string is a temporary that dies with this statement, so its characters must
      // move into the arena before a view of them is returned.
      return arena.copy(joined());
  }
  return {};
}

// Linear search in which the first match wins. Call it on elements only: in MDX nodes the same
// storage holds the `mdx` pointer. The result points into the list, so adding a property can
// invalidate it.
PropertyValue* Node::property(std::string_view key) {
  for (Property& p : properties)
    if (p.name == key) return &p.value;
  return nullptr;
}

const PropertyValue* Node::property(std::string_view key) const {
  for (const Property& p : properties)
    if (p.name == key) return &p.value;
  return nullptr;
}

Node* make_comment(memory::Arena& arena, std::string_view value, Span span) {
  Node* n = detail::make(arena, Kind::Comment, span);
  n->value = value;
  return n;
}

Node* make_doctype(memory::Arena& arena, Span span) {
  return detail::make(arena, Kind::Doctype, span);
}

Node* make_mdx_jsx_element(memory::Arena& arena, std::optional<std::string_view> name,
                           std::span<const JsxAttribute> attributes, std::span<Node* const> children,
                           Span span) {
  Node* n = detail::make(arena, Kind::MdxJsxElement, span);
  // `mdx` shares its storage with `properties`, so it has to be set before any field is written
  // through it, and such a node must never be given properties.
  n->mdx = arena.make_blank<MdxFields>();
  n->mdx->name = name;
  n->mdx->attributes = List<JsxAttribute>::copy_of(arena, attributes);
  n->children = List<Node*>::copy_of(arena, children);
  return n;
}

Node* make_mdxjs_esm(memory::Arena& arena, std::string_view value, OffsetMap offset_map,
                     Span span) {
  Node* n = detail::make(arena, Kind::MdxjsEsm, span);
  n->value = value;
  n->mdx = arena.make_blank<MdxFields>();
  n->mdx->offset_map = offset_map;
  return n;
}

Node* make_mdx_expression(memory::Arena& arena, std::string_view value, OffsetMap offset_map,
                          Span span) {
  Node* n = detail::make(arena, Kind::MdxExpression, span);
  n->value = value;
  n->mdx = arena.make_blank<MdxFields>();
  n->mdx->offset_map = offset_map;
  return n;
}

Node* make_separator(memory::Arena& arena) { return make_text(arena, "\n"); }

bool is_element(const Node& node, std::string_view tag_name) {
  // The kind is tested first because `tag_name` shares its place with `value`: a text node reading
  // "a" must not pass for an `a` element.
  return node.kind == Kind::Element && node.tag_name == tag_name;
}

}  // namespace tavelle::hast
