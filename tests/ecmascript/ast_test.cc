/*
 * Exercises the syntax tree from four sides: building nodes by hand, printing them, copying them
 * between arenas and walking them with scope tracking. Nodes live in a memory::Arena, which has to
 * outlast their use. Printed text serves as the measure of equality for trees, while the walker
 * tests record what their visit overrides see.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecmascript/parser.h"
#include "ecmascript/printer.h"
#include "ecmascript/walker.h"

namespace tavelle::ecmascript {
namespace {

TEST(Builder, BuildsAndSplicesNodes) {
  memory::Arena arena;
  Builder b(arena);
  Node* program = b.node(NodeKind::Program);
  program->op = 1;
  program->list.push_back(arena, b.import_declaration({b.import_specifier("useMDXComponents", "_provideComponents")},
                                                      "@mdx-js/react"));
  Node* element = b.jsx_element(b.jsx_name("_components.h1"), {b.jsx_spread_attribute(b.identifier("props"))},
                                {b.jsx_expression_container(b.string_literal("Hello, “world”"))}, false);
  // The pointer is kept because a statement is put in front of the return later, once the function
  // is already in the program.
  Node* body = b.block({b.return_statement(element)});
  program->list.push_back(arena, b.function_declaration("_createMdxContent", {b.identifier("props")}, body));
  Node* check = b.if_statement(
      b.unary(UnaryOp::Not, b.identifier("Foo")),
      b.expression_statement(b.call(b.identifier("_missingMdxReference"),
                                    {b.string_literal("Foo"), b.boolean_literal(true)})));
  // Goes in at index 0, so the check prints ahead of the return although it was built after it.
  body->list.insert(arena, 0, check);
  program->list.push_back(arena, b.export_default(b.identifier("MDXContent")));
  // The conditional is the right operand of +, which binds tighter, so the printer has to add the
  // parentheses itself.
  Node* message = b.binary(BinaryOp::Add, b.string_literal("Expected "),
                           b.conditional(b.identifier("component"), b.string_literal("component"),
                                         b.string_literal("object")));
  program->list.push_back(arena, b.expression_statement(b.new_expression(b.identifier("Error"), {message})));
  std::string printed = print(program).value();
  EXPECT_EQ(printed,
            "import {useMDXComponents as _provideComponents} from \"@mdx-js/react\";\n"
            "function _createMdxContent(props) {\n"
            "    if (!Foo)\n"
            "        _missingMdxReference(\"Foo\", true);\n"
            "    return <_components.h1 {...props}>{\"Hello, “world”\"}</_components.h1>;\n"
            "}\n"
            "export default MDXContent;\n"
            "new Error(\"Expected \" + (component ? \"component\" : \"object\"));\n");
  // Reading the output back shows that it is valid module syntax, beyond matching the expected
  // text.
  memory::Arena other;
  ParseResult reparsed = parse(printed, Goal::Module, other);
  EXPECT_TRUE(reparsed.ok());
}

// The source and its arena end with the inner block, so whatever the copy still borrowed from them
// would dangle in the checks that follow.
TEST(DeepCopy, IsIndependentOfTheSourceAndArena) {
  memory::Arena copy_arena;
  Node* copy;
  std::string printed;
  {
    std::string source = "export const a = <x.y b=\"c\">{d ? 'e' : `f${g}`}</x.y>;";
    memory::Arena arena;
    ParseResult result = parse(source, Goal::Module, arena);
    ASSERT_TRUE(result.ok());
    printed = print(result.root).value();
    copy = deep_copy(copy_arena, result.root);
    source.assign(source.size(), '#');  // the copy must not read the source any more
  }
  EXPECT_EQ(print(copy), printed);
  int nodes = 0;
  for_each_node(copy, [&](Node* n) {
    ++nodes;
    // An end of 0 would mean that a node lost its position in the copy.
    EXPECT_NE(n->span.end, 0u);
  });
  EXPECT_EQ(nodes, 25);
  // Clearing the positions must leave the printed text alone, since printing depends on the nodes
  // and not on their spans.
  set_spans(copy, SourceSpan{});
  EXPECT_EQ(copy->list[0]->span.start, 0u);
  EXPECT_EQ(print(copy), printed);
}

// Records, at each JSX element, whether its name is bound.
struct BoundAtElements : Walker {
  std::vector<std::string> seen;
  void visit_JSXElement(Node* node) override {
    std::string name(node->a->a->str);
    // An entry such as "C:bound@2" holds the name, whether it is bound at this moment, and the
    // number of open scopes.
    seen.push_back(name + (is_bound(name) ? ":bound" : ":free") + "@" + std::to_string(scopes().size()));
    // An override takes over the descent, so it must go on to the children itself or elements
    // nested inside this one are missed.
    walk_children(node);
  }
};

// The module is depth 1 and the body of f is depth 2, shared with its parameter C. The inner block
// opens a third scope for E, so the same name is bound at 3 inside it and free at 2 after it.
TEST(Walker, TracksScopesAsDeclarationsAreReached) {
  std::string source =
      "import {A} from 'a';\n"
      "<B />;\n"
      "function f(C) {\n"
      "  <C />;\n"
      "  const D = 1;\n"
      "  { let E; <E />; }\n"
      "  <E />;\n"
      "  return () => { var F; <><F /><D /><A /></>; };\n"
      "}\n"
      "class G { m(H) { <H />; } }\n"
      "<G />; <f />;\n"
      "try {} catch (I) { <I /> }\n";
  memory::Arena arena;
  ParseResult result = parse(source, Goal::Module, arena);
  ASSERT_TRUE(result.ok());
  BoundAtElements walker;
  walker.walk(result.root);
  std::vector<std::string> expected = {
      "B:free@1", "C:bound@2", "E:bound@3", "E:free@2", "F:bound@3", "D:bound@3", "A:bound@3",
      "H:free@2",  // method parameters are not recorded
      "G:bound@1", "f:bound@1", "I:bound@3",
  };
  EXPECT_EQ(walker.seen, expected);
  // Each scope opened during the walk must have been closed again, the module's included.
  EXPECT_TRUE(walker.scopes().empty());
}

struct KindCounter : Walker {
  int jsx_attributes = 0;
  int identifiers = 0;
  void visit_JSXAttribute(Node* node) override {
    ++jsx_attributes;
    walk_children(node);
  }
  void visit_Identifier(Node* node) override {
    ++identifiers;
    walk_children(node);
  }
};

TEST(Walker, ReachesAttributeValuesAndTemplateExpressions) {
  memory::Arena arena;
  ParseResult result = parse("<a b={c} d={<e f={`${g}`} />}>{h}</a>", Goal::Module, arena);
  ASSERT_TRUE(result.ok());
  KindCounter counter;
  counter.walk(result.root);
  // These are b, d and f; f sits on an element inside the value of d, so it is found only if
  // attribute values are walked.
  EXPECT_EQ(counter.jsx_attributes, 3);
  EXPECT_EQ(counter.identifiers, 3);  // c, g, h
}

}  // namespace
}  // namespace tavelle::ecmascript
