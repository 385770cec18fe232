#pragma once

// A tree walker with one hook per node kind and scope tracking.
//
// Each hook `visit_<Kind>(node)` defaults to `walk_children(node)`; a pass
// overrides the hooks it cares about and calls `walk_children` itself to go
// deeper (or not). Everything is visited: statements, module declarations,
// nested expressions, patterns, JSX names, attributes, attribute values and
// children.
//
// The walk does not recurse: it runs on an explicit stack of work frames, so
// trees of any depth can be walked on a small thread stack. Inside a hook,
// `walk(child)` and `walk_children(node)` schedule work that runs once the
// hook has returned, in the order of the calls. A node's children are read
// only then, so a hook may replace or edit the children of the node it is
// visiting (before or after calling walk_children); code after
// walk_children still runs before any child is visited. `leave_scope` runs when
// everything inside the scope has been walked; it may edit the scope's owner
// (insert statements into a function body, replace an arrow's expression
// body): the walk only pops bookkeeping frames for it afterwards.
//
// Scopes, as the component-reference pass needs them (that pass overrides
// the SwitchStatement hook to give a switch no scope of its own):
//   - the Program opens a function scope;
//   - function declarations and expressions open a function scope (their
//     parameters' bound names go into it); a function's name goes into the
//     enclosing function scope; arrow functions open an unnamed function scope;
//   - methods, getters and setters (of classes and object literals) open no
//     function scope: their body is a block scope and their parameters are
//     not recorded;
//   - block statements, static blocks, for / for-in / for-of / while /
//     do-while, switch and catch clauses open a block scope (a loop's own
//     let/const land in it; a catch parameter goes into the catch scope and
//     the catch body gets its own block scope);
//   - var -> nearest function scope; let and const -> innermost scope;
//     `using` declarations add nothing; names are added before initialisers
//     are visited;
//   - class declarations add their name to the nearest function scope (the
//     body opens no scope); class expressions add nothing;
//   - import declarations add their local names to the nearest function scope.
// A name counts as bound only after its declaration has been visited.

#include <string_view>
#include <unordered_map>
#include <vector>

#include "ecmascript/ast.h"
#include "memory/spare_vector.h"

namespace tavelle::ecmascript {

class Walker {
 public:
  struct Scope {
    Node* owner;    // the node that opened the scope (Program, function, block...)
    bool function;  // function scope (var target) or block scope
    std::vector<std::string_view> names;
  };

  // The work stack's storage serves the next walker on this thread.
  virtual ~Walker() { memory::keep_spare(frames_); }

  // Visits `node` through the hook of its kind (null is ignored). Called
  // from outside a walk, it returns when the whole subtree has been walked;
  // called from a hook, it schedules the visit after that hook.
  void walk(Node* node);
  // Visits the children of `node` in source order, opening and closing the
  // scopes it introduces and recording its declarations (scheduled as
  // `walk` is).
  void walk_children(Node* node);

#define TAVELLE_ES_HOOK(name) \
  virtual void visit_##name(Node* node) { walk_children(node); }
  TAVELLE_ES_NODE_KINDS(TAVELLE_ES_HOOK)
#undef TAVELLE_ES_HOOK

  // Called when a scope opens (after it is pushed) and before it closes.
  virtual void enter_scope(Scope& scope) { (void)scope; }
  virtual void leave_scope(Scope& scope) { (void)scope; }

  // Whether `name` is declared in any scope on the stack (declare() is the
  // way to add names; editing Scope::names directly bypasses this).
  bool is_bound(std::string_view name) const;
  const std::vector<Scope>& scopes() const { return scopes_; }
  std::vector<Scope>& scopes() { return scopes_; }
  // Nearest function scope.
  Scope& function_scope();
  // The nodes from the root down to the current node's parent.
  const std::vector<Node*>& ancestors() const { return ancestors_; }

  void declare(std::string_view name, bool in_function_scope);
  // Adds the names bound by a pattern (identifiers, array and object
  // patterns, rest elements, defaults).
  void declare_pattern(const Node* pattern, bool in_function_scope);

 private:
  // One step of the walk, popped from the work stack.
  enum class Op : std::uint8_t {
    Visit,             // call the hook of `node`
    Children,          // expand the children of `node`
    PushAncestor,      // ancestors_ += node
    PopAncestor,       // ancestors_.pop_back()
    OpenScope,         // push a scope owned by `node` (`function` says which kind)
    CloseScope,        // pop the innermost scope
    DeclareName,       // node->a's name into the nearest function scope
    DeclareParameters, // bound names of node->list into the nearest function scope
    DeclareVariables,  // the declarators of a VariableDeclaration
    DeclareImports,    // the local names of an ImportDeclaration
    DeclareCatch,      // the bound names of a catch parameter, into the catch scope
    FunctionBody,      // a function's or arrow's body, in the function scope
    MethodValue,       // the FunctionExpression of a method, getter or setter
  };
  struct Frame {
    Op op = Op::Visit;
    bool function = false;
    Node* node = nullptr;
  };

  void schedule(Frame frame);
  void run();
  void step(Op op, bool function, Node* node);
  void reverse_scheduled();
  void expand(Node* node);
  void visit(Node* node);
  void method_value(Node* function);
  void emit(Op op, Node* node = nullptr, bool function = false) {
    if (top_ == frames_.size()) grow();
    frames_[top_++] = {op, function, node};
  }
  void grow();
  void emit_visit(Node* node) {
    if (node != nullptr) emit(Op::Visit, node);
  }
  void emit_list_reversed(const NodeList& list) {
    for (std::uint32_t i = list.size; i-- > 0;) emit_visit(list[i]);
  }
  void push_scope(Node* owner, bool function);
  void pop_scope();

  // The work stack: frames_[0, top_), kept with its own size so that a push
  // is a few inlined stores.
  std::vector<Frame> frames_ = memory::take_spare<Frame>();
  std::size_t top_ = 0;
  std::size_t base_ = 0;  // top_ when the current step began
  bool running_ = false;
  std::vector<Scope> scopes_;
  std::vector<Node*> ancestors_;
  // How many scopes on the stack declare each name, for is_bound in O(1).
  std::unordered_map<std::string_view, int> bound_;
};

}  // namespace tavelle::ecmascript
