#include "ecmascript/module_scope.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tavelle::ecmascript {

namespace {

std::string quoted(std::string_view name) {
  std::string text = "'";
  text.append(name);
  text += '\'';
  return text;
}

class ModuleScope {
 public:
  ModuleScope(std::vector<SyntaxError>& errors, std::span<const std::string_view> generated)
      : errors_(errors), generated_(generated.begin(), generated.end()) {}

  void item(const Node* n);
  // `export {x}` without a source: x must be declared somewhere in the module.
  void check_local_exports();

 private:
  // At the top level of a module every declaration but `var` is lexical:
  // a name may be declared twice only when both are `var`. An exported
  // declaration exports the names it declares.
  void declare(const Node* id, bool lexical, bool is_exported) {
    if (generated_.count(id->str) != 0) {
      error(id, "Identifier " + quoted(id->str) + " is declared by the compiled page itself");
      return;
    }
    auto [found, inserted] = declared_.try_emplace(id->str, lexical);
    if (!inserted && (lexical || found->second)) {
      error(id, "Identifier " + quoted(id->str) + " has already been declared");
      return;
    }
    if (is_exported) exported(id);
  }
  void declare_pattern(const Node* pattern, bool lexical, bool is_exported);
  void declaration(const Node* n, bool is_exported);
  void exported(const Node* name) {
    if (name->str == "default") return;  // the layout, checked by the caller
    if (!exported_.insert(name->str).second) error(name, "Duplicate export of " + quoted(name->str));
  }
  void error(const Node* at, std::string message, ErrorKind kind = ErrorKind::Syntax) {
    errors_.push_back({at->span.start, at->span.end, std::move(message), kind});
  }

  std::vector<SyntaxError>& errors_;
  std::unordered_map<std::string_view, bool> declared_;  // name -> lexically declared
  std::unordered_set<std::string_view> exported_;
  std::unordered_set<std::string_view> generated_;
  std::vector<const Node*> local_exports_;
};

void ModuleScope::declare_pattern(const Node* pattern, bool lexical, bool is_exported) {
  for_each_bound_name(pattern, [&](const Node* name) { declare(name, lexical, is_exported); });
}

void ModuleScope::declaration(const Node* n, bool is_exported) {
  switch (n->kind) {
    case NodeKind::VariableDeclaration: {
      const bool lexical = static_cast<VariableKind>(n->op) != VariableKind::Var;
      for (const Node* declarator : n->list) declare_pattern(declarator->a, lexical, is_exported);
      break;
    }
    case NodeKind::FunctionDeclaration:
    case NodeKind::ClassDeclaration:
      if (n->a != nullptr) declare(n->a, true, is_exported);
      break;
    default:
      break;
  }
}

void ModuleScope::item(const Node* n) {
  switch (n->kind) {
    case NodeKind::ImportDeclaration:
      for (const Node* specifier : n->list)
        declare(specifier->kind == NodeKind::ImportSpecifier ? specifier->b : specifier->a, true, false);
      break;
    case NodeKind::ExportNamedDeclaration:
      if (n->a != nullptr) {
        declaration(n->a, true);
        break;
      }
      for (const Node* specifier : n->list) {
        // `x as default` is the page's layout, which stops being an export.
        if (specifier->b->str == "default") continue;
        exported(specifier->b);
        if (n->b == nullptr && specifier->a->kind == NodeKind::Identifier) local_exports_.push_back(specifier->a);
      }
      break;
    case NodeKind::ExportDefaultDeclaration:
      // `export default function f() {}` declares f but exports it as default.
      declaration(n->a, false);
      break;
    case NodeKind::ExportAllDeclaration:
      if (n->a != nullptr) exported(n->a);
      break;
    default:
      declaration(n, false);
      break;
  }
}

void ModuleScope::check_local_exports() {
  for (const Node* local : local_exports_) {
    if (declared_.count(local->str) == 0 && generated_.count(local->str) == 0)
      error(local, "Export " + quoted(local->str) + " is not defined", ErrorKind::UndefinedExport);
  }
}

}  // namespace

std::vector<SyntaxError> check_module_items(const std::vector<Node*>& items,
                                            std::span<const std::string_view> generated) {
  std::vector<SyntaxError> errors;
  ModuleScope scope(errors, generated);
  for (const Node* item : items) scope.item(item);
  scope.check_local_exports();
  return errors;
}

}  // namespace tavelle::ecmascript
