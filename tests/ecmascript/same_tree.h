#pragma once

// Structural comparison of two trees, for checking that printing keeps the
// meaning of a program: spans, parentheses and the printer's canonical
// spellings (property keys, directive quotes, flattened sequences, braces
// added around an if body) do not count as differences.

#include <cmath>
#include <string>
#include <vector>

#include "ecmascript/ast.h"
#include "ecmascript/printer.h"

namespace tavelle::ecmascript::testing {

inline std::string key_name(const Node* key) {
  if (key->kind == NodeKind::Identifier) return std::string(key->str);
  if (key->kind == NodeKind::Literal && key->literal_type() == LiteralType::String) return std::string(key->str);
  // A number key names the property spelled as JavaScript prints the number.
  if (key->kind == NodeKind::Literal && key->literal_type() == LiteralType::Number) {
    if (std::isinf(key->num)) return key->num > 0 ? "Infinity" : "-Infinity";
    return print(key).value();
  }
  return {};
}

inline void flatten_sequence(const Node* n, std::vector<const Node*>& out) {
  for (const Node* item : n->list) {
    if (item->kind == NodeKind::SequenceExpression) flatten_sequence(item, out);
    else out.push_back(item);
  }
}

inline const Node* unwrap_single_block(const Node* n) {
  if (n != nullptr && n->kind == NodeKind::BlockStatement && n->list.size == 1 &&
      n->list[0]->kind == NodeKind::IfStatement)
    return n->list[0];
  return n;
}

// Returns an empty string when the trees match, else where they differ.
inline std::string tree_difference(const Node* a, const Node* b) {
  if (a == nullptr || b == nullptr) return a == b ? "" : "one side missing";
  if (a->kind == NodeKind::IfStatement && b->kind == NodeKind::IfStatement) {
    // Printing may brace a consequent to keep an else with its if.
    std::string d = tree_difference(a->a, b->a);
    if (d.empty()) d = tree_difference(unwrap_single_block(a->b), unwrap_single_block(b->b));
    if (d.empty()) d = tree_difference(a->c, b->c);
    return d;
  }
  if (a->kind != b->kind) return std::string("kind ") + node_kind_name(a->kind) + " vs " + node_kind_name(b->kind);
  // Printing drops parentheses, a comma after a final spread and `as` between equal names.
  const std::uint32_t ignored = kParenthesized | kShorthand | kCommaAfterSpread | kWithoutAs;
  if ((a->flags & ~ignored) != (b->flags & ~ignored)) return std::string("flags of ") + node_kind_name(a->kind);
  if (a->op != b->op) return std::string("operator of ") + node_kind_name(a->kind);
  bool keyed = (a->kind == NodeKind::Property || a->kind == NodeKind::MethodDefinition ||
                a->kind == NodeKind::PropertyDefinition) &&
               !a->has(kComputed);
  switch (a->kind) {
    case NodeKind::ExpressionStatement:
      if (a->has(kDirective)) {
        auto inner = [](std::string_view raw) { return raw.size() >= 2 ? raw.substr(1, raw.size() - 2) : raw; };
        if (inner(a->str) != inner(b->str)) return "directive text";
      }
      break;
    case NodeKind::Literal:
      if (a->literal_type() == LiteralType::Number) {
        if (!(a->num == b->num)) return "number value";
        return {};
      }
      if (a->str != b->str) return "literal value '" + std::string(a->str) + "' vs '" + std::string(b->str) + "'";
      if (a->literal_type() == LiteralType::RegExp && a->str2 != b->str2) return "regexp flags";
      if (a->literal_type() == LiteralType::Boolean && a->num != b->num) return "boolean value";
      return {};
    case NodeKind::SequenceExpression: {
      std::vector<const Node*> left, right;
      flatten_sequence(a, left);
      flatten_sequence(b, right);
      if (left.size() != right.size()) return "sequence length";
      for (std::size_t i = 0; i < left.size(); ++i) {
        std::string d = tree_difference(left[i], right[i]);
        if (!d.empty()) return d;
      }
      return {};
    }
    default:
      if (a->kind != NodeKind::Program && a->str != b->str)
        return std::string("text of ") + node_kind_name(a->kind) + ": '" + std::string(a->str) + "' vs '" +
               std::string(b->str) + "'";
  }
  if (keyed) {
    if (key_name(a->a) != key_name(b->a)) return "property key " + key_name(a->a) + " vs " + key_name(b->a);
  } else {
    std::string d = tree_difference(a->a, b->a);
    if (!d.empty()) return d;
  }
  for (auto [x, y] : {std::pair{a->b, b->b}, std::pair{a->c, b->c}, std::pair{a->d, b->d}}) {
    std::string d = tree_difference(x, y);
    if (!d.empty()) return d;
  }
  for (auto [x, y] : {std::pair{&a->list, &b->list}, std::pair{&a->list2, &b->list2}}) {
    if (x->size != y->size) return std::string("child count of ") + node_kind_name(a->kind);
    for (std::uint32_t i = 0; i < x->size; ++i) {
      std::string d = tree_difference((*x)[i], (*y)[i]);
      if (!d.empty()) return d;
    }
  }
  return {};
}

}  // namespace tavelle::ecmascript::testing
