#pragma once

// Pure helpers over names and messages shared by the script stages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecmascript/ast.h"
#include "hast/hast.h"
#include "utils/diagnostic.h"
#include "utils/location_index.h"

namespace tavelle {

// A name split at its dots: one part for a plain name, two or more parts
// (possibly empty) for a member name.
struct SplitName {
  bool member = false;
  std::vector<std::string_view> parts;
};
SplitName splitJsName(std::string_view name);

// Whether `text` is an ECMAScript identifier name (the empty text counts).
bool isIdentifierName(std::string_view text);

// Whether a module may declare a variable of that name: an identifier name
// that is no reserved word of strict code (`let`, `this`, `await`, ...) and
// neither `eval` nor `arguments`.
bool isBindableName(std::string_view text);

// Whether an element name is a plain tag name rather than a component
// reference: a lower-case ASCII first letter, or not an identifier at all.
bool isLiteralName(std::string_view name);

// "line:column: message", or "0:0: message" without a point.
std::string formatErrorWithPoint(std::string_view message, const std::optional<hast::Point>& point);

// A diagnostic in the same form: its start in front of its reason.
std::string formatDiagnostic(const Diagnostic& diagnostic);

// "startLine:startColumn-endLine:endColumn".
std::string positionToString(const hast::Position& position);

// The page point of a span offset (a byte offset plus one); none for 0 or
// without an index.
std::optional<Point> spanPoint(std::uint32_t offset_plus_one, const LocationIndex* location);

// The page position of a span; none when either end has no point.
std::optional<Position> spanPosition(const ecmascript::SourceSpan& span, const LocationIndex* location);

// The JSX attribute name of a hast property name ("dataFootnoteRef" →
// "data-footnote-ref", "ariaDescribedBy" → "aria-describedby", …).
std::string propertyToAttributeName(std::string_view name);

// Tree builders. Every node they make has the empty span; names are not
// validated (callers that need identifiers test first).

// A JSX element name: `JSXIdentifier`, `JSXNamespacedName` (at the first
// ":") or a `JSXMemberExpression` chain (a.b.c gives ((a.b).c)).
ecmascript::Node* createJsxElementName(ecmascript::Builder& builder, std::string_view name);

// A JSX attribute name: `JSXIdentifier` or `JSXNamespacedName`.
ecmascript::Node* createJsxAttributeName(ecmascript::Builder& builder, std::string_view name);

// The names of a `JSXMemberExpression`, outermost object first.
std::vector<std::string_view> jsxMemberToParts(const ecmascript::Node* member);

// An `Identifier`, or a `MemberExpression` chain for a dotted name, with
// bracket access for the parts that are not identifiers.
ecmascript::Node* createMemberExpression(ecmascript::Builder& builder, std::string_view name);

// The property of a member access: an identifier, or a string literal for a
// computed access. `computed` tells which.
ecmascript::Node* createMemberProperty(ecmascript::Builder& builder, std::string_view name, bool& computed);

// An object-literal key: an identifier, or a string literal.
ecmascript::Node* createPropertyKey(ecmascript::Builder& builder, std::string_view name);

// Calls `visit` on every node of the subtree, parents before children, with
// an explicit stack (trees may be nested deeper than the thread stack allows
// recursion for).
template <typename Visit>
void forEachNode(ecmascript::Node* root, Visit&& visit) {
  if (root == nullptr) return;
  std::vector<ecmascript::Node*> work{root};
  while (!work.empty()) {
    ecmascript::Node* n = work.back();
    work.pop_back();
    visit(n);
    for (ecmascript::Node* child : {n->d, n->c, n->b, n->a})
      if (child != nullptr) work.push_back(child);
    for (const ecmascript::NodeList* list : {&n->list2, &n->list})
      for (std::uint32_t i = list->size; i > 0; --i)
        if (list->items[i - 1] != nullptr) work.push_back(list->items[i - 1]);
  }
}

// ((e1 op e2) op e3) …; the list must not be empty.
ecmascript::Node* createBinaryChain(ecmascript::Builder& builder, const std::vector<ecmascript::Node*>& expressions,
                                    ecmascript::BinaryOp op);

}  // namespace tavelle
