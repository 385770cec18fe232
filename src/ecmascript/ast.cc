/*
 * Implements the out-of-line half of the syntax tree: operator and kind spellings, growable child
 * lists, subtree copying and the builder's node constructors. Every constructor starts from a
 * blank node made by `node`, then fills the slots that the kind's row in the header table names.
 * Nodes, strings and list arrays all come from the arena, so growing or copying a list leaves the
 * old array behind instead of freeing it. Child nodes are linked as passed, not copied, so a
 * caller that wants one subtree in two places needs `deep_copy`.
 */
#include "ecmascript/ast.h"

#include <cstring>
#include <vector>

namespace tavelle::ecmascript {

// The table is expanded from the same X-macro as the enum, so a kind added there gets its name at
// the matching index.
const char* node_kind_name(NodeKind kind) {
  static const char* const kNames[] = {
#define TAVELLE_ES_NAME(name) #name,
      TAVELLE_ES_NODE_KINDS(TAVELLE_ES_NAME)
#undef TAVELLE_ES_NAME
  };
  return kNames[static_cast<int>(kind)];
}

// The enum value is the index, unchecked: the texts must stay in the order of `UnaryOp`, and a new
// operator needs its text at the same position.
const char* unary_op_text(UnaryOp op) {
  static const char* const kTexts[] = {"-", "+", "!", "~", "typeof", "void", "delete"};
  return kTexts[static_cast<int>(op)];
}

const char* binary_op_text(BinaryOp op) {
  static const char* const kTexts[] = {"||", "&&", "??", "|",  "^",  "&",   "==", "!=", "===",
                                      "!==", "<", ">",  "<=", ">=", "instanceof", "in", "<<",
                                      ">>", ">>>", "+", "-",  "*",  "/",   "%",  "**"};
  return kTexts[static_cast<int>(op)];
}

// Ordered as `AssignOp`. The last text is written with a backslash because two question marks and
// an equals sign in a row form a trigraph for '#' where trigraphs are enabled; the string itself
// is still the plain operator.
const char* assign_op_text(AssignOp op) {
  static const char* const kTexts[] = {"=",   "+=", "-=", "*=", "/=", "%=",  "**=", "<<=",
                                      ">>=", ">>>=", "|=", "^=", "&=", "||=", "&&=", "?\?="};
  return kTexts[static_cast<int>(op)];
}

void NodeList::push_back(memory::Arena& arena, Node* node) { insert(arena, size, node); }

// An index past the end appends. Growth replaces `items`, so slot pointers taken earlier then
// point into the old array, and a `NodeList` copied by value does not follow the change.
void NodeList::insert(memory::Arena& arena, std::uint32_t index, Node* node) {
  if (index > size) index = size;
  if (size == capacity) {
    // Capacity goes 0, 4, 8, 16.
    std::uint32_t grown = capacity < 4 ? 4 : capacity * 2;
    Node** fresh = static_cast<Node**>(arena.allocate(sizeof(Node*) * grown, alignof(Node*)));
    // An empty list may have null `items`, which must not reach memcpy.
    if (size > 0) std::memcpy(fresh, items, sizeof(Node*) * size);
    items = fresh;
    capacity = grown;
  }
  // The ranges overlap, hence memmove. Inserting at 1 in a list of 3 shifts the last 2 pointers up
  // one place; appending shifts none.
  std::memmove(items + index + 1, items + index, sizeof(Node*) * (size - index));
  items[index] = node;
  ++size;
}

// An index out of range is ignored. Capacity stays, so the next insert reuses the freed place.
void NodeList::erase(std::uint32_t index) {
  if (index >= size) return;
  std::memmove(items + index, items + index + 1, sizeof(Node*) * (size - index - 1));
  --size;
}

namespace {

// Copies iteratively so that deep trees cannot exhaust the stack: a work list
// of (source, destination slot) pairs.
struct CopyTask {
  // The node in the source tree, only read.
  const Node* from;
  // The slot in the copy that is to receive the new node. It keeps its address while it waits,
  // since nodes and item arrays do not move once allocated.
  Node** to;
};

}  // namespace

// Each node is first copied whole, which leaves its child pointers aimed at the source tree; the
// work list then replaces them one by one. Kind, op, flags, number and span carry over unchanged.
// A node reachable through two slots is copied once for each.
Node* deep_copy(memory::Arena& arena, const Node* root) {
  if (root == nullptr) return nullptr;
  Node* result = nullptr;
  std::vector<CopyTask> work;
  work.push_back({root, &result});
  while (!work.empty()) {
    CopyTask task = work.back();
    work.pop_back();
    if (task.from == nullptr) {
      *task.to = nullptr;
      continue;
    }
    Node* copy = arena.make<Node>(*task.from);
    // The struct copy duplicated only the views, which still point at the source's characters.
    copy->str = arena.copy(task.from->str);
    copy->str2 = arena.copy(task.from->str2);
    *task.to = copy;
    for (Node** slot : {&copy->a, &copy->b, &copy->c, &copy->d}) {
      // The slot still holds the source child here, so it serves both as what to copy and as where
      // to put the result.
      if (*slot != nullptr) work.push_back({*slot, slot});
    }
    for (NodeList* list : {&copy->list, &copy->list2}) {
      // An emptied list can still have an array with spare capacity. Without the reset, a
      // push_back on the copy would write into the source's array.
      if (list->size == 0) {
        *list = NodeList{};
        continue;
      }
      // Kept before `items` is overwritten, as the source children are read from it below.
      const Node* const* old_items = list->items;
      list->items = static_cast<Node**>(arena.allocate(sizeof(Node*) * list->size, alignof(Node*)));
      // The new array has exactly `size` places, so the inherited capacity would be too large:
      // with 5 items of 8, the copy gets capacity 5 and its next push grows to 10.
      list->capacity = list->size;
      for (std::uint32_t i = 0; i < list->size; ++i) {
        // Holes are not queued, so their null must be written here.
        list->items[i] = nullptr;
        if (old_items[i] != nullptr) work.push_back({old_items[i], &list->items[i]});
      }
    }
  }
  return result;
}

// An empty span clears the positions of the whole subtree.
void set_spans(Node* root, SourceSpan span) {
  for_each_node(root, [&](Node* n) { n->span = span; });
}

// Null items are kept as holes. Five items allocate twice, for 4 places and then for 8.
NodeList Builder::list(std::initializer_list<Node*> items) {
  NodeList result;
  for (Node* item : items) result.push_back(arena_, item);
  return result;
}

Node* Builder::identifier(std::string_view name) {
  Node* n = node(NodeKind::Identifier);
  n->str = arena_.copy(name);
  return n;
}

// `name` comes without its '#', which is not stripped here.
Node* Builder::private_identifier(std::string_view name) {
  Node* n = node(NodeKind::PrivateIdentifier);
  n->str = arena_.copy(name);
  return n;
}

// Takes the value itself, without quotes or escapes; no raw text is recorded.
Node* Builder::string_literal(std::string_view value) {
  Node* n = node(NodeKind::Literal);
  n->op = static_cast<std::uint8_t>(LiteralType::String);
  n->str = arena_.copy(value);
  return n;
}

Node* Builder::number_literal(double value) {
  Node* n = node(NodeKind::Literal);
  n->op = static_cast<std::uint8_t>(LiteralType::Number);
  n->num = value;
  return n;
}

Node* Builder::boolean_literal(bool value) {
  Node* n = node(NodeKind::Literal);
  n->op = static_cast<std::uint8_t>(LiteralType::Boolean);
  n->num = value ? 1 : 0;
  return n;
}

Node* Builder::null_literal() {
  Node* n = node(NodeKind::Literal);
  n->op = static_cast<std::uint8_t>(LiteralType::Null);
  return n;
}

Node* Builder::this_expression() { return node(NodeKind::ThisExpression); }

// The property becomes a plain identifier, so a name such as "a-b" needs `computed_member` with a
// string literal.
Node* Builder::member(Node* object, std::string_view property) {
  Node* n = node(NodeKind::MemberExpression);
  n->a = object;
  n->b = identifier(property);
  return n;
}

Node* Builder::computed_member(Node* object, Node* property) {
  Node* n = node(NodeKind::MemberExpression);
  n->a = object;
  n->b = property;
  // This flag alone tells `object[x]` from `object.x` when the property is an Identifier.
  n->flags = kComputed;
  return n;
}

// Sets no `kOptional`; a caller that wants `?.` adds the flag.
Node* Builder::call(Node* callee, std::initializer_list<Node*> arguments) {
  Node* n = node(NodeKind::CallExpression);
  n->a = callee;
  n->list = list(arguments);
  return n;
}

Node* Builder::new_expression(Node* callee, std::initializer_list<Node*> arguments) {
  Node* n = node(NodeKind::NewExpression);
  n->a = callee;
  n->list = list(arguments);
  return n;
}

Node* Builder::unary(UnaryOp op, Node* argument) {
  Node* n = node(NodeKind::UnaryExpression);
  n->op = static_cast<std::uint8_t>(op);
  n->a = argument;
  return n;
}

Node* Builder::binary(BinaryOp op, Node* left, Node* right) {
  bool logical = op == BinaryOp::Or || op == BinaryOp::And || op == BinaryOp::Coalesce;
  Node* n = node(logical ? NodeKind::LogicalExpression : NodeKind::BinaryExpression);
  n->op = static_cast<std::uint8_t>(op);
  n->a = left;
  n->b = right;
  return n;
}

// Logical assignments such as `a ||= b` are AssignmentExpressions too; there is no split as in
// `binary`.
Node* Builder::assign(Node* left, Node* right, AssignOp op) {
  Node* n = node(NodeKind::AssignmentExpression);
  n->op = static_cast<std::uint8_t>(op);
  n->a = left;
  n->b = right;
  return n;
}

Node* Builder::conditional(Node* test, Node* consequent, Node* alternate) {
  Node* n = node(NodeKind::ConditionalExpression);
  n->a = test;
  n->b = consequent;
  n->c = alternate;
  return n;
}

Node* Builder::object(std::initializer_list<Node*> properties) {
  Node* n = node(NodeKind::ObjectExpression);
  n->list = list(properties);
  return n;
}

Node* Builder::array(std::initializer_list<Node*> elements) {
  Node* n = node(NodeKind::ArrayExpression);
  n->list = list(elements);
  return n;
}

// `key` must not be null, as its kind is read. `op` stays 0, which is `PropertyKind::Init`.
Node* Builder::property(Node* key, Node* value, bool shorthand) {
  Node* n = node(NodeKind::Property);
  n->a = key;
  n->b = value;
  if (shorthand) n->flags = kShorthand;
  // Identifiers, strings and numbers can stand as keys without brackets; any other key, such as `a
  // + b`, is marked computed. An Identifier is therefore taken as the literal name, and for `[x]`
  // the caller must set `kComputed`.
  if (key->kind != NodeKind::Identifier && !key->is_string_literal() &&
      !(key->kind == NodeKind::Literal && key->literal_type() == LiteralType::Number))
    n->flags |= kComputed;
  return n;
}

Node* Builder::spread(Node* argument) {
  Node* n = node(NodeKind::SpreadElement);
  n->a = argument;
  return n;
}

Node* Builder::assignment_pattern(Node* left, Node* right) {
  Node* n = node(NodeKind::AssignmentPattern);
  n->a = left;
  n->b = right;
  return n;
}

Node* Builder::object_pattern(std::initializer_list<Node*> properties) {
  Node* n = node(NodeKind::ObjectPattern);
  n->list = list(properties);
  return n;
}

// Does not set `kDirective`, even when the expression is a string literal.
Node* Builder::expression_statement(Node* expression) {
  Node* n = node(NodeKind::ExpressionStatement);
  n->a = expression;
  return n;
}

Node* Builder::block(std::initializer_list<Node*> body) {
  Node* n = node(NodeKind::BlockStatement);
  n->list = list(body);
  return n;
}

Node* Builder::return_statement(Node* argument) {
  Node* n = node(NodeKind::ReturnStatement);
  n->a = argument;
  return n;
}

Node* Builder::if_statement(Node* test, Node* consequent, Node* alternate) {
  Node* n = node(NodeKind::IfStatement);
  n->a = test;
  n->b = consequent;
  n->c = alternate;
  return n;
}

Node* Builder::throw_statement(Node* argument) {
  Node* n = node(NodeKind::ThrowStatement);
  n->a = argument;
  return n;
}

Node* Builder::variable_declaration(VariableKind kind, std::initializer_list<Node*> declarators) {
  Node* n = node(NodeKind::VariableDeclaration);
  n->op = static_cast<std::uint8_t>(kind);
  n->list = list(declarators);
  return n;
}

Node* Builder::variable_declarator(Node* id, Node* init) {
  Node* n = node(NodeKind::VariableDeclarator);
  n->a = id;
  n->b = init;
  return n;
}

// Async and generator functions need their flags added by the caller; the same holds for
// `function_expression`, whose `id` may be null for an anonymous function.
Node* Builder::function_declaration(std::string_view name, std::initializer_list<Node*> params,
                                    Node* body) {
  Node* n = node(NodeKind::FunctionDeclaration);
  n->a = identifier(name);
  n->list = list(params);
  n->b = body;
  return n;
}

Node* Builder::function_expression(Node* id, std::initializer_list<Node*> params, Node* body) {
  Node* n = node(NodeKind::FunctionExpression);
  n->a = id;
  n->list = list(params);
  n->b = body;
  return n;
}

Node* Builder::arrow(std::initializer_list<Node*> params, Node* body) {
  Node* n = node(NodeKind::ArrowFunctionExpression);
  n->list = list(params);
  n->b = body;
  // Reads the body's kind, so `body` must not be null. `() => x` gets the flag, `() => { return x;
  // }` does not. Further flags such as `kAsync` must be or-ed in to keep it.
  if (body->kind != NodeKind::BlockStatement) n->flags = kExpressionBody;
  return n;
}

Node* Builder::import_declaration(std::initializer_list<Node*> specifiers, std::string_view source) {
  Node* n = node(NodeKind::ImportDeclaration);
  n->list = list(specifiers);
  n->a = string_literal(source);
  return n;
}

// Makes two separate identifiers even when the names are equal, and leaves `kWithoutAs` unset.
Node* Builder::import_specifier(std::string_view imported, std::string_view local) {
  Node* n = node(NodeKind::ImportSpecifier);
  n->a = identifier(imported);
  n->b = identifier(local);
  return n;
}

Node* Builder::import_default_specifier(std::string_view local) {
  Node* n = node(NodeKind::ImportDefaultSpecifier);
  n->a = identifier(local);
  return n;
}

Node* Builder::import_namespace_specifier(std::string_view local) {
  Node* n = node(NodeKind::ImportNamespaceSpecifier);
  n->a = identifier(local);
  return n;
}

Node* Builder::export_default(Node* declaration) {
  Node* n = node(NodeKind::ExportDefaultDeclaration);
  n->a = declaration;
  return n;
}

// Covers only the form with a declaration; specifiers and source stay empty.
Node* Builder::export_named(Node* declaration) {
  Node* n = node(NodeKind::ExportNamedDeclaration);
  n->a = declaration;
  return n;
}

// A colon is looked for first and only the first one splits: "svg:rect" gives namespace "svg" and
// name "rect". Otherwise dots build a chain nested to the left: "a.b.c" becomes (a.b).c. A name
// with neither is a single JSXIdentifier.
Node* Builder::jsx_name(std::string_view name) {
  auto colon = name.find(':');
  if (colon != std::string_view::npos) {
    Node* n = node(NodeKind::JSXNamespacedName);
    n->a = node(NodeKind::JSXIdentifier);
    n->a->str = arena_.copy(name.substr(0, colon));
    n->b = node(NodeKind::JSXIdentifier);
    n->b->str = arena_.copy(name.substr(colon + 1));
    return n;
  }
  Node* result = nullptr;
  std::size_t start = 0;
  while (true) {
    auto dot = name.find('.', start);
    Node* part = node(NodeKind::JSXIdentifier);
    // For the last part `dot` is npos, which as a length means the rest of the name.
    part->str = arena_.copy(name.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (result == nullptr) {
      result = part;
    } else {
      // `str` is left empty here, so the name is given by the object and property slots alone.
      Node* m = node(NodeKind::JSXMemberExpression);
      m->a = result;
      m->b = part;
      result = m;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return result;
}

// `self_closing` counts only without children; an element with children gets a closing tag
// regardless.
Node* Builder::jsx_element(Node* name, std::initializer_list<Node*> attributes,
                           std::initializer_list<Node*> children, bool self_closing) {
  Node* n = node(NodeKind::JSXElement);
  Node* opening = node(NodeKind::JSXOpeningElement);
  opening->a = name;
  opening->list = list(attributes);
  n->a = opening;
  n->list = list(children);
  if (self_closing && n->list.empty()) {
    opening->flags = kSelfClosing;
  } else {
    Node* closing = node(NodeKind::JSXClosingElement);
    // A copy, so that an edit to one tag's name does not reach the other and a tree walk does not
    // visit the same node twice.
    closing->a = deep_copy(arena_, name);
    n->b = closing;
  }
  return n;
}

Node* Builder::jsx_fragment(std::initializer_list<Node*> children) {
  Node* n = node(NodeKind::JSXFragment);
  n->a = node(NodeKind::JSXOpeningFragment);
  n->b = node(NodeKind::JSXClosingFragment);
  n->list = list(children);
  return n;
}

// The name goes through `jsx_name`, so "xlink:href" becomes a JSXNamespacedName. A null value
// means an attribute written without one.
Node* Builder::jsx_attribute(std::string_view name, Node* value) {
  Node* n = node(NodeKind::JSXAttribute);
  n->a = jsx_name(name);
  n->b = value;
  return n;
}

Node* Builder::jsx_spread_attribute(Node* argument) {
  Node* n = node(NodeKind::JSXSpreadAttribute);
  n->a = argument;
  return n;
}

Node* Builder::jsx_expression_container(Node* expression) {
  Node* n = node(NodeKind::JSXExpressionContainer);
  // Keeps slot `a` filled even for an empty container.
  n->a = expression != nullptr ? expression : node(NodeKind::JSXEmptyExpression);
  return n;
}

// `value` is stored as given: entities are not decoded, so "&amp;" stays five characters.
Node* Builder::jsx_text(std::string_view value) {
  Node* n = node(NodeKind::JSXText);
  n->str = arena_.copy(value);
  return n;
}

}  // namespace tavelle::ecmascript
