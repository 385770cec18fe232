#include "compiler/export_names.h"

namespace tavelle {

namespace {

using ecmascript::Node;
using ecmascript::NodeKind;

// The bound names of a declaration's pattern, without recursion: patterns
// nest as deep as the page writes them.
void add_bindings(const Node* pattern, std::vector<std::string>& names) {
  std::vector<const Node*> pending{pattern};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    switch (node->kind) {
      case NodeKind::Identifier: names.emplace_back(node->str); break;
      case NodeKind::AssignmentPattern: pending.push_back(node->a); break;
      case NodeKind::RestElement: pending.push_back(node->a); break;
      case NodeKind::Property: pending.push_back(node->b); break;
      case NodeKind::ObjectPattern:
      case NodeKind::ArrayPattern:
        for (std::uint32_t i = node->list.size; i > 0; --i) pending.push_back(node->list[i - 1]);
        break;
      default: break;
    }
  }
}

void add_name(const Node* name, std::vector<std::string>& names) {
  if (name != nullptr && (name->kind == NodeKind::Identifier || name->is_string_literal())) names.emplace_back(name->str);
}

}  // namespace

std::vector<std::string> exportedNames(const Node* module) {
  std::vector<std::string> names;
  if (module == nullptr) return names;
  for (const Node* item : module->list) {
    if (item->kind == NodeKind::ExportAllDeclaration) {
      add_name(item->a, names);
    } else if (item->kind == NodeKind::ExportNamedDeclaration) {
      if (const Node* declaration = item->a) {
        if (declaration->kind == NodeKind::VariableDeclaration) {
          for (const Node* declarator : declaration->list) add_bindings(declarator->a, names);
        } else {
          add_name(declaration->a, names);  // function or class
        }
      }
      for (const Node* specifier : item->list) add_name(specifier->b, names);
    }
  }
  std::erase(names, "default");
  return names;
}

}  // namespace tavelle
