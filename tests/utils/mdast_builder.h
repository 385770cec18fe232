/*
 * Trees are built from the leaves up inside one document held by the builder: the helpers for
 * text, headings and code all go through the same node creation, and the finished nodes are hung
 * under that document's root.
 */
#pragma once

// Builds small mdast trees for the tests of the Markdown-tree passes.

#include <initializer_list>
#include <string_view>

#include "markdown/mdast.h"

namespace tavelle::testing {

class MdastBuilder {
 public:
  MdastBuilder() { doc.root = doc.make(mdast::NodeType::Root); }

  // Children are appended in list order, so the tree reads like the nested calls that build it.
  mdast::Node* node(mdast::NodeType type, std::initializer_list<mdast::Node*> children = {}) {
    mdast::Node* n = doc.make(type);
    for (mdast::Node* child : children) mdast::append_child(n, child);
    return n;
  }
  mdast::Node* literal(mdast::NodeType type, std::string_view value) {
    mdast::Node* n = node(type);
    // The text goes through the arena, so the node does not depend on the caller's string.
    n->value = doc.arena.copy(value);
    return n;
  }
  mdast::Node* text(std::string_view value) { return literal(mdast::NodeType::Text, value); }
  mdast::Node* heading(int depth, std::initializer_list<mdast::Node*> children) {
    mdast::Node* n = node(mdast::NodeType::Heading, children);
    n->depth = static_cast<std::uint8_t>(depth);
    return n;
  }
  mdast::Node* heading(int depth, std::string_view value) { return heading(depth, {text(value)}); }
  mdast::Node* code(std::string_view lang) {
    mdast::Node* n = literal(mdast::NodeType::Code, "x = 1");
    n->lang = doc.arena.copy(lang);
    return n;
  }
  // Appends the nodes to the root and returns it.
  mdast::Node* root(std::initializer_list<mdast::Node*> children) {
    // A second call adds after the children already there, because the root is the one made by the
    // constructor.
    for (mdast::Node* child : children) mdast::append_child(doc.root, child);
    return doc.root;
  }

  mdast::Document doc;
};

}  // namespace tavelle::testing
