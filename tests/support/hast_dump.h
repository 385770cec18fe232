#pragma once

// A compact one-line form of a hast tree for test expectations:
//   element   tag{name=value …}(children)   (braces only with properties)
//   text      "value"  (a line feed shown as \n)
//   jsx       <name attributes>(children), a fragment as <>(…)
//   esm       esm:"value",  expression  {value}
//   root      root(children), comment and doctype as comment:"…" and doctype
// Property values: strings quoted, booleans bare, lists as [a b] or [a, b].
// Children are separated by commas.

#include <string>
#include <string_view>

#include "hast/hast.h"

namespace tavelle::testing {

inline std::string dump_quoted(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '\n') out += "\\n";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out + "\"";
}

inline std::string dump_value(const hast::PropertyValue& v) {
  using K = hast::PropertyValue::Kind;
  switch (v.kind) {
    case K::Boolean: return v.boolean ? "true" : "false";
    case K::String: return dump_quoted(v.string);
    case K::CommaSeparated: return std::string("[") + v.joined() + "]";
    case K::SpaceSeparated: {
      std::string out = "[";
      for (std::size_t i = 0; i < v.list.size(); ++i) {
        if (i) out += " ";
        out += v.list[i];
      }
      return out + "]";
    }
  }
  return "?";
}

std::string dump(const hast::Node& node);

inline std::string dump_children(const hast::List<hast::Node*>& children) {
  std::string out = "(";
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (i) out += ",";
    out += dump(*children[i]);
  }
  return out + ")";
}

inline std::string dump(const hast::Node& node) {
  switch (node.kind) {
    case hast::Kind::Root: return std::string("root") + dump_children(node.children);
    case hast::Kind::Element: {
      std::string out(node.tag_name);
      if (!node.properties.empty()) {
        out += "{";
        for (std::size_t i = 0; i < node.properties.size(); ++i) {
          if (i) out += " ";
          out += node.properties[i].name;
          out += "=";
          out += dump_value(node.properties[i].value);
        }
        out += "}";
      }
      return out + (node.children.empty() ? "" : dump_children(node.children));
    }
    case hast::Kind::Doctype: return "doctype";
    case hast::Kind::Comment: return std::string("comment:") + dump_quoted(node.value);
    case hast::Kind::Text: return dump_quoted(node.value);
    case hast::Kind::MdxJsxElement: {
      std::string out = std::string("<") + std::string(node.mdx->name.value_or(""));
      for (const hast::JsxAttribute& a : node.mdx->attributes) {
        out += " ";
        if (a.kind == hast::JsxAttribute::Kind::ExpressionAttribute) {
          out += "{";
          out += a.value;
          out += "}";
          continue;
        }
        out += a.name;
        if (a.value_kind == hast::JsxAttribute::ValueKind::String) out += std::string("=") + dump_quoted(a.value);
        if (a.value_kind == hast::JsxAttribute::ValueKind::Expression) {
          out += "={";
          out += a.value;
          out += "}";
        }
      }
      return out + ">" + (node.children.empty() ? "" : dump_children(node.children));
    }
    case hast::Kind::MdxjsEsm: return std::string("esm:") + dump_quoted(node.value);
    case hast::Kind::MdxExpression: {
      std::string out = "{";
      out += node.value;
      return out + "}";
    }
  }
  return "?";
}

inline std::string dump(const hast::Node* node) { return dump(*node); }
inline std::string dump(const hast::Tree& tree) { return dump(*tree.root); }

}  // namespace tavelle::testing
