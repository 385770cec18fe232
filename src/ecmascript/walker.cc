#include "ecmascript/walker.h"

namespace tavelle::ecmascript {

void Walker::walk(Node* node) {
  if (node != nullptr) schedule({Op::Visit, false, node});
}

void Walker::walk_children(Node* node) {
  if (node != nullptr) schedule({Op::Children, false, node});
}

void Walker::schedule(Frame frame) {
  pending_.push_back(frame);
  if (!running_) run();
}

void Walker::run() {
  // Leaves the walker reusable when a hook throws.
  struct Reset {
    Walker& walker;
    ~Reset() {
      walker.running_ = false;
      walker.stack_.clear();
      walker.pending_.clear();
    }
  } reset{*this};
  running_ = true;
  for (;;) {
    for (std::size_t i = pending_.size(); i-- > 0;) stack_.push_back(pending_[i]);
    pending_.clear();
    if (stack_.empty()) break;
    Frame frame = stack_.back();
    stack_.pop_back();
    step(frame);
  }
}

void Walker::visit(Node* node) {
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

void Walker::declare_pattern(const Node* pattern, bool in_function_scope) {
  // Patterns nest without limit in built trees, so this runs on its own
  // stack; items are pushed reversed to declare in source order.
  std::vector<const Node*> work{pattern};
  while (!work.empty()) {
    const Node* p = work.back();
    work.pop_back();
    if (p == nullptr) continue;
    switch (p->kind) {
      case NodeKind::Identifier:
        declare(p->str, in_function_scope);
        break;
      case NodeKind::ArrayPattern:
        for (std::uint32_t i = p->list.size; i-- > 0;) work.push_back(p->list[i]);
        break;
      case NodeKind::ObjectPattern:
        for (std::uint32_t i = p->list.size; i-- > 0;) {
          const Node* prop = p->list[i];
          work.push_back(prop->kind == NodeKind::RestElement ? prop->a : prop->b);
        }
        break;
      case NodeKind::RestElement:
      case NodeKind::AssignmentPattern:
        work.push_back(p->a);
        break;
      default:
        break;
    }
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

void Walker::step(const Frame& frame) {
  Node* node = frame.node;
  switch (frame.op) {
    case Op::Visit:
      visit(node);
      break;
    case Op::Children:
      expand(node);
      break;
    case Op::PushAncestor:
      ancestors_.push_back(node);
      break;
    case Op::PopAncestor:
      ancestors_.pop_back();
      break;
    case Op::OpenScope:
      push_scope(node, frame.function);
      break;
    case Op::CloseScope:
      pop_scope();
      break;
    case Op::DeclareName:
      if (node->a != nullptr) declare(node->a->str, true);
      break;
    case Op::DeclareParameters:
      for (const Node* param : node->list) declare_pattern(param, true);
      break;
    case Op::DeclareVariables: {
      VariableKind kind = static_cast<VariableKind>(node->op);
      for (const Node* d : node->list) {
        if (kind == VariableKind::Var) declare_pattern(d->a, true);
        else if (kind == VariableKind::Let || kind == VariableKind::Const) declare_pattern(d->a, false);
      }
      break;
    }
    case Op::DeclareImports:
      for (const Node* s : node->list) {
        const Node* local = s->kind == NodeKind::ImportSpecifier ? s->b : s->a;
        if (local != nullptr) declare(local->str, true);
      }
      break;
    case Op::DeclareCatch:
      declare_pattern(node->a, false);
      break;
    case Op::FunctionBody:
      if (node->b != nullptr && node->b->kind == NodeKind::BlockStatement) {
        // The body's statements live directly in the function scope.
        emit(Op::PushAncestor, node->b);
        emit_list(node->b->list);
        emit(Op::PopAncestor);
      } else {
        emit_visit(node->b);
      }
      break;
    case Op::MethodValue:
      method_value(node->b);
      break;
  }
}

// Methods, getters and setters: parameters walked but not recorded, the
// body a block scope, no hooks for the function and its body block.
void Walker::method_value(Node* function) {
  if (function == nullptr || function->kind != NodeKind::FunctionExpression) {
    emit_visit(function);
    return;
  }
  emit(Op::PushAncestor, function);
  emit_list(function->list);
  if (function->b != nullptr) {
    emit(Op::PushAncestor, function->b);
    emit(Op::OpenScope, function->b, false);
    emit_list(function->b->list);
    emit(Op::CloseScope);
    emit(Op::PopAncestor);
  }
  emit(Op::PopAncestor);
}

// Schedules the children of `node` with the scope and declaration steps
// between them, in the order a recursive walk would take them.
void Walker::expand(Node* node) {
  emit(Op::PushAncestor, node);
  switch (node->kind) {
    case NodeKind::Program:
      emit(Op::OpenScope, node, true);
      emit_list(node->list);
      emit(Op::CloseScope);
      break;
    case NodeKind::FunctionDeclaration:
    case NodeKind::FunctionExpression:
      // Function declarations and named function expressions put their name
      // in the enclosing function scope.
      emit(Op::DeclareName, node);
      emit(Op::OpenScope, node, true);
      emit_visit(node->a);
      emit(Op::DeclareParameters, node);
      emit_list(node->list);
      emit(Op::FunctionBody, node);
      emit(Op::CloseScope);
      break;
    case NodeKind::ArrowFunctionExpression:
      emit(Op::OpenScope, node, true);
      emit(Op::DeclareParameters, node);
      emit_list(node->list);
      emit(Op::FunctionBody, node);
      emit(Op::CloseScope);
      break;
    case NodeKind::ClassDeclaration:
      emit(Op::DeclareName, node);
      emit_visit(node->a);
      emit_visit(node->b);
      emit_visit(node->c);
      break;
    case NodeKind::MethodDefinition:
      emit_visit(node->a);
      emit(Op::MethodValue, node);
      break;
    case NodeKind::Property:
      emit_visit(node->a);
      if (node->has(kMethod) || node->op != static_cast<std::uint8_t>(PropertyKind::Init)) {
        emit(Op::MethodValue, node);
      } else {
        emit_visit(node->b);
      }
      break;
    case NodeKind::VariableDeclaration:
      emit(Op::DeclareVariables, node);
      emit_list(node->list);
      break;
    case NodeKind::ImportDeclaration:
      emit(Op::DeclareImports, node);
      emit_list(node->list);
      emit_visit(node->a);
      emit_list(node->list2);
      break;
    case NodeKind::BlockStatement:
    case NodeKind::StaticBlock:
      emit(Op::OpenScope, node, false);
      emit_list(node->list);
      emit(Op::CloseScope);
      break;
    case NodeKind::ForStatement:
      emit(Op::OpenScope, node, false);
      emit_visit(node->a);
      emit_visit(node->b);
      emit_visit(node->c);
      emit_visit(node->d);
      emit(Op::CloseScope);
      break;
    case NodeKind::ForInStatement:
    case NodeKind::ForOfStatement:
    case NodeKind::WhileStatement:
    case NodeKind::DoWhileStatement:
      emit(Op::OpenScope, node, false);
      emit_visit(node->a);
      emit_visit(node->b);
      emit_visit(node->d);
      emit(Op::CloseScope);
      break;
    case NodeKind::SwitchStatement:
      emit_visit(node->a);
      emit(Op::OpenScope, node, false);
      emit_list(node->list);
      emit(Op::CloseScope);
      break;
    case NodeKind::CatchClause:
      emit(Op::OpenScope, node, false);
      emit(Op::DeclareCatch, node);
      emit_visit(node->a);
      emit_visit(node->b);
      emit(Op::CloseScope);
      break;
    case NodeKind::TemplateLiteral:
      // Quasis and expressions interleaved, in source order.
      for (std::uint32_t i = 0; i < node->list.size; ++i) {
        emit_visit(node->list[i]);
        if (i < node->list2.size) emit_visit(node->list2[i]);
      }
      break;
    case NodeKind::JSXElement:
    case NodeKind::JSXFragment:
      emit_visit(node->a);
      emit_list(node->list);
      emit_visit(node->b);
      break;
    default:
      // Generic order: slots a, b, c, then the lists, then d. Every kind not
      // handled above keeps its children in source order in these slots.
      emit_visit(node->a);
      emit_visit(node->b);
      emit_visit(node->c);
      emit_list(node->list);
      emit_list(node->list2);
      emit_visit(node->d);
      break;
  }
  emit(Op::PopAncestor);
}

}  // namespace tavelle::ecmascript
