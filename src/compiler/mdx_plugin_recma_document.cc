/*
 * Rebuilds the module's statement list as a document module that exports one component by default.
 * A single pass moves each statement into a new body, turning a default export into the constant
 * MDXLayout and a JSX expression statement into a pair of functions, the inner one returning the
 * page's JSX and the outer one placing it in a layout. The layout state gathered on the way
 * decides the outer function's shape, so it matters whether the layout comes before the JSX. The
 * new body reaches the module only when the whole pass succeeds.
 */
#include "compiler/mdx_plugin_recma_document.h"

#include <vector>

#include "compiler/embedded_code.h"
#include "compiler/script_utils.h"

namespace tavelle {

namespace {

using ecmascript::Builder;
using ecmascript::Node;
using ecmascript::NodeKind;

// Serves a single document: the layout and content flags are never reset.
class Wrapper {
 public:
  Wrapper(ScriptProgram& program, const LocationIndex* location)
      : b_(program.arena), arena_(program.arena), location_(location) {}

  std::optional<Diagnostic> run(ecmascript::NodeList items);
  ecmascript::NodeList body;

 private:
  std::optional<Diagnostic> checkSingleLayout(const ecmascript::SourceSpan& at);
  void note_layout(const ecmascript::SourceSpan& span);
  Node* buildLayoutConstant(Node* expression);
  void buildContentFunctions(Node* content, bool layout);
  std::optional<Diagnostic> named_export(Node* item);
  void append(Node* item) { body.push_back(arena_, item); }

  Builder b_;
  memory::Arena& arena_;
  const LocationIndex* location_;
  bool layout_ = false;
  // Can be empty while layout_ is true, so only layout_ tells whether a layout exists.
  std::optional<hast::Position> layout_position_;
  bool content_ = false;
};

// The second layout is reported at the node that declares it.
std::optional<Diagnostic> Wrapper::checkSingleLayout(const ecmascript::SourceSpan& at) {
  if (!layout_) return std::nullopt;
  Diagnostic diagnostic;
  diagnostic.source = DiagnosticSource::layout;
  diagnostic.reason = "Cannot specify multiple layouts (previous: ";
  // An unknown earlier position is printed as 0:0, so the message keeps its form.
  diagnostic.reason += layout_position_ ? positionToString(*layout_position_) : "0:0";
  diagnostic.reason += ")";
  diagnostic.start = spanPoint(at.start, location_);
  if (diagnostic.start && at.end != 0) diagnostic.end = spanPoint(at.end, location_);
  return diagnostic;
}

void Wrapper::note_layout(const ecmascript::SourceSpan& span) {
  layout_ = true;
  layout_position_ = spanPosition(span, location_);
}

Node* Wrapper::buildLayoutConstant(Node* expression) {
  return b_.variable_declaration(ecmascript::VariableKind::Const,
                                 {b_.variable_declarator(b_.identifier("MDXLayout"), expression)});
}

Node* self_closing(Builder& b, std::string_view name, std::initializer_list<Node*> attributes) {
  return b.jsx_element(b.jsx_name(name), attributes, {}, true);
}

void Wrapper::buildContentFunctions(Node* content, bool layout) {
  Node* returned = content != nullptr ? content : b_.null_literal();
  // The JSX rewrite finds this function and MDXContent by these exact names and adds
  // props.components to what they read, so a rename has to be made there too.
  append(b_.function_declaration("_createMdxContent", {b_.identifier("props")},
                                 b_.block({b_.return_statement(returned)})));

  Node* inner = self_closing(b_, "_createMdxContent", {b_.jsx_spread_attribute(b_.identifier("props"))});
  Node* wrapped = b_.jsx_element(b_.jsx_name("MDXLayout"), {b_.jsx_spread_attribute(b_.identifier("props"))},
                                 {inner}, false);
  // A layout seen so far is used unconditionally. Otherwise the choice is left to run time:
  // MDXLayout is then either a constant declared further down or, when the module binds none, the
  // `wrapper` component that the JSX rewrite destructures under that name.
  Node* result = layout ? wrapped
                        : b_.conditional(b_.identifier("MDXLayout"), wrapped,
                                         b_.call(b_.identifier("_createMdxContent"), {b_.identifier("props")}));
  // The default lets MDXContent be called without arguments, since its body spreads props.
  Node* parameter = b_.assignment_pattern(b_.identifier("props"), b_.object({}));
  append(b_.function_declaration("MDXContent", {parameter}, b_.block({b_.return_statement(result)})));
}

std::optional<Diagnostic> Wrapper::named_export(Node* item) {
  Node* remembered = nullptr;
  ecmascript::NodeList& specifiers = item->list;
  // The index stays put after an erase, because the next specifier moves into its place: in
  // `export {a, b as default, c}`, erasing index 1 brings c to index 1, and {a, c} remains.
  for (std::uint32_t i = 0; i < specifiers.size;) {
    Node* specifier = specifiers[i];
    // Every specifier that exports the name "default" is the layout: the
    // module's own default export is MDXContent, so leaving one of them in
    // place would give the module two default exports. Besides `x as default`
    // that is `x as "default"`, `default` re-exported from another module,
    // and a string name re-exported as default.
    bool is_layout = specifier->kind == NodeKind::ExportSpecifier && specifier->a != nullptr &&
                     exportsDefault(specifier) &&
                     (specifier->a->kind == NodeKind::Identifier || item->b != nullptr);
    if (!is_layout) {
      ++i;
      continue;
    }
    if (auto failure = checkSingleLayout(specifier->a->span)) return failure;
    note_layout(specifier->a->span);
    remembered = specifier->a;
    specifiers.erase(i);
  }
  if (remembered == nullptr) {
    append(item);
    return std::nullopt;
  }
  // Other names of the same statement stay exported; a list emptied by the erase is dropped.
  if (!specifiers.empty()) append(item);
  // A re-export binds nothing locally, so the layout has to be imported: `export {default} from
  // "./l.js"` becomes `import {default as MDXLayout} from "./l.js"`.
  if (item->b != nullptr) {
    Node* import = b_.node(NodeKind::ImportDeclaration);
    Node* specifier = b_.node(NodeKind::ImportSpecifier);
    specifier->a = remembered->kind == NodeKind::Identifier ? b_.identifier(remembered->str)
                                                              : b_.string_literal(remembered->str);
    specifier->b = b_.identifier("MDXLayout");
    import->list.push_back(arena_, specifier);
    import->a = b_.string_literal(item->b->str);
    append(import);
  } else {
    // Without a source the name is already a local one: `export {a as default}` becomes `const
    // MDXLayout = a`.
    append(buildLayoutConstant(b_.identifier(remembered->str)));
  }
  return std::nullopt;
}

std::optional<Diagnostic> Wrapper::run(ecmascript::NodeList items) {
  for (Node* item : items) {
    switch (item->kind) {
      case NodeKind::ExportDefaultDeclaration: {
        if (auto failure = checkSingleLayout(item->span)) return failure;
        note_layout(item->span);
        Node* declaration = item->a;
        // The initializer of a constant must be an expression, so the declaration's kind is
        // changed in place and its contents are kept.
        if (declaration->kind == NodeKind::FunctionDeclaration) {
          declaration->kind = NodeKind::FunctionExpression;
        } else if (declaration->kind == NodeKind::ClassDeclaration) {
          declaration->kind = NodeKind::ClassExpression;
        }
        append(buildLayoutConstant(declaration));
        break;
      }
      case NodeKind::ExportNamedDeclaration:
        // No declaration means a specifier list, the only named form that can hold a layout;
        // `export const x = 1` passes through.
        if (item->a == nullptr) {
          if (auto failure = named_export(item)) return failure;
        } else {
          append(item);
        }
        break;
      case NodeKind::ExpressionStatement: {
        Node* expression = item->a;
        if (expression->kind == NodeKind::JSXElement) {
          buildContentFunctions(expression, layout_);
          content_ = true;
        } else if (expression->kind == NodeKind::JSXFragment) {
          Node* content = expression;
          // A fragment around a single element adds nothing and is unwrapped. A lone text or
          // expression child keeps its fragment, so that the function still returns JSX.
          if (expression->list.size == 1 && expression->list[0]->kind == NodeKind::JSXElement) {
            content = expression->list[0];
          }
          buildContentFunctions(content, layout_);
          content_ = true;
        } else {
          append(item);
        }
        break;
      }
      default:
        append(item);
    }
  }
  // A page without JSX still needs MDXContent for the export below; its content function returns
  // null.
  if (!content_) buildContentFunctions(nullptr, layout_);
  Node* export_default = b_.node(NodeKind::ExportDefaultDeclaration);
  export_default->a = b_.identifier("MDXContent");
  append(export_default);
  return std::nullopt;
}

}  // namespace

std::optional<Diagnostic> wrapDocument(ScriptProgram& program, const LocationIndex* location) {
  ecmascript::NodeList items = program.module->list;
  // Emptied before the run, so that a failure leaves no partly moved statements behind.
  program.module->list = {};
  Wrapper wrapper(program, location);
  if (auto failure = wrapper.run(items)) return failure;
  program.module->list = wrapper.body;
  return std::nullopt;
}

}  // namespace tavelle
