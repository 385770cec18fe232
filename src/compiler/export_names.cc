/*
 * Walks a module's top-level items once and copies names from export-all and named export items
 * into strings of its own, keeping duplicates.
 */
#include "compiler/export_names.h"

namespace tavelle {

namespace {

using ecmascript::Node;
using ecmascript::NodeKind;

void add_bindings(const Node* pattern, std::vector<std::string>& names) {
  ecmascript::for_each_bound_name(pattern, [&](const Node* name) { names.emplace_back(name->str); });
}

// Null adds nothing, which covers `export *` without a name; a string name, as in `export {x as
// "a-b"}`, counts like an identifier.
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
  // Specifiers can bring in `default`: `export {a as default, b}` collects both names, and only
  // `b` remains after this.
  std::erase(names, "default");
  return names;
}

}  // namespace tavelle
