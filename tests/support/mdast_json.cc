/*
 * Serializes a Markdown syntax tree to JSON by appending to the caller's string. For each node,
 * open_node writes the object up to its last field and, for container types, the start of a
 * children array; write_mdast_json walks the tree with an explicit stack and adds the matching
 * closers. Both ask has_children_field whether an array was opened, so that one list decides
 * whether an object ends in "]}" or in "}".
 */
#include "support/mdast_json.h"

#include <vector>

#include "utils/json_string.h"

namespace tavelle::markdown {

using mdast::Node;
using mdast::NodeType;

namespace {

// The comma is unconditional, which is valid only because open_node has already written the "type"
// member. For "depth" this appends `,"depth":` and leaves the value to the caller.
void key(std::string& out, std::string_view name) {
  out.push_back(',');
  json::append_quoted(out, name);
  out.push_back(':');
}

// A missing value still writes its member, as null, so an absent title stays distinct from an
// empty one, which becomes "".
void optional_string(std::string& out, std::string_view name, const std::optional<std::string_view>& value) {
  key(out, name);
  if (value) {
    json::append_quoted(out, *value);
  } else {
    out += "null";
  }
}

void string_field(std::string& out, std::string_view name, std::string_view value) {
  key(out, name);
  json::append_quoted(out, value);
}

// The answer depends on the type alone, not on whether the node has children: an empty paragraph
// still gets "children":[]. The walk descends only into types listed here, so a container type
// left out would lose its whole subtree from the output.
bool has_children_field(NodeType type) {
  switch (type) {
    case NodeType::Root:
    case NodeType::Blockquote:
    case NodeType::Delete:
    case NodeType::Emphasis:
    case NodeType::FootnoteDefinition:
    case NodeType::Heading:
    case NodeType::Link:
    case NodeType::LinkReference:
    case NodeType::List:
    case NodeType::ListItem:
    case NodeType::Paragraph:
    case NodeType::Strong:
    case NodeType::Table:
    case NodeType::TableCell:
    case NodeType::TableRow:
    case NodeType::MdxJsxFlowElement:
    case NodeType::MdxJsxTextElement: return true;
    default: return false;
  }
}

// Leaves the object open on return. The caller must append "}" for a leaf, or the children and
// then "]}" for a container.
void open_node(const Node* n, std::string& out) {
  out += "{\"type\":";
  json::append_quoted(out, mdast::type_name(n->type));
  switch (n->type) {
    case NodeType::Heading:
      key(out, "depth");
      out += std::to_string(n->depth);
      break;
    case NodeType::List:
      key(out, "ordered");
      out += n->ordered ? "true" : "false";
      key(out, "start");
      // A start of 3 is written as the number 3; a list without one gets null, and start() is
      // dereferenced only once it has tested true.
      out += n->start() ? std::to_string(*n->start()) : "null";
      key(out, "spread");
      out += n->spread ? "true" : "false";
      break;
    case NodeType::ListItem:
      key(out, "spread");
      out += n->spread ? "true" : "false";
      key(out, "checked");
      // Three states map to three JSON values: Absent gives null, True gives true, and what
      // remains gives false.
      out += n->checked == mdast::Checked::Absent ? "null" : n->checked == mdast::Checked::True ? "true" : "false";
      break;
    case NodeType::Code:
      optional_string(out, "lang", n->lang());
      optional_string(out, "meta", n->meta());
      string_field(out, "value", n->value);
      break;
    case NodeType::Link:
      string_field(out, "url", n->url());
      optional_string(out, "title", n->title());
      break;
    case NodeType::Image:
      string_field(out, "url", n->url());
      optional_string(out, "title", n->title());
      string_field(out, "alt", n->alt());
      break;
    case NodeType::Definition:
      string_field(out, "url", n->url());
      optional_string(out, "title", n->title());
      string_field(out, "identifier", n->identifier());
      string_field(out, "label", n->label());
      break;
    case NodeType::LinkReference:
      string_field(out, "identifier", n->identifier());
      string_field(out, "label", n->label());
      key(out, "referenceType");
      // Only Full and Collapsed are tested; any other value is written as "shortcut".
      json::append_quoted(out, n->reference_type == mdast::ReferenceType::Full        ? "full"
                              : n->reference_type == mdast::ReferenceType::Collapsed ? "collapsed"
                                                                                     : "shortcut");
      break;
    case NodeType::ImageReference:
      string_field(out, "alt", n->alt());
      string_field(out, "identifier", n->identifier());
      string_field(out, "label", n->label());
      key(out, "referenceType");
      json::append_quoted(out, n->reference_type == mdast::ReferenceType::Full        ? "full"
                              : n->reference_type == mdast::ReferenceType::Collapsed ? "collapsed"
                                                                                     : "shortcut");
      break;
    case NodeType::FootnoteDefinition:
    case NodeType::FootnoteReference:
      string_field(out, "identifier", n->identifier());
      string_field(out, "label", n->label());
      break;
    case NodeType::Table:
      key(out, "align");
      out.push_back('[');
      // An unaligned column is written as null rather than skipped, so positions in the array
      // match those in align(): None then Left gives [null,"left"].
      for (std::size_t i = 0; i < n->align().size(); ++i) {
        if (i > 0) out.push_back(',');
        switch (n->align()[i]) {
          case mdast::Align::None: out += "null"; break;
          case mdast::Align::Left: out += "\"left\""; break;
          case mdast::Align::Right: out += "\"right\""; break;
          case mdast::Align::Center: out += "\"center\""; break;
        }
      }
      out.push_back(']');
      break;
    case NodeType::Text:
    case NodeType::InlineCode:
    case NodeType::Html:
    case NodeType::Yaml:
    case NodeType::Toml:
    case NodeType::MdxjsEsm:
    case NodeType::MdxFlowExpression:
    case NodeType::MdxTextExpression: string_field(out, "value", n->value); break;
    case NodeType::MdxJsxFlowElement:
    case NodeType::MdxJsxTextElement:
      optional_string(out, "name", n->name());
      key(out, "attributes");
      out.push_back('[');
      for (std::size_t i = 0; i < n->attributes().size(); ++i) {
        const mdast::JsxAttribute& a = n->attributes()[i];
        if (i > 0) out.push_back(',');
        // This kind is written with a value but no name. The `continue` can skip the rest because
        // the separating comma is written at the start of the next round.
        if (a.kind == mdast::JsxAttribute::Kind::ExpressionAttribute) {
          out += "{\"type\":\"mdxJsxExpressionAttribute\",\"value\":";
          json::append_quoted(out, a.value);
          out.push_back('}');
          continue;
        }
        out += "{\"type\":\"mdxJsxAttribute\",\"name\":";
        json::append_quoted(out, a.name);
        out += ",\"value\":";
        // The three value kinds stay distinguishable in the output: no value gives null, a string
        // gives a quoted string, and an expression gives a nested object holding its text.
        if (a.value_kind == mdast::JsxAttribute::ValueKind::None) {
          out += "null";
        } else if (a.value_kind == mdast::JsxAttribute::ValueKind::String) {
          json::append_quoted(out, a.value);
        } else {
          out += "{\"type\":\"mdxJsxAttributeValueExpression\",\"value\":";
          json::append_quoted(out, a.value);
          out.push_back('}');
        }
        out.push_back('}');
      }
      out.push_back(']');
      break;
    default: break;
  }
  // A node whose span tests false has no "position" member at all, rather than a null one.
  if (n->span) {
    key(out, "position");
    out.push_back('[');
    out += std::to_string(n->span.start);
    out.push_back(',');
    out += std::to_string(n->span.end);
    out.push_back(']');
  }
  // This has to come last, since the walk appends the children straight after this function
  // returns.
  if (has_children_field(n->type)) {
    key(out, "children");
    out.push_back('[');
  }
}

}  // namespace

// Appends to `out` without clearing it, and `root` must not be null. A paragraph holding one text
// node opens the paragraph and pushes its frame, writes and closes the text, then finds no further
// child and writes "]}".
void write_mdast_json(const Node* root, std::string& out) {
  // Iterative, so that deeply nested trees cannot exhaust the stack.
  struct Frame {
    const Node* node;
    // The next child to write; null once the node's children are done or if it had none.
    const Node* next_child;
  };
  std::vector<Frame> stack;
  open_node(root, out);
  if (!has_children_field(root->type)) {
    out.push_back('}');
    return;
  }
  stack.push_back({root, root->first_child});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next_child == nullptr) {
      out += "]}";
      stack.pop_back();
      continue;
    }
    const Node* child = frame.next_child;
    // Advanced before the push below, because push_back may reallocate the vector and leave
    // `frame` dangling.
    frame.next_child = child->next;
    // The first child is recognized by comparing pointers, so a frame needs no separate flag for
    // the comma.
    if (child != frame.node->first_child) out.push_back(',');
    open_node(child, out);
    // A container is closed later, when its own frame runs out of children; a leaf is closed at
    // once.
    if (has_children_field(child->type)) {
      stack.push_back({child, child->first_child});
    } else {
      out.push_back('}');
    }
  }
}

}  // namespace tavelle::markdown
