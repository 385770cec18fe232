#include "ecmascript/walker.h"

#include <algorithm>

namespace tavelle::ecmascript {

void Walker::walk(Node* node) {
  if (node == nullptr) return;
  switch (node->kind) {
#define TAVELLE_ES_DISPATCH(name) \
  case NodeKind::name:            \
    visit_##name(node);           \
    break;
    TAVELLE_ES_NODE_KINDS(TAVELLE_ES_DISPATCH)
#undef TAVELLE_ES_DISPATCH
  }
}

bool Walker::is_bound(std::string_view name) const {
  auto found = bound_.find(name);
  return found != bound_.end() && found->second > 0;
}

Walker::Scope& Walker::function_scope() {
  for (std::size_t i = scopes_.size(); i-- > 0;)
    if (scopes_[i].function) return scopes_[i];
  if (scopes_.empty()) push_scope(nullptr, true);
  return scopes_.front();
}

void Walker::declare(std::string_view name, bool in_function_scope) {
  if (scopes_.empty()) push_scope(nullptr, true);
  Scope& scope = in_function_scope ? function_scope() : scopes_.back();
  scope.names.push_back(name);
  ++bound_[name];
}

void Walker::declare_pattern(const Node* p, bool in_function_scope) {
  if (p == nullptr) return;
  switch (p->kind) {
    case NodeKind::Identifier:
      declare(p->str, in_function_scope);
      break;
    case NodeKind::ArrayPattern:
      for (const Node* e : p->list) declare_pattern(e, in_function_scope);
      break;
    case NodeKind::ObjectPattern:
      for (const Node* prop : p->list) {
        if (prop->kind == NodeKind::RestElement) declare_pattern(prop->a, in_function_scope);
        else declare_pattern(prop->b, in_function_scope);
      }
      break;
    case NodeKind::RestElement:
    case NodeKind::AssignmentPattern:
      declare_pattern(p->a, in_function_scope);
      break;
    default:
      break;
  }
}

void Walker::push_scope(Node* owner, bool function) {
  scopes_.push_back({owner, function, {}});
  enter_scope(scopes_.back());
}

void Walker::pop_scope() {
  leave_scope(scopes_.back());
  for (std::string_view name : scopes_.back().names) {
    auto found = bound_.find(name);
    if (found != bound_.end() && --found->second == 0) bound_.erase(found);
  }
  scopes_.pop_back();
}

void Walker::walk_list(const NodeList& list) {
  for (Node* n : list) walk(n);
}

void Walker::walk_function(Node* node) {
  // Function declarations and named function expressions put their name in
  // the enclosing function scope.
  if (node->a != nullptr) declare(node->a->str, true);
  push_scope(node, true);
  walk(node->a);
  for (Node* param : node->list) declare_pattern(param, true);
  walk_list(node->list);
  if (node->b != nullptr && node->b->kind == NodeKind::BlockStatement) {
    // The body's statements live directly in the function scope.
    ancestors_.push_back(node->b);
    walk_list(node->b->list);
    ancestors_.pop_back();
  } else {
    walk(node->b);
  }
  pop_scope();
}

void Walker::walk_method(Node* function) {
  if (function == nullptr || function->kind != NodeKind::FunctionExpression) {
    walk(function);
    return;
  }
  ancestors_.push_back(function);
  walk_list(function->list);
  if (function->b != nullptr) {
    ancestors_.push_back(function->b);
    push_scope(function->b, false);
    walk_list(function->b->list);
    pop_scope();
    ancestors_.pop_back();
  }
  ancestors_.pop_back();
}

void Walker::walk_children(Node* node) {
  if (node == nullptr) return;
  ancestors_.push_back(node);
  switch (node->kind) {
    case NodeKind::Program:
      push_scope(node, true);
      walk_list(node->list);
      pop_scope();
      break;
    case NodeKind::FunctionDeclaration:
    case NodeKind::FunctionExpression:
      walk_function(node);
      break;
    case NodeKind::ArrowFunctionExpression:
      push_scope(node, true);
      for (Node* param : node->list) declare_pattern(param, true);
      walk_list(node->list);
      if (node->b != nullptr && node->b->kind == NodeKind::BlockStatement) {
        ancestors_.push_back(node->b);
        walk_list(node->b->list);
        ancestors_.pop_back();
      } else {
        walk(node->b);
      }
      pop_scope();
      break;
    case NodeKind::ClassDeclaration:
      if (node->a != nullptr) declare(node->a->str, true);
      walk(node->a);
      walk(node->b);
      walk(node->c);
      break;
    case NodeKind::MethodDefinition:
      walk(node->a);
      walk_method(node->b);
      break;
    case NodeKind::Property:
      walk(node->a);
      if (node->has(kMethod) || node->op != static_cast<std::uint8_t>(PropertyKind::Init)) {
        walk_method(node->b);
      } else {
        walk(node->b);
      }
      break;
    case NodeKind::VariableDeclaration: {
      VariableKind kind = static_cast<VariableKind>(node->op);
      for (Node* d : node->list) {
        if (kind == VariableKind::Var) declare_pattern(d->a, true);
        else if (kind == VariableKind::Let || kind == VariableKind::Const) declare_pattern(d->a, false);
      }
      walk_list(node->list);
      break;
    }
    case NodeKind::ImportDeclaration:
      for (Node* s : node->list) {
        Node* local = s->kind == NodeKind::ImportSpecifier ? s->b : s->a;
        if (local != nullptr) declare(local->str, true);
      }
      walk_list(node->list);
      walk(node->a);
      walk_list(node->list2);
      break;
    case NodeKind::BlockStatement:
    case NodeKind::StaticBlock:
      push_scope(node, false);
      walk_list(node->list);
      pop_scope();
      break;
    case NodeKind::ForStatement:
      push_scope(node, false);
      walk(node->a);
      walk(node->b);
      walk(node->c);
      walk(node->d);
      pop_scope();
      break;
    case NodeKind::ForInStatement:
    case NodeKind::ForOfStatement:
    case NodeKind::WhileStatement:
    case NodeKind::DoWhileStatement:
      push_scope(node, false);
      walk(node->a);
      walk(node->b);
      walk(node->d);
      pop_scope();
      break;
    case NodeKind::SwitchStatement:
      walk(node->a);
      push_scope(node, false);
      walk_list(node->list);
      pop_scope();
      break;
    case NodeKind::CatchClause:
      push_scope(node, false);
      declare_pattern(node->a, false);
      walk(node->a);
      walk(node->b);
      pop_scope();
      break;
    case NodeKind::TemplateLiteral:
      // Quasis and expressions interleaved, in source order.
      for (std::uint32_t i = 0; i < node->list.size; ++i) {
        walk(node->list[i]);
        if (i < node->list2.size) walk(node->list2[i]);
      }
      break;
    case NodeKind::JSXElement:
      walk(node->a);
      walk_list(node->list);
      walk(node->b);
      break;
    case NodeKind::JSXFragment:
      walk(node->a);
      walk_list(node->list);
      walk(node->b);
      break;
    default:
      // Generic order: slots a, b, c, then the lists, then d. Every kind not
      // handled above keeps its children in source order in these slots.
      walk(node->a);
      walk(node->b);
      walk(node->c);
      walk_list(node->list);
      walk_list(node->list2);
      walk(node->d);
      break;
  }
  ancestors_.pop_back();
}

}  // namespace tavelle::ecmascript
