#include "ecmascript/walker.h"

#include <algorithm>

namespace tavelle::ecmascript {

void Walker::walk(Node* node) {
  if (node != nullptr) schedule({Op::Visit, false, node});
}

void Walker::walk_children(Node* node) {
  if (node != nullptr) schedule({Op::Children, false, node});
}

void Walker::schedule(Frame frame) {
  emit(frame.op, frame.node, frame.function);
  if (!running_) run();
}

void Walker::grow() { frames_.resize(std::max<std::size_t>(64, frames_.size() * 2)); }

void Walker::run() {
  // Leaves the walker reusable when a hook throws.
  struct Reset {
    Walker& walker;
    ~Reset() {
      walker.running_ = false;
      walker.top_ = 0;
    }
  } reset{*this};
  running_ = true;
  while (top_ > 0) {
    // Read field by field: the frame was often stored just now, and one wide
    // load of separately stored fields stalls.
    const Frame& top = frames_[--top_];
    Op op = top.op;
    bool function = top.function;
    Node* node = top.node;
    base_ = top_;
    step(op, function, node);
  }
}

void Walker::reverse_scheduled() {
  // Hooks schedule in walk order; the first must end up on top.
  if (top_ - base_ > 1) std::reverse(frames_.data() + base_, frames_.data() + top_);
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
  for_each_bound_name(pattern, [&](const Node* name) { declare(name->str, in_function_scope); });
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

// Steps that call hooks (Visit, OpenScope, CloseScope) put what the hooks
// scheduled in order afterwards; the other steps push their frames last
// first, so the stack pops them in walk order.
void Walker::step(Op op, bool function, Node* node) {
  switch (op) {
    case Op::Visit:
      visit(node);
      if (top_ == base_ + 1 && frames_[base_].op == Op::Children && frames_[base_].node == node) {
        // Most hooks end by asking for their children: expand them at once
        // instead of through one more frame (they would run next anyway).
        --top_;
        expand(node);
      } else {
        reverse_scheduled();
      }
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
      push_scope(node, function);
      reverse_scheduled();
      break;
    case Op::CloseScope:
      pop_scope();
      reverse_scheduled();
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
        ancestors_.push_back(node->b);
        emit(Op::PopAncestor);
        emit_list_reversed(node->b->list);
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
  // In walk order: the parameters, then the body's statements in a block
  // scope, with the function and then the body as ancestors.
  ancestors_.push_back(function);
  emit(Op::PopAncestor);
  if (function->b != nullptr) {
    emit(Op::PopAncestor);
    emit(Op::CloseScope);
    emit_list_reversed(function->b->list);
    emit(Op::OpenScope, function->b, false);
    emit(Op::PushAncestor, function->b);
  }
  emit_list_reversed(function->list);
}

// Kinds whose children are walked in a scope of their own, even when empty.
bool opens_scope(NodeKind kind) {
  switch (kind) {
    case NodeKind::Program:
    case NodeKind::FunctionDeclaration:
    case NodeKind::FunctionExpression:
    case NodeKind::ArrowFunctionExpression:
    case NodeKind::BlockStatement:
    case NodeKind::StaticBlock:
    case NodeKind::ForStatement:
    case NodeKind::ForInStatement:
    case NodeKind::ForOfStatement:
    case NodeKind::WhileStatement:
    case NodeKind::DoWhileStatement:
    case NodeKind::SwitchStatement:
    case NodeKind::CatchClause:
      return true;
    default:
      return false;
  }
}

// Schedules the children of `node` with the scope and declaration steps
// between them. Frames are pushed last first; the comment of each case says
// the walk order.
void Walker::expand(Node* node) {
  if (node->a == nullptr && node->b == nullptr && node->c == nullptr && node->d == nullptr && node->list.empty() &&
      node->list2.empty() && !opens_scope(node->kind)) {
    return;  // a leaf: nothing to visit, no scope, nothing declared
  }
  ancestors_.push_back(node);  // nothing runs between the hook and this
  emit(Op::PopAncestor);
  switch (node->kind) {
    case NodeKind::Program:
      // open the scope, body, close
      emit(Op::CloseScope);
      emit_list_reversed(node->list);
      emit(Op::OpenScope, node, true);
      break;
    case NodeKind::FunctionDeclaration:
    case NodeKind::FunctionExpression:
      // the name into the enclosing function scope (declarations and named
      // expressions alike), open the scope, id, parameters declared, then
      // walked, body, close
      emit(Op::CloseScope);
      emit(Op::FunctionBody, node);
      emit_list_reversed(node->list);
      emit(Op::DeclareParameters, node);
      emit_visit(node->a);
      emit(Op::OpenScope, node, true);
      emit(Op::DeclareName, node);
      break;
    case NodeKind::ArrowFunctionExpression:
      // open the scope, parameters declared, then walked, body, close
      emit(Op::CloseScope);
      emit(Op::FunctionBody, node);
      emit_list_reversed(node->list);
      emit(Op::DeclareParameters, node);
      emit(Op::OpenScope, node, true);
      break;
    case NodeKind::ClassDeclaration:
      // the name, then id, superclass, body
      emit_visit(node->c);
      emit_visit(node->b);
      emit_visit(node->a);
      emit(Op::DeclareName, node);
      break;
    case NodeKind::MethodDefinition:
      // key, value
      emit(Op::MethodValue, node);
      emit_visit(node->a);
      break;
    case NodeKind::Property:
      // key, value (as a method for methods, getters and setters)
      if (node->has(kMethod) || node->op != static_cast<std::uint8_t>(PropertyKind::Init)) {
        emit(Op::MethodValue, node);
      } else {
        emit_visit(node->b);
      }
      emit_visit(node->a);
      break;
    case NodeKind::VariableDeclaration:
      // the names, then the declarators
      emit_list_reversed(node->list);
      emit(Op::DeclareVariables, node);
      break;
    case NodeKind::ImportDeclaration:
      // the local names, then specifiers, source, attributes
      emit_list_reversed(node->list2);
      emit_visit(node->a);
      emit_list_reversed(node->list);
      emit(Op::DeclareImports, node);
      break;
    case NodeKind::BlockStatement:
    case NodeKind::StaticBlock:
      // open, body, close
      emit(Op::CloseScope);
      emit_list_reversed(node->list);
      emit(Op::OpenScope, node, false);
      break;
    case NodeKind::ForStatement:
      // open, init, test, update, body, close
      emit(Op::CloseScope);
      emit_visit(node->d);
      emit_visit(node->c);
      emit_visit(node->b);
      emit_visit(node->a);
      emit(Op::OpenScope, node, false);
      break;
    case NodeKind::ForInStatement:
    case NodeKind::ForOfStatement:
    case NodeKind::WhileStatement:
    case NodeKind::DoWhileStatement:
      // open, a, b, d, close
      emit(Op::CloseScope);
      emit_visit(node->d);
      emit_visit(node->b);
      emit_visit(node->a);
      emit(Op::OpenScope, node, false);
      break;
    case NodeKind::SwitchStatement:
      // discriminant, open, cases, close
      emit(Op::CloseScope);
      emit_list_reversed(node->list);
      emit(Op::OpenScope, node, false);
      emit_visit(node->a);
      break;
    case NodeKind::CatchClause:
      // open, the parameter's names, parameter, body, close
      emit(Op::CloseScope);
      emit_visit(node->b);
      emit_visit(node->a);
      emit(Op::DeclareCatch, node);
      emit(Op::OpenScope, node, false);
      break;
    case NodeKind::TemplateLiteral:
      // quasis and expressions interleaved, in source order
      for (std::uint32_t i = node->list.size; i-- > 0;) {
        if (i < node->list2.size) emit_visit(node->list2[i]);
        emit_visit(node->list[i]);
      }
      break;
    case NodeKind::JSXElement:
    case NodeKind::JSXFragment:
      // opening, children, closing
      emit_visit(node->b);
      emit_list_reversed(node->list);
      emit_visit(node->a);
      break;
    default:
      // Generic walk order: slots a, b, c, then the lists, then d. Every
      // kind not handled above keeps its children in source order in these
      // slots.
      emit_visit(node->d);
      emit_list_reversed(node->list2);
      emit_list_reversed(node->list);
      emit_visit(node->c);
      emit_visit(node->b);
      emit_visit(node->a);
      break;
  }
}

}  // namespace tavelle::ecmascript
