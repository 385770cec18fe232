#pragma once

// Builds mdast trees for tests: nodes in the document's arena, texts copied
// into it, children linked in the order given. The document starts with an
// empty root.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "markdown/mdast.h"

namespace tavelle::testing {

class MdastBuilder {
 public:
  MdastBuilder() { doc.root = doc.make(mdast::NodeType::Root); }

  mdast::Document doc;

  mdast::Node* node(mdast::NodeType type, std::initializer_list<mdast::Node*> children = {}) {
    mdast::Node* n = doc.make(type);
    for (mdast::Node* child : children) mdast::append_child(n, child);
    return n;
  }
  // Appends the nodes to the root and returns it.
  mdast::Node* root(std::initializer_list<mdast::Node*> children = {}) {
    for (mdast::Node* child : children) mdast::append_child(doc.root, child);
    return doc.root;
  }
  std::string_view copy(std::string_view text) { return doc.arena.copy(text); }

  // A node of a kind that carries a `value` (text, code, html, ESM, …).
  mdast::Node* literal(mdast::NodeType type, std::string_view value) {
    mdast::Node* n = node(type);
    n->value = copy(value);
    return n;
  }
  mdast::Node* text(std::string_view value) { return literal(mdast::NodeType::Text, value); }
  mdast::Node* paragraph(std::initializer_list<mdast::Node*> children) {
    return node(mdast::NodeType::Paragraph, children);
  }
  mdast::Node* heading(int depth, std::initializer_list<mdast::Node*> children) {
    mdast::Node* n = node(mdast::NodeType::Heading, children);
    n->depth = static_cast<std::uint8_t>(depth);
    return n;
  }
  mdast::Node* heading(int depth, std::string_view value) { return heading(depth, {text(value)}); }
  // A code block in `lang` with a one-line body.
  mdast::Node* code(std::string_view lang) {
    mdast::Node* n = literal(mdast::NodeType::Code, "x = 1");
    n->set_lang(copy(lang));
    return n;
  }
  mdast::Node* with_identifier(mdast::Node* n, std::string_view identifier) {
    n->set_identifier(copy(identifier));
    n->set_label(n->identifier());
    return n;
  }
  mdast::Node* jsx(std::string_view name, std::initializer_list<mdast::Node*> children = {}, bool flow = true) {
    mdast::Node* n = node(flow ? mdast::NodeType::MdxJsxFlowElement : mdast::NodeType::MdxJsxTextElement, children);
    n->set_name(copy(name));
    return n;
  }
  // Gives `n` the span of the bytes from `start` to `end`.
  mdast::Node* positioned(mdast::Node* n, std::size_t start, std::size_t end) {
    n->span = mdast::Span::of(start, end);
    return n;
  }
};

}  // namespace tavelle::testing
