#pragma once

// The ECMAScript syntax tree with JSX. Every node is the same plain struct
// with a kind tag; the kind says which of the generic slots it uses (see the
// table below). Nodes live in a per-parse arena and are never destroyed one
// by one, so everything here is trivially destructible.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string_view>
#include <vector>

#include "memory/arena.h"

namespace tavelle::ecmascript {

// Byte offsets plus one (0 = no position).
struct SourceSpan {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// X-macro of every node kind.
#define TAVELLE_ES_NODE_KINDS(X) \
  X(Program)                     \
  X(Identifier)                  \
  X(PrivateIdentifier)           \
  X(Literal)                     \
  X(ExpressionStatement)         \
  X(BlockStatement)              \
  X(EmptyStatement)              \
  X(DebuggerStatement)           \
  X(WithStatement)               \
  X(ReturnStatement)             \
  X(LabeledStatement)            \
  X(BreakStatement)              \
  X(ContinueStatement)           \
  X(IfStatement)                 \
  X(SwitchStatement)             \
  X(SwitchCase)                  \
  X(ThrowStatement)              \
  X(TryStatement)                \
  X(CatchClause)                 \
  X(WhileStatement)              \
  X(DoWhileStatement)            \
  X(ForStatement)                \
  X(ForInStatement)              \
  X(ForOfStatement)              \
  X(FunctionDeclaration)         \
  X(VariableDeclaration)         \
  X(VariableDeclarator)          \
  X(ClassDeclaration)            \
  X(ThisExpression)              \
  X(ArrayExpression)             \
  X(ObjectExpression)            \
  X(Property)                    \
  X(FunctionExpression)          \
  X(ArrowFunctionExpression)     \
  X(UnaryExpression)             \
  X(UpdateExpression)            \
  X(BinaryExpression)            \
  X(LogicalExpression)           \
  X(AssignmentExpression)        \
  X(MemberExpression)            \
  X(ConditionalExpression)       \
  X(CallExpression)              \
  X(NewExpression)               \
  X(SequenceExpression)          \
  X(YieldExpression)             \
  X(AwaitExpression)             \
  X(TemplateLiteral)             \
  X(TaggedTemplateExpression)    \
  X(TemplateElement)             \
  X(ClassExpression)             \
  X(ClassBody)                   \
  X(MethodDefinition)            \
  X(PropertyDefinition)          \
  X(StaticBlock)                 \
  X(Super)                       \
  X(SpreadElement)               \
  X(MetaProperty)                \
  X(ImportExpression)            \
  X(ChainExpression)             \
  X(ObjectPattern)               \
  X(ArrayPattern)                \
  X(RestElement)                 \
  X(AssignmentPattern)           \
  X(ImportDeclaration)           \
  X(ImportSpecifier)             \
  X(ImportDefaultSpecifier)      \
  X(ImportNamespaceSpecifier)    \
  X(ImportAttribute)             \
  X(ExportNamedDeclaration)      \
  X(ExportSpecifier)             \
  X(ExportDefaultDeclaration)    \
  X(ExportAllDeclaration)        \
  X(JSXElement)                  \
  X(JSXOpeningElement)           \
  X(JSXClosingElement)           \
  X(JSXFragment)                 \
  X(JSXOpeningFragment)          \
  X(JSXClosingFragment)          \
  X(JSXAttribute)                \
  X(JSXSpreadAttribute)          \
  X(JSXExpressionContainer)      \
  X(JSXEmptyExpression)          \
  X(JSXText)                     \
  X(JSXIdentifier)               \
  X(JSXMemberExpression)         \
  X(JSXNamespacedName)           \
  X(JSXSpreadChild)

enum class NodeKind : std::uint8_t {
#define TAVELLE_ES_ENUM(name) name,
  TAVELLE_ES_NODE_KINDS(TAVELLE_ES_ENUM)
#undef TAVELLE_ES_ENUM
};
inline constexpr int kNodeKindCount = static_cast<int>(NodeKind::JSXSpreadChild) + 1;

const char* node_kind_name(NodeKind kind);

// Values of `op` for the kinds that carry one.
enum class LiteralType : std::uint8_t { String, Number, BigInt, Boolean, Null, RegExp };
enum class VariableKind : std::uint8_t { Var, Let, Const, Using, AwaitUsing };
enum class PropertyKind : std::uint8_t { Init, Get, Set };
enum class MethodKind : std::uint8_t { Method, Constructor, Get, Set };
enum class UnaryOp : std::uint8_t { Minus, Plus, Not, BitNot, Typeof, Void, Delete };
enum class UpdateOp : std::uint8_t { Increment, Decrement };
enum class BinaryOp : std::uint8_t {
  // LogicalExpression operators.
  Or, And, Coalesce,
  // BinaryExpression operators.
  BitOr, BitXor, BitAnd,
  Equal, NotEqual, StrictEqual, StrictNotEqual,
  Less, Greater, LessEqual, GreaterEqual, Instanceof, In,
  ShiftLeft, ShiftRight, ShiftRightUnsigned,
  Add, Subtract,
  Multiply, Divide, Remainder,
  Exponent,
};
enum class AssignOp : std::uint8_t {
  Assign, Add, Subtract, Multiply, Divide, Remainder, Exponent,
  ShiftLeft, ShiftRight, ShiftRightUnsigned, BitOr, BitXor, BitAnd,
  Or, And, Coalesce,
};

const char* unary_op_text(UnaryOp op);
const char* binary_op_text(BinaryOp op);
const char* assign_op_text(AssignOp op);

// Bits of `flags`.
enum NodeFlag : std::uint32_t {
  kComputed = 1 << 0,       // MemberExpression, Property, MethodDefinition, PropertyDefinition
  kOptional = 1 << 1,       // MemberExpression, CallExpression: written with ?.
  kStatic = 1 << 2,         // MethodDefinition, PropertyDefinition
  kAsync = 1 << 3,          // functions, arrows
  kGenerator = 1 << 4,      // functions
  kShorthand = 1 << 5,      // Property
  kMethod = 1 << 6,         // Property
  kPrefix = 1 << 7,         // UpdateExpression
  kDelegate = 1 << 8,       // YieldExpression (yield*)
  kAwait = 1 << 9,          // ForOfStatement (for await)
  kTail = 1 << 10,          // TemplateElement: the last chunk of its template
  kSelfClosing = 1 << 11,   // JSXOpeningElement
  kParenthesized = 1 << 12, // any expression that was written inside parentheses
  kExpressionBody = 1 << 13,// ArrowFunctionExpression whose body is an expression
  kNoCooked = 1 << 14,      // TemplateElement with an invalid escape (cooked is undefined)
  kDirective = 1 << 15,     // ExpressionStatement that is a directive ("use strict")
  kCommaAfterSpread = 1 << 16,  // ArrayExpression, ObjectExpression: a comma after a final spread
                                // (valid in a literal, not once it turns out to be a pattern)
  kWithoutAs = 1 << 17,     // ImportSpecifier, ExportSpecifier written without `as`: the
                            // second name is a copy of the first, not a name of its own
  kAuthoredJsx = 1 << 18,   // JSXElement that the author wrote as JSX in an MDX page (as
                            // opposed to one made from Markdown)
  kPlainJsx = 1 << 19,      // JSXElement made from Markdown whose children are all such
                            // elements or string (or empty) containers: no code inside
};

struct Node;

// A list of child nodes in the arena. Items may be null where the syntax has
// holes (array elisions).
struct NodeList {
  Node** items = nullptr;
  std::uint32_t size = 0;
  std::uint32_t capacity = 0;

  Node** begin() const { return items; }
  Node** end() const { return items + size; }
  Node* operator[](std::uint32_t i) const { return items[i]; }
  bool empty() const { return size == 0; }

  void push_back(memory::Arena& arena, Node* node);
  void insert(memory::Arena& arena, std::uint32_t index, Node* node);
  void erase(std::uint32_t index);
  void clear() { size = 0; }
};

// Slots used by each kind (unused slots are null / empty):
//
//   Program                    list=body; op=1 for the module goal, 0 for script
//   Identifier                 str=name (escapes decoded)
//   PrivateIdentifier          str=name without '#'
//   Literal                    op=LiteralType; String: str=value (UTF-8, lone
//                              surrogates as 3-byte sequences; in a JSX attribute
//                              str2=raw text between the quotes); Number: num,
//                              str2=raw; BigInt: str=digits as written (no 'n'),
//                              str2=raw; Boolean: num=0/1; RegExp: str=pattern,
//                              str2=flags
//   ExpressionStatement        a=expression; kDirective: str=raw directive with quotes
//   BlockStatement, StaticBlock, ClassBody   list=body
//   WithStatement              a=object b=body
//   ReturnStatement, ThrowStatement          a=argument (null for bare return)
//   LabeledStatement           a=label b=body
//   BreakStatement, ContinueStatement        a=label or null
//   IfStatement                a=test b=consequent c=alternate or null
//   SwitchStatement            a=discriminant list=cases
//   SwitchCase                 a=test (null for default) list=consequent
//   TryStatement               a=block b=handler c=finalizer
//   CatchClause                a=param or null, b=body
//   WhileStatement             a=test b=body
//   DoWhileStatement           a=body b=test
//   ForStatement               a=init b=test c=update d=body (each may be null but d)
//   ForInStatement, ForOfStatement   a=left b=right d=body; kAwait for `for await`
//   FunctionDeclaration, FunctionExpression  a=id or null, list=params, b=body; kAsync, kGenerator
//   ArrowFunctionExpression    list=params, b=body (block or expression, kExpressionBody); kAsync
//   VariableDeclaration        op=VariableKind list=declarations
//   VariableDeclarator         a=id b=init or null
//   ClassDeclaration, ClassExpression        a=id or null, b=superClass or null, c=ClassBody
//   MethodDefinition           a=key b=value (FunctionExpression); op=MethodKind; kComputed, kStatic
//   PropertyDefinition         a=key b=value or null; kComputed, kStatic
//   ArrayExpression, ArrayPattern            list=elements (null for holes)
//   ObjectExpression, ObjectPattern          list=properties
//   Property                   a=key b=value; op=PropertyKind; kComputed, kShorthand, kMethod
//   UnaryExpression            op=UnaryOp a=argument
//   UpdateExpression           op=UpdateOp a=argument; kPrefix
//   BinaryExpression, LogicalExpression      op=BinaryOp a=left b=right
//   AssignmentExpression       op=AssignOp a=left b=right
//   MemberExpression           a=object b=property; kComputed, kOptional
//   ConditionalExpression      a=test b=consequent c=alternate
//   CallExpression             a=callee list=arguments; kOptional
//   NewExpression              a=callee list=arguments
//   SequenceExpression         list=expressions
//   YieldExpression            a=argument or null; kDelegate
//   AwaitExpression            a=argument
//   TemplateLiteral            list=quasis (TemplateElement) list2=expressions
//   TemplateElement            str=cooked str2=raw; kTail, kNoCooked
//   TaggedTemplateExpression   a=tag b=quasi (TemplateLiteral)
//   SpreadElement, RestElement a=argument
//   MetaProperty               a=meta b=property (Identifiers)
//   ImportExpression           a=source b=options or null
//   ChainExpression            a=expression
//   AssignmentPattern          a=left b=right
//   ImportDeclaration          list=specifiers a=source list2=attributes
//   ImportSpecifier            a=imported (Identifier or string Literal) b=local
//   ImportDefaultSpecifier, ImportNamespaceSpecifier   a=local
//   ImportAttribute            a=key b=value
//   ExportNamedDeclaration     a=declaration or null, list=specifiers, b=source or null, list2=attributes
//   ExportSpecifier            a=local b=exported (Identifier or string Literal)
//   ExportDefaultDeclaration   a=declaration (FunctionDeclaration, ClassDeclaration or an expression)
//   ExportAllDeclaration       a=exported or null, b=source, list2=attributes
//   JSXElement                 a=openingElement b=closingElement or null, list=children
//   JSXOpeningElement          a=name list=attributes; kSelfClosing
//   JSXClosingElement          a=name
//   JSXFragment                a=openingFragment b=closingFragment list=children
//   JSXAttribute               a=name (JSXIdentifier or JSXNamespacedName) b=value or null
//   JSXSpreadAttribute, JSXSpreadChild, JSXExpressionContainer   a=argument / expression
//   JSXText                    str=value (entities decoded) str2=raw (empty when built)
//   JSXIdentifier              str=name
//   JSXMemberExpression        a=object b=property; str=the whole name, when the
//                              maker set it (then printed as it stands)
//   JSXNamespacedName          a=namespace b=name
struct Node {
  NodeKind kind = NodeKind::EmptyStatement;
  std::uint8_t op = 0;
  std::uint32_t flags = 0;
  SourceSpan span;
  Node* a = nullptr;
  Node* b = nullptr;
  Node* c = nullptr;
  Node* d = nullptr;
  NodeList list;
  NodeList list2;
  std::string_view str;
  std::string_view str2;
  double num = 0;

  bool has(std::uint32_t flag) const { return (flags & flag) != 0; }
  bool is(NodeKind k) const { return kind == k; }
  LiteralType literal_type() const { return static_cast<LiteralType>(op); }
  bool is_string_literal() const { return kind == NodeKind::Literal && literal_type() == LiteralType::String; }
};

// Deep copy of a subtree into `arena` (strings are copied too, so the copy
// does not depend on the source text or the original arena).
Node* deep_copy(memory::Arena& arena, const Node* node);

// Sets every span in the subtree to `span`.
void set_spans(Node* node, SourceSpan span);

// Calls `visit(node)` for every node of the subtree (the root included), in
// no particular order and without recursion, so any depth is fine. Meant for
// whole-tree edits such as moving spans.
template <typename Visit>
void for_each_node(Node* root, Visit&& visit) {
  if (root == nullptr) return;
  std::vector<Node*> work{root};
  while (!work.empty()) {
    Node* n = work.back();
    work.pop_back();
    visit(n);
    for (Node* child : {n->a, n->b, n->c, n->d})
      if (child != nullptr) work.push_back(child);
    for (const NodeList* list : {&n->list, &n->list2})
      for (Node* child : *list)
        if (child != nullptr) work.push_back(child);
  }
}

// Calls `visit(identifier)` for each name a binding pattern binds
// (`{a, b: [c = 1, ...d]}` binds a, c and d), in source order and without
// recursion: patterns nest as deep as the source writes them.
template <typename Visit>
void for_each_bound_name(const Node* pattern, Visit&& visit) {
  std::vector<const Node*> work{pattern};
  while (!work.empty()) {
    const Node* p = work.back();
    work.pop_back();
    if (p == nullptr) continue;
    switch (p->kind) {
      case NodeKind::Identifier: visit(p); break;
      case NodeKind::Property: work.push_back(p->b); break;
      case NodeKind::RestElement:
      case NodeKind::AssignmentPattern: work.push_back(p->a); break;
      case NodeKind::ObjectPattern:
      case NodeKind::ArrayPattern:
        // reversed, so the names come out in source order
        for (std::uint32_t i = p->list.size; i-- > 0;) work.push_back(p->list[i]);
        break;
      default: break;
    }
  }
}

// Small constructors for building and splicing trees. All new nodes have the
// empty span unless one is given; strings are copied into the arena.
class Builder {
 public:
  explicit Builder(memory::Arena& arena) : arena_(arena) {}
  memory::Arena& arena() { return arena_; }

  // Inline: every node of a page's program is made here.
  Node* node(NodeKind kind, SourceSpan span = {}) {
    Node* n = arena_.make_blank<Node>();
    n->kind = kind;
    n->span = span;
    return n;
  }
  NodeList list(std::initializer_list<Node*> items);

  Node* identifier(std::string_view name);
  Node* private_identifier(std::string_view name);
  Node* string_literal(std::string_view value);
  Node* number_literal(double value);
  Node* boolean_literal(bool value);
  Node* null_literal();
  Node* this_expression();

  Node* member(Node* object, std::string_view property);  // object.property
  Node* computed_member(Node* object, Node* property);    // object[property]
  Node* call(Node* callee, std::initializer_list<Node*> arguments);
  Node* new_expression(Node* callee, std::initializer_list<Node*> arguments);
  Node* unary(UnaryOp op, Node* argument);
  Node* binary(BinaryOp op, Node* left, Node* right);  // makes LogicalExpression for ||, &&, ??
  Node* assign(Node* left, Node* right, AssignOp op = AssignOp::Assign);
  Node* conditional(Node* test, Node* consequent, Node* alternate);
  Node* object(std::initializer_list<Node*> properties);
  Node* array(std::initializer_list<Node*> elements);
  Node* property(Node* key, Node* value, bool shorthand = false);
  Node* spread(Node* argument);
  Node* assignment_pattern(Node* left, Node* right);
  Node* object_pattern(std::initializer_list<Node*> properties);

  Node* expression_statement(Node* expression);
  Node* block(std::initializer_list<Node*> body);
  Node* return_statement(Node* argument);
  Node* if_statement(Node* test, Node* consequent, Node* alternate = nullptr);
  Node* throw_statement(Node* argument);
  Node* variable_declaration(VariableKind kind, std::initializer_list<Node*> declarators);
  Node* variable_declarator(Node* id, Node* init);
  Node* function_declaration(std::string_view name, std::initializer_list<Node*> params, Node* body);
  Node* function_expression(Node* id, std::initializer_list<Node*> params, Node* body);
  Node* arrow(std::initializer_list<Node*> params, Node* body);

  Node* import_declaration(std::initializer_list<Node*> specifiers, std::string_view source);
  Node* import_specifier(std::string_view imported, std::string_view local);
  Node* import_default_specifier(std::string_view local);
  Node* import_namespace_specifier(std::string_view local);
  Node* export_default(Node* declaration);
  Node* export_named(Node* declaration);

  // `name` may be dotted (a.b.c: member chain) or namespaced (svg:rect).
  Node* jsx_name(std::string_view name);
  Node* jsx_element(Node* name, std::initializer_list<Node*> attributes,
                    std::initializer_list<Node*> children, bool self_closing);
  Node* jsx_fragment(std::initializer_list<Node*> children);
  Node* jsx_attribute(std::string_view name, Node* value);
  Node* jsx_spread_attribute(Node* argument);
  Node* jsx_expression_container(Node* expression);  // null: JSXEmptyExpression
  Node* jsx_text(std::string_view value);

 private:
  memory::Arena& arena_;
};

}  // namespace tavelle::ecmascript
