// The walker on deep trees (on a small thread stack) and hooks that rewrite
// the nodes they visit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ecmascript/parser.h"
#include "ecmascript/printer.h"
#include "ecmascript/walker.h"
#include "support/small_stack.h"

namespace tavelle::ecmascript {
namespace {

// Runs `body` on a thread with a 256 KiB stack, less than thread pools give.
void on_small_stack(const std::function<void()>& body) { testing::run_on_small_stack(body, 256 * 1024); }

constexpr int kDepth = 100000;

// At the innermost node of a deep nest: what the walker knew there.
struct DeepProbe : Walker {
  int elements = 0;
  int blocks_left = 0;
  std::size_t deepest_ancestors = 0;
  std::size_t deepest_scopes = 0;
  bool outer_bound_at_leaf = false;
  bool f_bound_at_leaf = false;
  void visit_JSXElement(Node* node) override {
    ++elements;
    if (node->list.empty()) {
      deepest_ancestors = ancestors().size();
      deepest_scopes = scopes().size();
      f_bound_at_leaf = is_bound("f");
    }
    walk_children(node);
  }
  void visit_ExpressionStatement(Node* node) override {
    // The statement in the innermost block.
    deepest_scopes = std::max(deepest_scopes, scopes().size());
    outer_bound_at_leaf = is_bound("outer");
    walk_children(node);
  }
  void leave_scope(Scope& scope) override {
    if (!scope.function) ++blocks_left;
  }
};

TEST(Walker, WalksDeepTreesOnASmallStack) {
  memory::Arena arena;
  Builder b(arena);

  // function f() { return <e><e>…<e /></e>…</e>; } with kDepth elements.
  Node* element = b.jsx_element(b.jsx_name("e"), {}, {}, true);
  for (int i = 1; i < kDepth; ++i) element = b.jsx_element(b.jsx_name("e"), {}, {element}, false);
  Node* jsx_program = b.node(NodeKind::Program);
  jsx_program->list.push_back(arena, b.function_declaration("f", {}, b.block({b.return_statement(element)})));

  // { let outer; { let inner; { … { x; } … } } } with kDepth blocks.
  Node* block = b.block({b.expression_statement(b.identifier("x"))});
  for (int i = 1; i < kDepth; ++i) {
    Node* declaration = b.variable_declaration(VariableKind::Let,
                                               {b.variable_declarator(b.identifier(i + 1 == kDepth ? "outer" : "inner"), nullptr)});
    block = b.block({declaration, block});
  }
  Node* block_program = b.node(NodeKind::Program);
  block_program->list.push_back(arena, block);

  DeepProbe jsx;
  DeepProbe blocks;
  on_small_stack([&] {
    jsx.walk(jsx_program);
    blocks.walk(block_program);
  });

  EXPECT_EQ(jsx.elements, kDepth);
  EXPECT_TRUE(jsx.f_bound_at_leaf);
  EXPECT_EQ(jsx.deepest_scopes, 2u);  // program and f; the body adds none
  // Program, f, its body block, the return, then every enclosing element.
  EXPECT_EQ(jsx.deepest_ancestors, 4u + (kDepth - 1));
  EXPECT_TRUE(jsx.scopes().empty());
  EXPECT_TRUE(jsx.ancestors().empty());

  EXPECT_TRUE(blocks.outer_bound_at_leaf);
  EXPECT_EQ(blocks.deepest_scopes, 1u + kDepth);
  EXPECT_EQ(blocks.blocks_left, kDepth);
  EXPECT_TRUE(blocks.scopes().empty());
  EXPECT_FALSE(blocks.is_bound("outer"));
}

// Renames lower-case JSX elements to `_c.<name>` before their children are
// walked, and on leaving a function puts a statement at the start of its
// body (making an expression-bodied arrow a block), as the component
// reference pass does.
struct Renamer : Walker {
  Builder b;
  std::vector<std::string> identifiers;  // JSX identifiers as visited
  std::vector<std::string> order;        // visited elements, outer first
  explicit Renamer(memory::Arena& arena) : b(arena) {}

  void visit_JSXElement(Node* node) override {
    Node* name = node->a->a;
    if (name->kind == NodeKind::JSXIdentifier && name->str[0] >= 'a' && name->str[0] <= 'z') {
      std::string renamed = "_c." + std::string(name->str);
      node->a->a = b.jsx_name(renamed);
      if (node->b != nullptr) node->b->a = b.jsx_name(renamed);
    }
    walk_children(node);
    // Children are read after the hook: this one is walked too.
    if (node->list.empty() && node->a->a->kind == NodeKind::JSXIdentifier && node->a->a->str == "Leaf") {
      node->list.push_back(b.arena(), b.jsx_element(b.jsx_name("added"), {}, {}, true));
      node->a->flags &= ~static_cast<std::uint32_t>(kSelfClosing);
      node->b = b.node(NodeKind::JSXClosingElement);
      node->b->a = b.jsx_name("Leaf");
    }
  }
  void visit_JSXIdentifier(Node* node) override {
    identifiers.emplace_back(node->str);
    walk_children(node);
  }
  void visit_Identifier(Node* node) override {
    order.emplace_back(node->str);
    walk_children(node);
  }
  void leave_scope(Scope& scope) override {
    Node* fn = scope.owner;
    if (!scope.function || fn == nullptr || fn->kind == NodeKind::Program) return;
    if (fn->kind == NodeKind::ArrowFunctionExpression && fn->has(kExpressionBody)) {
      fn->b = b.block({b.return_statement(fn->b)});
      fn->flags &= ~static_cast<std::uint32_t>(kExpressionBody);
    }
    fn->b->list.insert(b.arena(), 0, b.expression_statement(b.identifier("entered")));
  }
};

TEST(Walker, HooksRewriteTheNodesTheyVisit) {
  memory::Arena arena;
  ParseResult result = parse(
      "function F() { return <div><Leaf /><p>{() => <span />}</p></div>; }\n"
      "const g = () => <b>{a}</b>;\n",
      Goal::Module, arena);
  ASSERT_TRUE(result.ok());
  Renamer renamer(arena);
  renamer.walk(result.root);
  EXPECT_EQ(print(result.root),
            "function F() {\n"
            "    entered;\n"
            "    return <_c.div><Leaf><_c.added /></Leaf><_c.p>{() => {\n"
            "        entered;\n"
            "        return <_c.span />;\n"
            "    }}</_c.p></_c.div>;\n"
            "}\n"
            "const g = () => {\n"
            "    entered;\n"
            "    return <_c.b>{a}</_c.b>;\n"
            "};\n");
  // The new names are walked (opening, then closing element), not the old ones.
  std::vector<std::string> expected = {"_c", "div", "Leaf", "_c", "added", "Leaf", "_c", "p", "_c", "span",
                                       "_c", "p",   "_c",   "div", "_c",   "b",     "_c", "b"};
  EXPECT_EQ(renamer.identifiers, expected);
  EXPECT_EQ(renamer.order, (std::vector<std::string>{"F", "g", "a"}));
}

}  // namespace
}  // namespace tavelle::ecmascript
