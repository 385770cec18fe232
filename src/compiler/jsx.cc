#include "compiler/jsx.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "compiler/embedded_code.h"
#include "compiler/node_cache.h"
#include "compiler/script_utils.h"
#include "memory/spare_vector.h"

namespace tavelle {

namespace {

using ecmascript::Builder;
using ecmascript::Node;
using ecmascript::NodeKind;

ecmascript::NodeList make_list(memory::Arena& arena, Node* const* items, std::size_t count) {
  ecmascript::NodeList list;
  if (count == 0) return list;
  list.items = static_cast<Node**>(arena.allocate(sizeof(Node*) * count, alignof(Node*)));
  for (std::size_t i = 0; i < count; ++i) list.items[i] = items[i];
  list.size = list.capacity = static_cast<std::uint32_t>(count);
  return list;
}

Node* expression_container(Builder& b, Node* expression, ecmascript::SourceSpan span) {
  Node* container = b.node(NodeKind::JSXExpressionContainer, span);
  container->a = expression != nullptr ? expression : b.node(NodeKind::JSXEmptyExpression, span);
  return container;
}

// `closing` is the closing element, which an element without children has
// none of.
Node* buildJsxElement(Builder& b, Node* name, ecmascript::NodeList attributes, ecmascript::NodeList children,
                      Node* closing, const hast::Node& node, bool authored) {
  Node* opening = b.node(NodeKind::JSXOpeningElement);
  opening->a = name;
  opening->list = attributes;
  if (children.empty()) opening->flags |= ecmascript::kSelfClosing;
  Node* element = b.node(NodeKind::JSXElement, sourceSpan(node.span));
  if (authored) element->flags |= ecmascript::kAuthoredJsx;
  element->a = opening;
  element->b = children.empty() ? nullptr : closing;
  element->list = children;
  return element;
}

// A closing element naming the same node as the opening one.
Node* closing_element(Builder& b, Node* name) {
  Node* closing = b.node(NodeKind::JSXClosingElement);
  closing->a = name;
  return closing;
}

Node* buildJsxFragment(Builder& b, ecmascript::NodeList children, const hast::Node& node) {
  Node* fragment = b.node(NodeKind::JSXFragment, sourceSpan(node.span));
  fragment->a = b.node(NodeKind::JSXOpeningFragment);
  fragment->b = b.node(NodeKind::JSXClosingFragment);
  fragment->list = children;
  return fragment;
}

// Whether a converted child holds no code: text, a comment, or an element
// made from Markdown that holds none either.
bool is_plain_child(const Node* child) {
  if (child->kind == NodeKind::JSXElement) return child->has(ecmascript::kPlainJsx);
  return child->kind == NodeKind::JSXExpressionContainer &&
         (child->a->kind == NodeKind::Literal || child->a->kind == NodeKind::JSXEmptyExpression);
}

bool is_whitespace_child(const Node* child) {
  return child->kind == NodeKind::JSXExpressionContainer && child->a->is_string_literal() &&
         isInterElementWhitespace(child->a->str);
}

std::vector<Node*> drop_whitespace(Node* const* items, std::size_t count) {
  std::vector<Node*> kept;
  kept.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    if (!is_whitespace_child(items[i])) kept.push_back(items[i]);
  return kept;
}

// Drops white-space texts before the first and after the last other child;
// runs of them between two other children stay.
std::vector<Node*> trim_root_whitespace(Node* const* items, std::size_t count) {
  std::vector<Node*> output, pending;
  output.reserve(count);
  bool seen = false;
  for (std::size_t i = 0; i < count; ++i) {
    Node* child = items[i];
    if (is_whitespace_child(child)) {
      if (seen) pending.push_back(child);
      continue;
    }
    output.insert(output.end(), pending.begin(), pending.end());
    pending.clear();
    output.push_back(child);
    seen = true;
  }
  return output;
}

class Converter {
 public:
  Converter(memory::Arena& arena, const LocationIndex* location)
      : arena_(arena), b_(arena), location_(location), page_(location != nullptr ? location->source() : "") {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() { memory::keep_spare(results_); }

  // The outcome of the whole tree: a JSX child, null for nothing, or a
  // message.
  std::variant<Node*, Diagnostic> convert(const hast::Node& tree);

  std::vector<Node*> esmItems;

  // The deepest nesting of the HTML tree's nodes, and the longest code
  // parsed from the page (each JSX level of it takes two bytes at least).
  std::size_t max_depth() const { return max_depth_; }
  std::size_t longest_code() const { return longest_code_; }
  // Whether some JSX text or attribute string may hold byte 1: an
  // attribute string does, or parsed code has the byte or a numeric
  // character reference (which JSX text and attribute strings decode).
  bool may_hold_byte_1() const { return byte_1_; }

 private:
  // A node whose children are being converted; their outcomes collect on
  // `results_` from `base` on.
  struct Frame {
    const hast::Node* node;
    std::size_t next_child;
    std::size_t base;
  };

  std::optional<Diagnostic> convert_leaf(const hast::Node& node);
  Node* string_value(std::string_view value);
  Node* text_child(const hast::Node& text);
  Node* element_name(std::string_view name);
  Node* attribute_name(std::string_view name);
  Node* property_name(std::string_view name);
  Node* generated_closing(std::string_view name);
  std::optional<Diagnostic> finish(const Frame& frame);
  ecmascript::NodeList child_list(std::string_view name, Node* const* children, std::size_t count);
  ecmascript::NodeList element_attributes(const hast::Node& node);
  std::variant<ecmascript::NodeList, Diagnostic> jsx_attributes(const hast::Node& node);

  memory::Arena& arena_;
  Builder b_;
  const LocationIndex* location_;
  // The page: literals view its text instead of copying it, since the
  // program is printed while the page is still there.
  std::string_view page_;
  std::vector<Node*> results_ = memory::take_spare<Node*>();  // the last page's, on this thread
  NodeCache element_names_;
  NodeCache attribute_names_;  // as the author wrote them
  NodeCache property_names_;   // of hast properties, renamed for JSX
  NodeCache closings_;         // of elements made from Markdown
  Node* separator_ = nullptr;
  std::size_t max_depth_ = 0;
  std::size_t longest_code_ = 0;
  bool byte_1_ = false;

  Node* attribute_value(std::string_view value) {
    if (!byte_1_ && holdsByte1(value)) byte_1_ = true;
    return string_value(value);
  }
  void note_code(std::string_view code) {
    if (code.size() > longest_code_) longest_code_ = code.size();
    if (!byte_1_ && codeMayHoldByte1(code)) byte_1_ = true;
  }
};

Node* Converter::string_value(std::string_view value) {
  const auto at = reinterpret_cast<std::uintptr_t>(value.data());
  const auto page = reinterpret_cast<std::uintptr_t>(page_.data());
  if (value.empty() || at < page || at - page > page_.size() || value.size() > page_.size() - (at - page))
    return b_.string_literal(value);
  Node* literal = b_.node(NodeKind::Literal);
  literal->op = static_cast<std::uint8_t>(ecmascript::LiteralType::String);
  literal->str = value;
  return literal;
}

// `{"text"}`. The separators between blocks, line feeds without a place,
// all share one container.
Node* Converter::text_child(const hast::Node& text) {
  const bool separator = text.value == "\n" && !text.span;
  if (separator && separator_ != nullptr) return separator_;
  const ecmascript::SourceSpan span = sourceSpan(text.span);
  Node* literal = string_value(text.value);
  literal->span = span;
  Node* container = expression_container(b_, literal, span);
  if (separator) separator_ = container;
  return container;
}

Node* Converter::element_name(std::string_view name) {
  return element_names_.find_or_make(name, [&] { return createJsxElementName(b_, name); });
}

Node* Converter::attribute_name(std::string_view name) {
  return attribute_names_.find_or_make(name, [&] { return createJsxAttributeName(b_, name); });
}

// The closing element of an element made from Markdown, one per name: the
// passes rename all elements of a name alike, and the printer writes the
// closing tag from the opening one.
Node* Converter::generated_closing(std::string_view name) {
  return closings_.find_or_make(name, [&] { return closing_element(b_, element_name(name)); });
}

Node* Converter::property_name(std::string_view name) {
  return property_names_.find_or_make(name, [&] { return createJsxAttributeName(b_, propertyToAttributeName(name)); });
}

std::variant<Node*, Diagnostic> Converter::convert(const hast::Node& tree) {
  if (!tree.has_children_list()) {
    if (auto failure = convert_leaf(tree)) return *failure;
  } else {
    // Depth-first in document order with an explicit stack: a page may nest
    // deeper than the thread stack allows recursion for.
    std::vector<Frame> stack = memory::take_spare<Frame>();
    const memory::KeepSpare keep(stack);
    stack.reserve(32);
    stack.push_back({&tree, 0, 0});
    results_.reserve(256);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const hast::List<hast::Node*>& children = frame.node->children;
      if (frame.next_child < children.size()) {
        const hast::Node& child = *children[frame.next_child++];
        if (child.has_children_list()) {
          stack.push_back({&child, 0, results_.size()});
          if (stack.size() > max_depth_) max_depth_ = stack.size();
        } else if (auto failure = convert_leaf(child)) {
          return *failure;
        }
        continue;
      }
      Frame done = frame;
      stack.pop_back();
      if (auto failure = finish(done)) return *failure;
    }
  }
  return results_.empty() ? nullptr : results_.back();
}

std::optional<Diagnostic> Converter::convert_leaf(const hast::Node& node) {
  const ecmascript::SourceSpan span = sourceSpan(node.span);
  switch (node.kind) {
    case hast::Kind::Comment:
      results_.push_back(expression_container(b_, nullptr, span));
      return std::nullopt;
    case hast::Kind::Text:
      if (!node.value.empty()) results_.push_back(text_child(node));
      return std::nullopt;
    case hast::Kind::MdxjsEsm: {
      note_code(node.value);
      auto items = parseEsmToItems(arena_, node.value, node.mdx->offset_map, location_);
      if (auto* failure = std::get_if<Diagnostic>(&items)) return std::move(*failure);
      auto& list = std::get<std::vector<Node*>>(items);
      esmItems.insert(esmItems.end(), list.begin(), list.end());
      return std::nullopt;
    }
    case hast::Kind::MdxExpression: {
      note_code(node.value);
      auto parsed = parseExpressionToTree(arena_, node.value, ExpressionKind::expression, node.mdx->offset_map, location_);
      if (auto* failure = std::get_if<Diagnostic>(&parsed)) return std::move(*failure);
      results_.push_back(expression_container(b_, std::get<Node*>(parsed), span));
      return std::nullopt;
    }
    default:  // doctype, and nodes with children (handled by the caller)
      return std::nullopt;
  }
}

std::optional<Diagnostic> Converter::finish(const Frame& frame) {
  const hast::Node& node = *frame.node;
  Node* const* children = results_.data() + frame.base;
  const std::size_t count = results_.size() - frame.base;
  Node* outcome = nullptr;
  switch (node.kind) {
    case hast::Kind::Root: {
      std::vector<Node*> kept = trim_root_whitespace(children, count);
      outcome = buildJsxFragment(b_, make_list(arena_, kept.data(), kept.size()), node);
      break;
    }
    case hast::Kind::Element: {
      ecmascript::NodeList list = child_list(node.tag_name, children, count);
      // One lookup finds both: the closing element holds the name.
      Node* closing = generated_closing(node.tag_name);
      Node* name = closing->a;
      if (list.empty()) closing = nullptr;
      outcome = buildJsxElement(b_, name, element_attributes(node), list, closing, node, false);
      // Its attributes are strings; the children decide.
      if (std::all_of(list.begin(), list.end(), is_plain_child)) outcome->flags |= ecmascript::kPlainJsx;
      break;
    }
    case hast::Kind::MdxJsxElement: {
      ecmascript::NodeList list = child_list(node.mdx->name ? std::string_view(*node.mdx->name) : std::string_view(), children, count);
      auto attributes = jsx_attributes(node);
      if (auto* failure = std::get_if<Diagnostic>(&attributes)) return std::move(*failure);
      if (node.mdx->name) {
        Node* name = element_name(*node.mdx->name);
        Node* closing = list.empty() ? nullptr : closing_element(b_, name);
        outcome = buildJsxElement(b_, name, std::get<ecmascript::NodeList>(attributes), list, closing, node, true);
      } else {
        outcome = buildJsxFragment(b_, list, node);
      }
      break;
    }
    default:
      break;
  }
  results_.resize(frame.base);
  if (outcome != nullptr) results_.push_back(outcome);
  return std::nullopt;
}

ecmascript::NodeList Converter::child_list(std::string_view name, Node* const* children, std::size_t count) {
  if (!allowsNoText(name)) return make_list(arena_, children, count);
  std::vector<Node*> kept = drop_whitespace(children, count);
  return make_list(arena_, kept.data(), kept.size());
}

ecmascript::NodeList Converter::element_attributes(const hast::Node& node) {
  ecmascript::NodeList attributes;
  if (node.properties.empty()) return attributes;
  // One list of exactly the attributes' size.
  attributes.items = static_cast<Node**>(arena_.allocate(sizeof(Node*) * node.properties.size(), alignof(Node*)));
  attributes.capacity = static_cast<std::uint32_t>(node.properties.size());
  for (const hast::Property& property : node.properties) {
    const hast::PropertyValue& value = property.value;
    if (value.kind == hast::PropertyValue::Kind::Boolean && !value.boolean) continue;
    Node* attribute = b_.node(NodeKind::JSXAttribute);
    attribute->a = property_name(property.name);
    if (value.kind != hast::PropertyValue::Kind::Boolean) attribute->b = attribute_value(value.joined(arena_));
    attributes.items[attributes.size++] = attribute;
  }
  return attributes;
}

std::variant<ecmascript::NodeList, Diagnostic> Converter::jsx_attributes(const hast::Node& node) {
  using A = hast::JsxAttribute;
  ecmascript::NodeList attributes;
  for (const A& source : node.mdx->attributes) {
    Node* attribute;
    if (source.kind == A::Kind::ExpressionAttribute) {
      note_code(source.value);
      auto parsed =
          parseExpressionToTree(arena_, source.value, ExpressionKind::attributeSpread, source.offset_map, location_);
      if (auto* failure = std::get_if<Diagnostic>(&parsed)) return std::move(*failure);
      attribute = b_.node(NodeKind::JSXSpreadAttribute);
      attribute->a = std::get<Node*>(parsed);
    } else {
      attribute = b_.node(NodeKind::JSXAttribute);
      attribute->a = attribute_name(source.name);
      if (source.value_kind == A::ValueKind::String) {
        attribute->b = attribute_value(source.value);
      } else if (source.value_kind == A::ValueKind::Expression) {
        note_code(source.value);
        auto parsed =
            parseExpressionToTree(arena_, source.value, ExpressionKind::attributeValue, source.offset_map, location_);
        if (auto* failure = std::get_if<Diagnostic>(&parsed)) return std::move(*failure);
        attribute->b = expression_container(b_, std::get<Node*>(parsed), {});
      }
    }
    attribute->span = sourceSpan(source.span);
    attributes.push_back(arena_, attribute);
  }
  return attributes;
}

}  // namespace

bool holdsByte1(std::string_view text) { return !text.empty() && std::memchr(text.data(), 1, text.size()) != nullptr; }

bool codeMayHoldByte1(std::string_view code) {
  return holdsByte1(code) || code.find("&#") != std::string_view::npos;
}

std::size_t jsxDepthBound(std::size_t deepest_level, std::size_t longest_code) {
  return deepest_level + 1 + longest_code / 2 + 4;
}

bool allowsNoText(std::string_view name) {
  return name == "table" || name == "thead" || name == "tbody" || name == "tfoot" || name == "tr";
}

bool isInterElementWhitespace(std::string_view text) {
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != ' ') return false;
  return true;
}

std::variant<ScriptProgram, Diagnostic> hastToProgram(const hast::Node& tree, std::optional<std::string> path,
                                                       const LocationIndex* location) {
  ScriptProgram program;
  Converter converter(program.arena, location);
  auto outcome = converter.convert(tree);
  if (auto* failure = std::get_if<Diagnostic>(&outcome)) return std::move(*failure);
  // The ESM blocks were parsed one by one; the page's module is all of them
  // (a page without any has nothing to check).
  if (!converter.esmItems.empty()) {
    if (auto failure = checkEsmModule(converter.esmItems, location)) return std::move(*failure);
  }
  Builder b(program.arena);
  Node* content = std::get<Node*>(outcome);
  if (content != nullptr && content->kind == NodeKind::JSXExpressionContainer) {
    Node* fragment = b.node(NodeKind::JSXFragment, sourceSpan(tree.span));
    fragment->a = b.node(NodeKind::JSXOpeningFragment);
    fragment->b = b.node(NodeKind::JSXClosingFragment);
    fragment->list.push_back(program.arena, content);
    content = fragment;
  }
  Node* module = b.node(NodeKind::Program, sourceSpan(tree.span));
  module->op = 1;
  module->list = make_list(program.arena, converter.esmItems.data(), converter.esmItems.size());
  if (content != nullptr) module->list.push_back(program.arena, b.expression_statement(content));
  program.path = std::move(path);
  program.module = module;
  program.jsx_depth_bound = jsxDepthBound(converter.max_depth(), converter.longest_code());
  program.raw_text_without_byte_1 = !converter.may_hold_byte_1();
  return program;
}

}  // namespace tavelle
