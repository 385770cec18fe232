/*
 * Turns a fixture's JSON tree into mdast nodes for tests. TreeBuilder goes down the JSON
 * recursively, makes the nodes in the document it was given and copies strings, table columns and
 * JSX attributes into that document's arena. The finished tree therefore does not need the JSON
 * any more, but the document has to outlive both the builder and the nodes.
 */
#pragma once

// Builds an mdast from the JSON form of the shared fixture trees.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "markdown/mdast.h"
#include "support/json_reader.h"

namespace tavelle::testing {

using T = mdast::NodeType;
using json::Value;

// Compares the name with that of each enum value from 0 up. This relies on MdxJsxTextElement being
// the last value; a type added after it would not be found and would end in the exception.
inline T type_of(const std::string& name) {
  for (int t = 0; t <= static_cast<int>(T::MdxJsxTextElement); ++t)
    if (mdast::type_name(static_cast<T>(t)) == name) return static_cast<T>(t);
  throw std::runtime_error("unknown node type " + name);
}

class TreeBuilder {
 public:
  explicit TreeBuilder(mdast::Document& doc) : doc_(doc) {}

  // Sets a node's own fields first and then builds its children in JSON order, with one call level
  // per level of the tree.
  mdast::Node* build(const Value& json) {
    mdast::Node* node = doc_.make(type_of(json.find("type")->text));
    // JSON null is treated like a missing field here and in the checks below, so the node keeps
    // its default.
    if (const Value* v = json.find("depth"); v && !v->is_null()) node->depth = static_cast<std::uint8_t>(v->number());
    if (const Value* v = json.find("ordered"); v && !v->is_null()) node->ordered = v->boolean;
    if (const Value* v = json.find("spread"); v && !v->is_null()) node->spread = v->boolean;
    // Without a boolean neither True nor False is set, which keeps an item with no checkbox apart
    // from an unchecked one.
    if (const Value* v = json.find("checked"); v && !v->is_null())
      node->checked = v->boolean ? mdast::Checked::True : mdast::Checked::False;
    node->value = text(json, "value");
    // Fields that belong to one group of types are read only for that group; on other nodes such
    // keys in the JSON are ignored.
    switch (mdast::field_group(node->type)) {
      case mdast::FieldGroup::List:
        if (const Value* v = json.find("start"); v && !v->is_null())
          node->set_start(static_cast<std::uint32_t>(v->number()));
        break;
      case mdast::FieldGroup::Link:
        node->set_url(text(json, "url"));
        node->set_alt(text(json, "alt"));
        node->set_identifier(text(json, "identifier"));
        node->set_label(text(json, "label"));
        // Passed as an optional, so that a missing title stays different from an empty one.
        node->set_title(optional_text(json, "title"));
        break;
      case mdast::FieldGroup::Code:
        node->set_lang(optional_text(json, "lang"));
        node->set_meta(optional_text(json, "meta"));
        break;
      case mdast::FieldGroup::Jsx:
        node->set_name(optional_text(json, "name"));
        attributes(node, json.find("attributes"));
        break;
      default: break;
    }
    // Columns are set for tables only. An item that is not left, right or center gives None, so
    // the column count still matches the JSON.
    if (const Value* align = json.find("align"); align && align->kind == Value::Kind::Array && node->type == T::Table) {
      auto* columns = doc_.arena.make_array<mdast::Align>(align->items.size());
      for (std::size_t i = 0; i < align->items.size(); ++i) {
        const std::string& a = align->items[i].text;
        columns[i] = a == "left" ? mdast::Align::Left : a == "right" ? mdast::Align::Right
                                                  : a == "center"  ? mdast::Align::Center
                                                                   : mdast::Align::None;
      }
      node->set_align({columns, align->items.size()});
    }
    // The position is a pair of start and end offsets. With another shape the span is not set.
    if (const Value* p = json.find("position"); p && p->kind == Value::Kind::Array && p->items.size() == 2) {
      const auto start = static_cast<std::size_t>(p->items[0].number());
      const auto end = static_cast<std::size_t>(p->items[1].number());
      node->span = mdast::Span::of(start, end);
    }
    if (const Value* children = json.find("children"))
      for (const Value& child : children->items) mdast::append_child(node, build(child));
    return node;
  }

 private:
  // Copied because the node keeps only a view, which must stay valid after the JSON is gone. A
  // missing or non-string value gives an empty view.
  std::string_view text(const Value& json, const char* key) {
    const Value* v = json.find(key);
    return v && v->kind == Value::Kind::String ? doc_.arena.copy(v->text) : std::string_view();
  }
  // Like text, but keeps a missing or non-string value apart from an empty string.
  std::optional<std::string_view> optional_text(const Value& json, const char* key) {
    const Value* v = json.find(key);
    if (!v || v->kind != Value::Kind::String) return std::nullopt;
    return doc_.arena.copy(v->text);
  }
  void attributes(mdast::Node* node, const Value* list) {
    if (!list || list->kind != Value::Kind::Array) return;
    auto* out = doc_.arena.make_array<mdast::JsxAttribute>(list->items.size());
    for (std::size_t i = 0; i < list->items.size(); ++i) {
      const Value& a = list->items[i];
      // An expression attribute such as a spread has only a value, so its name stays empty and the
      // rest of the loop is skipped.
      if (a.find("type")->text == "mdxJsxExpressionAttribute") {
        out[i].kind = mdast::JsxAttribute::Kind::ExpressionAttribute;
        out[i].value = text(a, "value");
        continue;
      }
      out[i].name = text(a, "name");
      const Value* v = a.find("value");
      // A string becomes a literal value and an object an expression, whose source is in the
      // object's own "value". An attribute with neither keeps the default kind.
      if (v && v->kind == Value::Kind::String) {
        out[i].value_kind = mdast::JsxAttribute::ValueKind::String;
        out[i].value = doc_.arena.copy(v->text);
      } else if (v && v->kind == Value::Kind::Object) {
        out[i].value_kind = mdast::JsxAttribute::ValueKind::Expression;
        out[i].value = text(*v, "value");
      }
    }
    node->set_attributes({out, list->items.size()});
  }

  mdast::Document& doc_;
};

}  // namespace tavelle::testing
