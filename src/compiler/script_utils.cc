/*
 * Turns names and source positions into the text and small syntax trees that the script stages
 * share. The name tests come first and steer the builders: an identifier name becomes an
 * identifier node, and other text becomes a string literal with bracket access. Dotted names go
 * through one splitter, and its parts are then nested from the left into a member chain. Nothing
 * here keeps state between calls: the tables are constant, and new nodes come from the builder
 * passed in. Callers that need a particular kind of name have to test for it first, because only a
 * dotted attribute name and an empty operand list are refused with an exception.
 */
#include "compiler/script_utils.h"

#include <algorithm>
#include <array>

#include "ecmascript/lexer.h"
#include "unicode/unicode.h"
#include "utils/internal_error.h"

namespace tavelle {

// The parts are views into `name`, so the text behind it must outlive the result. Empty parts are
// kept: "a..b" gives "a", "" and "b", and "a." gives "a" and "".
SplitName splitJsName(std::string_view name) {
  SplitName split;
  if (name.find('.') == std::string_view::npos) {
    split.parts.push_back(name);
    return split;
  }
  split.member = true;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = name.find('.', start);
    if (dot == std::string_view::npos) {
      split.parts.push_back(name.substr(start));
      break;
    }
    split.parts.push_back(name.substr(start, dot - start));
    start = dot + 1;
  }
  return split;
}

namespace {

bool ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

// Text with no characters never enters the loop and so passes; callers that need a real name must
// test for emptiness themselves.
bool isIdentifierName(std::string_view text) {
  std::size_t i = 0;
  bool first = true;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      // ASCII, the usual tag and component names: no decoding.
      const char32_t c = byte;
      const bool ok = first ? ascii_letter(c) || c == '$' || c == '_' : ascii_letter(c) || ascii_digit(c) || c == '_';
      if (!ok) return false;
      first = false;
      ++i;
      continue;
    }
    unicode::Decoded d = unicode::decode(text, i);
    char32_t c = d.code_point;
    bool ok;
    if (first) {
      ok = ascii_letter(c) || c == '$' || c == '_' || (c >= 0x80 && unicode::is_id_start(c));
    } else {
      // U+200C and U+200D, the zero-width non-joiner and joiner, are allowed by ECMAScript after
      // the first character but not as the first, so they are tested only here.
      ok = ascii_letter(c) || ascii_digit(c) || c == '_' || c == 0x200C || c == 0x200D ||
           (c >= 0x80 && unicode::is_id_continue(c));
    }
    // A byte that is not UTF-8 is never part of an identifier.
    if (!ok || (c == 0xFFFD && d.length == 1 && static_cast<unsigned char>(text[i]) >= 0x80)) return false;
    first = false;
    i += d.length;
  }
  return true;
}

// The emptiness test is needed because `isIdentifierName` accepts empty text. `eval` and
// `arguments` are not reserved words, but strict code, which every module is, may not bind them.
bool isBindableName(std::string_view text) {
  return !text.empty() && isIdentifierName(text) && !ecmascript::is_reserved_word(text) &&
         !ecmascript::is_strict_reserved(text) && text != "await" && text != "eval" && text != "arguments";
}

// The first letter decides before the identifier test, so "div" and "my-tag" are literal at once.
// "Foo-bar" is literal because of its hyphen, while "Foo" and "_x" are not. A dotted name such as
// "Foo.Bar" also counts as literal, since a dot is not part of an identifier.
bool isLiteralName(std::string_view name) {
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') return true;
  return !isIdentifierName(name);
}

std::string formatErrorWithPoint(std::string_view message, const std::optional<hast::Point>& point) {
  std::string out = point ? std::to_string(point->line) + ":" + std::to_string(point->column) : "0:0";
  out += ": ";
  out += message;
  return out;
}

std::string formatDiagnostic(const Diagnostic& diagnostic) {
  std::optional<hast::Point> point;
  if (diagnostic.start) point = hast::Point{diagnostic.start->line, diagnostic.start->column, diagnostic.start->offset};
  return formatErrorWithPoint(diagnostic.reason, point);
}

std::string positionToString(const hast::Position& position) {
  return std::to_string(position.start.line) + ":" + std::to_string(position.start.column) + "-" +
         std::to_string(position.end.line) + ":" + std::to_string(position.end.column);
}

// The shift by one leaves 0 free to mean "no position": 1 stands for byte 0 of the page. Testing
// for 0 first also keeps the subtraction from wrapping around.
std::optional<Point> spanPoint(std::uint32_t offset_plus_one, const LocationIndex* location) {
  if (offset_plus_one == 0 || location == nullptr) return std::nullopt;
  return location->point(offset_plus_one - 1);
}

std::optional<Position> spanPosition(const ecmascript::SourceSpan& span, const LocationIndex* location) {
  std::optional<Point> start = spanPoint(span.start, location);
  std::optional<Point> end = spanPoint(span.end, location);
  if (!start || !end) return std::nullopt;
  return Position{*start, *end};
}

namespace {

bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// "dataFooBar" → "data-foo-bar"; none when a byte outside letters, digits,
// "-", "." and ":" appears.
std::optional<std::string> data_attribute(std::string_view name) {
  // The bare name "data" is too short to match and is left to the later steps.
  if (name.size() < 5 || name.substr(0, 4) != "data") return std::nullopt;
  std::string out = "data";
  for (std::size_t i = 4; i < name.size(); ++i) {
    char c = name[i];
    if (upper(c)) {
      out += '-';
      out += static_cast<char>(c - 'A' + 'a');
    } else if (c == '-' || c == '.' || c == ':' || digit(c) || lower(c)) {
      // A capital brings its own hyphen, so one is added here only when the prefix is followed
      // directly by something else: "data1" becomes "data-1", while "data-foo" keeps its single
      // hyphen.
      if (i == 4 && c != '-') out += '-';
      out += c;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

struct Rename {
  std::string_view from, to;
};
// Matching is exact and case-sensitive. Each `from` must contain a capital letter, because names
// without one return before this table is searched.
constexpr std::array<Rename, 16> kPropertyRenames = {{
    {"classId", "classID"},
    {"itemId", "itemID"},
    {"strokeDashArray", "strokeDasharray"},
    {"strokeDashOffset", "strokeDashoffset"},
    {"strokeLineCap", "strokeLinecap"},
    {"strokeLineJoin", "strokeLinejoin"},
    {"strokeMiterLimit", "strokeMiterlimit"},
    {"typeOf", "typeof"},
    {"xLinkActuate", "xlinkActuate"},
    {"xLinkArcRole", "xlinkArcrole"},
    {"xLinkHref", "xlinkHref"},
    {"xLinkRole", "xlinkRole"},
    {"xLinkShow", "xlinkShow"},
    {"xLinkTitle", "xlinkTitle"},
    {"xLinkType", "xlinkType"},
    {"xmlnsXLink", "xmlnsXlink"},
}};

// Each entry must start with the four letters "aria", which the lookup cuts off by length.
constexpr std::array<std::string_view, 48> kAriaPropertyNames = {
    "ariaActiveDescendant", "ariaAtomic",       "ariaAutoComplete", "ariaBusy",
    "ariaChecked",          "ariaColCount",     "ariaColIndex",     "ariaColSpan",
    "ariaControls",         "ariaCurrent",      "ariaDescribedBy",  "ariaDetails",
    "ariaDisabled",         "ariaDropEffect",   "ariaErrorMessage", "ariaExpanded",
    "ariaFlowTo",           "ariaGrabbed",      "ariaHasPopup",     "ariaHidden",
    "ariaInvalid",          "ariaKeyShortcuts", "ariaLabel",        "ariaLabelledBy",
    "ariaLevel",            "ariaLive",         "ariaModal",        "ariaMultiLine",
    "ariaMultiSelectable",  "ariaOrientation",  "ariaOwns",         "ariaPlaceholder",
    "ariaPosInSet",         "ariaPressed",      "ariaReadOnly",     "ariaRelevant",
    "ariaRequired",         "ariaRoleDescription", "ariaRowCount",  "ariaRowIndex",
    "ariaRowSpan",          "ariaSelected",     "ariaSetSize",      "ariaSort",
    "ariaValueMax",         "ariaValueMin",     "ariaValueNow",     "ariaValueText",
};

}  // namespace

// The data form is tried first, so a name it accepts never reaches the tables. A name that no step
// recognises comes back unchanged.
std::string propertyToAttributeName(std::string_view name) {
  if (auto data = data_attribute(name)) return *data;
  // Every renamed and every aria name has a capital letter: the common
  // names (href, id, title, ...) need no table.
  if (std::none_of(name.begin(), name.end(), upper)) return std::string(name);
  for (const Rename& r : kPropertyRenames)
    if (r.from == name) return std::string(r.to);
  for (std::string_view key : kAriaPropertyNames) {
    if (key == name) {
      std::string out = "aria-";
      // Only the prefix gets a hyphen; later capitals are just lowered, so "ariaValueNow" gives
      // "aria-valuenow", unlike the data form, which splits at each capital.
      for (char c : key.substr(4)) out += upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
      return out;
    }
  }
  return std::string(name);
}

namespace {

using ecmascript::Node;
using ecmascript::NodeKind;

Node* jsx_identifier(ecmascript::Builder& builder, std::string_view name) {
  Node* n = builder.node(NodeKind::JSXIdentifier);
  // The text is copied into the arena so that the node does not depend on the caller's string.
  n->str = builder.arena().copy(name);
  return n;
}

// Only the first colon splits: "a:b:c" gives "a" and "b:c".
Node* jsx_namespaced_or_identifier(ecmascript::Builder& builder, std::string_view name) {
  std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return jsx_identifier(builder, name);
  Node* n = builder.node(NodeKind::JSXNamespacedName);
  n->a = jsx_identifier(builder, name.substr(0, colon));
  n->b = jsx_identifier(builder, name.substr(colon + 1));
  return n;
}

}  // namespace

Node* createJsxElementName(ecmascript::Builder& builder, std::string_view name) {
  // Most names have no dot: no parts to split.
  if (name.find('.') == std::string_view::npos) return jsx_namespaced_or_identifier(builder, name);
  // Colons are not split in a dotted name: "a.b:c" gives the parts "a" and "b:c", each a plain JSX
  // identifier.
  SplitName split = splitJsName(name);
  Node* result = jsx_identifier(builder, split.parts[0]);
  for (std::size_t i = 1; i < split.parts.size(); ++i) {
    Node* member = builder.node(NodeKind::JSXMemberExpression);
    member->a = result;
    member->b = jsx_identifier(builder, split.parts[i]);
    result = member;
  }
  return result;
}

Node* createJsxAttributeName(ecmascript::Builder& builder, std::string_view name) {
  if (name.find('.') != std::string_view::npos) {
    throw InternalError("member expressions in attribute names are not supported");
  }
  return jsx_namespaced_or_identifier(builder, name);
}

// The chain nests to the left, so the walk meets the last name first: a.b.c is collected as c, b,
// a and reversed on return. A plain identifier gives one part and null gives none. The views point
// at the nodes' own text.
std::vector<std::string_view> jsxMemberToParts(const Node* member) {
  std::vector<std::string_view> parts;
  const Node* n = member;
  while (n != nullptr && n->kind == NodeKind::JSXMemberExpression) {
    parts.push_back(n->b->str);
    n = n->a;
  }
  if (n != nullptr) parts.push_back(n->str);
  return {parts.rbegin(), parts.rend()};
}

Node* createMemberProperty(ecmascript::Builder& builder, std::string_view name, bool& computed) {
  computed = !isIdentifierName(name);
  return computed ? builder.string_literal(name) : builder.identifier(name);
}

Node* createMemberExpression(ecmascript::Builder& builder, std::string_view name) {
  SplitName split = splitJsName(name);
  // The first part becomes an identifier without a test, since there is no object before it to
  // index with brackets.
  Node* result = builder.identifier(split.parts[0]);
  for (std::size_t i = 1; i < split.parts.size(); ++i) {
    bool computed = false;
    Node* member = builder.node(NodeKind::MemberExpression);
    member->a = result;
    member->b = createMemberProperty(builder, split.parts[i], computed);
    // The flag must agree with the kind of property node: "a.b-c" becomes a["b-c"], with a string
    // literal inside brackets.
    if (computed) member->flags |= ecmascript::kComputed;
    result = member;
  }
  return result;
}

Node* createPropertyKey(ecmascript::Builder& builder, std::string_view name) {
  return isIdentifierName(name) ? builder.identifier(name) : builder.string_literal(name);
}

// A single expression is returned as it is, with no binary node around it. With an empty list
// there would be no node to return, hence the exception.
Node* createBinaryChain(ecmascript::Builder& builder, const std::vector<Node*>& expressions, ecmascript::BinaryOp op) {
  if (expressions.empty()) throw InternalError("expected one or more expressions");
  Node* result = expressions[0];
  for (std::size_t i = 1; i < expressions.size(); ++i) result = builder.binary(op, result, expressions[i]);
  return result;
}

}  // namespace tavelle
