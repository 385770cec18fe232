#pragma once

// Builds an mdast from the JSON form of the shared fixture trees.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "../support/json.h"
#include "markdown/mdast.h"

namespace tavelle::testing {

using T = mdast::NodeType;

inline T type_of(const std::string& name) {
  for (int t = 0; t <= static_cast<int>(T::MdxJsxTextElement); ++t)
    if (mdast::type_name(static_cast<T>(t)) == name) return static_cast<T>(t);
  throw std::runtime_error("unknown node type " + name);
}

class TreeBuilder {
 public:
  explicit TreeBuilder(mdast::Document& doc) : doc_(doc) {}

  mdast::Node* build(const Json& json) {
    mdast::Node* node = doc_.make(type_of(json.get("type")->string));
    if (const Json* v = json.get("depth"); v && !v->is_null()) node->depth = static_cast<std::uint8_t>(v->number);
    if (const Json* v = json.get("ordered"); v && !v->is_null()) node->ordered = v->boolean;
    if (const Json* v = json.get("start"); v && !v->is_null()) node->start = static_cast<std::uint32_t>(v->number);
    if (const Json* v = json.get("spread"); v && !v->is_null()) node->spread = v->boolean;
    if (const Json* v = json.get("checked"); v && !v->is_null())
      node->checked = v->boolean ? mdast::Checked::True : mdast::Checked::False;
    node->value = text(json, "value");
    node->url = text(json, "url");
    node->alt = text(json, "alt");
    node->identifier = text(json, "identifier");
    node->label = text(json, "label");
    node->lang = optional_text(json, "lang");
    node->meta = optional_text(json, "meta");
    node->title = optional_text(json, "title");
    if (node->type == T::MdxJsxFlowElement || node->type == T::MdxJsxTextElement) {
      node->name = optional_text(json, "name");
      attributes(node, json.get("attributes"));
    }
    if (const Json* align = json.get("align"); align && align->kind == Json::Kind::Array) {
      auto* columns = doc_.arena.make_array<mdast::Align>(align->array.size());
      for (std::size_t i = 0; i < align->array.size(); ++i) {
        const std::string& a = align->array[i].string;
        columns[i] = a == "left" ? mdast::Align::Left : a == "right" ? mdast::Align::Right
                                                  : a == "center"  ? mdast::Align::Center
                                                                   : mdast::Align::None;
      }
      node->align = {columns, align->array.size()};
    }
    if (const Json* p = json.get("position"); p && p->kind == Json::Kind::Array && p->array.size() == 2) {
      const auto start = static_cast<std::size_t>(p->array[0].number);
      const auto end = static_cast<std::size_t>(p->array[1].number);
      node->position = mdast::Position{{1, start + 1, start}, {1, end + 1, end}};
    }
    if (const Json* children = json.get("children"))
      for (const Json& child : children->array) mdast::append_child(node, build(child));
    return node;
  }

 private:
  std::string_view text(const Json& json, const char* key) {
    const Json* v = json.get(key);
    return v && v->kind == Json::Kind::String ? doc_.arena.copy(v->string) : std::string_view();
  }
  std::optional<std::string_view> optional_text(const Json& json, const char* key) {
    const Json* v = json.get(key);
    if (!v || v->kind != Json::Kind::String) return std::nullopt;
    return doc_.arena.copy(v->string);
  }
  void attributes(mdast::Node* node, const Json* list) {
    if (!list || list->kind != Json::Kind::Array) return;
    auto* out = doc_.arena.make_array<mdast::JsxAttribute>(list->array.size());
    for (std::size_t i = 0; i < list->array.size(); ++i) {
      const Json& a = list->array[i];
      if (a.get("type")->string == "mdxJsxExpressionAttribute") {
        out[i].kind = mdast::JsxAttribute::Kind::ExpressionAttribute;
        out[i].value = text(a, "value");
        continue;
      }
      out[i].name = text(a, "name");
      const Json* v = a.get("value");
      if (v && v->kind == Json::Kind::String) {
        out[i].value_kind = mdast::JsxAttribute::ValueKind::String;
        out[i].value = doc_.arena.copy(v->string);
      } else if (v && v->kind == Json::Kind::Object) {
        out[i].value_kind = mdast::JsxAttribute::ValueKind::Expression;
        out[i].value = text(*v, "value");
      }
    }
    node->attributes = {out, list->array.size()};
  }

  mdast::Document& doc_;
};

}  // namespace tavelle::testing
