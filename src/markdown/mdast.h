#pragma once

// The Markdown syntax tree (mdast): the published mdast node kinds with the
// GFM, frontmatter and MDX extensions. Nodes live in the arena of their
// `Document`; text fields are views into the page source or into that arena,
// so a tree is only valid while its document and the source are alive.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "memory/arena.h"
#include "utils/location_index.h"

namespace tavelle::mdast {

// Adding a node kind:
//  1. an entry here, and its mdast name in `type_name` (mdast.cc);
//  2. the fields it uses on `Node` (reuse one with the same meaning, and
//     name the kind in the field's comment);
//  3. where the parser makes it: a `BlockKind` and its prefix and start
//     functions for a block (block_parser.h, block.cc), or a `try_*` of the
//     inline scan (inline.cc), with its construct switch in `Constructs`;
//  4. the fixture form of the tree dump (`write_mdast_json`): its fields,
//     and whether it has children;
//  5. its conversion to the HTML tree (`convert_node` and
//     `children_to_convert` in mdast_util_to_hast.cc), and every pass that
//     must read it (table of contents, frontmatter, code languages);
//  6. `type_name` and `convert_node` switch over every kind without a
//     `default:`, so the build warns until they handle it; the switches
//     that do have one (`children_to_convert`, the dump's list of kinds
//     with children, the toc walk) need a look by hand;
//  7. a parser test and, where the reference has the kind, a fixture case.
enum class NodeType : std::uint8_t {
  Root,
  Blockquote,
  Break,
  Code,
  Definition,
  Delete,
  Emphasis,
  FootnoteDefinition,
  FootnoteReference,
  Heading,
  Html,
  Image,
  ImageReference,
  InlineCode,
  Link,
  LinkReference,
  List,
  ListItem,
  Paragraph,
  Strong,
  Table,
  TableCell,
  TableRow,
  Text,
  ThematicBreak,
  Toml,
  Yaml,
  MdxjsEsm,
  MdxFlowExpression,
  MdxTextExpression,
  MdxJsxFlowElement,
  MdxJsxTextElement,
};

// The mdast `type` string of a node kind ("root", "mdxJsxFlowElement", …).
std::string_view type_name(NodeType type);

// Places in the page, the types every stage shares.
using tavelle::OffsetPair;
using tavelle::Point;
using tavelle::Position;

// The offset map of an embedded `value`, in the document's arena.
using OffsetMap = std::span<const OffsetPair>;

enum class ReferenceType : std::uint8_t { Shortcut, Collapsed, Full };
enum class Align : std::uint8_t { None, Left, Right, Center };
enum class Checked : std::uint8_t { Absent, False, True };

// One attribute of an MDX JSX element.
struct JsxAttribute {
  enum class Kind : std::uint8_t {
    Attribute,            // mdxJsxAttribute: name, optional value
    ExpressionAttribute,  // mdxJsxExpressionAttribute: `{…}`, such as a spread
  };
  enum class ValueKind : std::uint8_t {
    None,        // boolean attribute written without `=`
    String,      // literal string, character references decoded
    Expression,  // mdxJsxAttributeValueExpression: `name={…}`
  };
  Kind kind = Kind::Attribute;
  ValueKind value_kind = ValueKind::None;
  std::string_view name;   // Attribute only
  std::string_view value;  // string value, or the text between the braces
  OffsetMap offset_map;    // ExpressionAttribute and Expression values
  std::optional<Position> position;
};

struct Node {
  NodeType type = NodeType::Root;

  // heading: 1-6
  std::uint8_t depth = 0;
  // list
  bool ordered = false;
  std::optional<std::uint32_t> start;
  // list, listItem
  bool spread = false;
  // listItem
  Checked checked = Checked::Absent;
  // linkReference, imageReference
  ReferenceType reference_type = ReferenceType::Shortcut;

  // text, inlineCode, code, html, yaml, toml and the MDX expression/ESM kinds
  std::string_view value;
  // code
  std::optional<std::string_view> lang;
  std::optional<std::string_view> meta;
  // link, image, definition
  std::string_view url;
  std::optional<std::string_view> title;
  // image, imageReference
  std::string_view alt;
  // linkReference, imageReference, definition, footnoteDefinition,
  // footnoteReference: `identifier` is the normalised label, `label` the
  // source text of the label.
  std::string_view identifier;
  std::string_view label;
  // mdxJsxFlowElement, mdxJsxTextElement: absent name is a fragment.
  std::optional<std::string_view> name;
  std::span<JsxAttribute> attributes;
  // table: one entry per column
  std::span<Align> align;
  // mdxjsEsm, mdxFlowExpression, mdxTextExpression
  OffsetMap offset_map;

  std::optional<Position> position;

  Node* parent = nullptr;
  Node* first_child = nullptr;
  Node* last_child = nullptr;
  Node* previous = nullptr;
  Node* next = nullptr;

  bool has_children() const { return first_child != nullptr; }
  std::size_t child_count() const;
};

// Tree edits.
void append_child(Node* parent, Node* child);
void insert_before(Node* sibling, Node* child);
// Detaches `child` from its parent; its own children stay with it.
void remove_child(Node* child);

// Iteration over the direct children of a node: `for (Node* c : children(n))`.
// The next sibling is read before the body runs, so the body may remove `c`.
class ChildRange {
 public:
  class iterator {
   public:
    explicit iterator(Node* node) : node_(node), next_(node ? node->next : nullptr) {}
    Node* operator*() const { return node_; }
    iterator& operator++() {
      node_ = next_;
      next_ = node_ ? node_->next : nullptr;
      return *this;
    }
    bool operator!=(const iterator& other) const { return node_ != other.node_; }

   private:
    Node* node_;
    Node* next_;
  };
  explicit ChildRange(const Node* parent) : first_(parent->first_child) {}
  iterator begin() const { return iterator(first_); }
  iterator end() const { return iterator(nullptr); }

 private:
  Node* first_;
};
inline ChildRange children(const Node* parent) { return ChildRange(parent); }

// A parsed page: the arena that owns every node and every text that is not a
// view of the source, and the root node.
struct Document {
  memory::Arena arena;
  Node* root = nullptr;

  Node* make(NodeType type) {
    Node* node = arena.make<Node>();
    node->type = type;
    return node;
  }
};

}  // namespace tavelle::mdast
