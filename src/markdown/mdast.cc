/*
 * Gives node kinds their mdast names, attaches the per-kind field records to new nodes, and edits
 * the tree's sibling lists. `Document::make` sets a node's type and then calls `make_fields`, so
 * the record matches what the accessors later look up by type. Children form a doubly linked list
 * whose two ends the parent holds, and the edit functions keep both directions and both ends in
 * step. To move a node, detach it with `remove_child` first: neither insertion unlinks it from its
 * old place.
 */
#include "markdown/mdast.h"

#include <new>

namespace tavelle::mdast {

std::string_view type_name(NodeType type) {
  switch (type) {
    case NodeType::Root: return "root";
    case NodeType::Blockquote: return "blockquote";
    case NodeType::Break: return "break";
    case NodeType::Code: return "code";
    case NodeType::Definition: return "definition";
    case NodeType::Delete: return "delete";
    case NodeType::Emphasis: return "emphasis";
    case NodeType::FootnoteDefinition: return "footnoteDefinition";
    case NodeType::FootnoteReference: return "footnoteReference";
    case NodeType::Heading: return "heading";
    case NodeType::Html: return "html";
    case NodeType::Image: return "image";
    case NodeType::ImageReference: return "imageReference";
    case NodeType::InlineCode: return "inlineCode";
    case NodeType::Link: return "link";
    case NodeType::LinkReference: return "linkReference";
    case NodeType::List: return "list";
    case NodeType::ListItem: return "listItem";
    case NodeType::Paragraph: return "paragraph";
    case NodeType::Strong: return "strong";
    case NodeType::Table: return "table";
    case NodeType::TableCell: return "tableCell";
    case NodeType::TableRow: return "tableRow";
    case NodeType::Text: return "text";
    case NodeType::ThematicBreak: return "thematicBreak";
    case NodeType::Toml: return "toml";
    case NodeType::Yaml: return "yaml";
    case NodeType::MdxjsEsm: return "mdxjsEsm";
    case NodeType::MdxFlowExpression: return "mdxFlowExpression";
    case NodeType::MdxTextExpression: return "mdxTextExpression";
    case NodeType::MdxJsxFlowElement: return "mdxJsxFlowElement";
    case NodeType::MdxJsxTextElement: return "mdxJsxTextElement";
  }
  // Reached only by a value that is none of the enumerators, since every case above returns.
  return "unknown";
}

// Walks the whole sibling list on each call, as no count is stored that the edits would have to
// maintain.
std::size_t Node::child_count() const {
  std::size_t count = 0;
  for (const Node* c = first_child; c != nullptr; c = c->next) ++count;
  return count;
}

namespace {

// Made member by member (default-initialised: every member has its
// initialiser), not cleared whole first as `Arena::make` would.
template <typename T>
T* make_record(memory::Arena& arena) {
  return new (arena.allocate(sizeof(T), alignof(T))) T;
}

}  // namespace

// Reads `node->type`, which must already be set. The case picks the union member to fill, and the
// accessors pick the one to read by the same `field_group`, so a later change of type must stay in
// the group.
void Document::make_fields(Node* node) {
  switch (field_group(node->type)) {
    case FieldGroup::None: break;
    case FieldGroup::Code: node->fields_.code = make_record<CodeFields>(arena); break;
    case FieldGroup::Link: node->fields_.link = make_record<LinkFields>(arena); break;
    case FieldGroup::Jsx: node->fields_.jsx = make_record<JsxFields>(arena); break;
    case FieldGroup::List: node->fields_.list = make_record<ListFields>(arena); break;
    case FieldGroup::Table: node->fields_.table = make_record<TableFields>(arena); break;
    case FieldGroup::Embedded: node->fields_.embedded = make_record<EmbeddedFields>(arena); break;
  }
}

void append_child(Node* parent, Node* child) {
  child->parent = parent;
  child->next = nullptr;
  // Reads the old last child before it is overwritten below; null here means the list was empty,
  // and the child becomes its first as well.
  child->previous = parent->last_child;
  if (parent->last_child != nullptr) {
    parent->last_child->next = child;
  } else {
    parent->first_child = child;
  }
  parent->last_child = child;
}

// `last_child` needs no update, as `sibling` still follows the new node.
void insert_before(Node* sibling, Node* child) {
  Node* parent = sibling->parent;
  child->parent = parent;
  child->next = sibling;
  child->previous = sibling->previous;
  if (sibling->previous != nullptr) {
    sibling->previous->next = child;
  } else if (parent != nullptr) {
    parent->first_child = child;
  }
  sibling->previous = child;
}

// With an only child both neighbours are null, so both ends of the parent's list become null.
void remove_child(Node* child) {
  Node* parent = child->parent;
  if (child->previous != nullptr) {
    child->previous->next = child->next;
  } else if (parent != nullptr) {
    parent->first_child = child->next;
  }
  if (child->next != nullptr) {
    child->next->previous = child->previous;
  } else if (parent != nullptr) {
    parent->last_child = child->previous;
  }
  // Cleared last, since the steps above read these links.
  child->parent = child->previous = child->next = nullptr;
}

}  // namespace tavelle::mdast
