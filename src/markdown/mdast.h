#pragma once

// The Markdown syntax tree (mdast): the published mdast node kinds with the
// GFM, frontmatter and MDX extensions. Nodes live in the arena of their
// `Document`; text fields are views into the page source or into that arena,
// so a tree is only valid while its document and the source are alive.

#include <array>
#include <cassert>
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
//  2. the fields it uses: a plain field of `Node` or a field of a record
//     (`CodeFields`, `LinkFields`, …) with its accessors, reusing one with
//     the same meaning and naming the kind in its comment; its record in
//     `field_group`;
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
using tavelle::Span;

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
  Span span;               // where the attribute stands in the page
};

// The fields only some kinds have. A node of such a kind carries one of
// these records, made with it in the arena (`Document::make`), so the node
// every kind shares stays small: most nodes of a page are texts, paragraphs
// and list items, and the parser writes and walks every one of them.
struct CodeFields {
  std::optional<std::string_view> lang;
  std::optional<std::string_view> meta;
};
// link, image, definition, linkReference, imageReference,
// footnoteDefinition, footnoteReference
struct LinkFields {
  std::string_view url;                  // link, image, definition
  std::optional<std::string_view> title;  // link, image, definition
  std::string_view alt;                  // image, imageReference
  // the references, definitions and footnotes: `identifier` is the
  // normalised label, `label` the source text of the label
  std::string_view identifier;
  std::string_view label;
};
struct JsxFields {
  std::optional<std::string_view> name;  // absent: a fragment
  std::span<JsxAttribute> attributes;
};
struct ListFields {
  std::optional<std::uint32_t> start;
};
struct TableFields {
  std::span<Align> align;  // one entry per column
};
// mdxjsEsm, mdxFlowExpression, mdxTextExpression
struct EmbeddedFields {
  OffsetMap offset_map;
};

enum class FieldGroup : std::uint8_t { None, Code, Link, Jsx, List, Table, Embedded };

namespace detail {
constexpr FieldGroup field_group_of(NodeType type) {
  switch (type) {
    case NodeType::Code: return FieldGroup::Code;
    case NodeType::Link:
    case NodeType::Image:
    case NodeType::Definition:
    case NodeType::LinkReference:
    case NodeType::ImageReference:
    case NodeType::FootnoteDefinition:
    case NodeType::FootnoteReference: return FieldGroup::Link;
    case NodeType::MdxJsxFlowElement:
    case NodeType::MdxJsxTextElement: return FieldGroup::Jsx;
    case NodeType::List: return FieldGroup::List;
    case NodeType::Table: return FieldGroup::Table;
    case NodeType::MdxjsEsm:
    case NodeType::MdxFlowExpression:
    case NodeType::MdxTextExpression: return FieldGroup::Embedded;
    default: return FieldGroup::None;
  }
}
// A table rather than the switch: the accessors ask on every read. (One
// entry for every value of the type's byte, so that a kind added at the
// end needs nothing here.)
constexpr std::array<FieldGroup, 256> kFieldGroups = [] {
  std::array<FieldGroup, 256> groups{};
  for (std::size_t i = 0; i < groups.size(); ++i) groups[i] = field_group_of(static_cast<NodeType>(i));
  return groups;
}();
}  // namespace detail

constexpr FieldGroup field_group(NodeType type) { return detail::kFieldGroups[static_cast<std::size_t>(type)]; }

struct Node {
  // Only `Document::make` makes nodes. `type` may change later only to a
  // kind of the same field group (a paragraph becomes a heading).
  //
  // (Provided, so that making one sets its members one by one: a node made
  // with the implicit constructor is cleared whole first, which g++ does
  // with a string instruction slow to start.)
  Node() {}

  NodeType type = NodeType::Root;

  // heading: 1-6
  std::uint8_t depth = 0;
  // list
  bool ordered = false;
  // list, listItem
  bool spread = false;
  // listItem
  Checked checked = Checked::Absent;
  // linkReference, imageReference
  ReferenceType reference_type = ReferenceType::Shortcut;

  Node* parent = nullptr;
  Node* first_child = nullptr;
  Node* last_child = nullptr;
  Node* previous = nullptr;
  Node* next = nullptr;

  // text, inlineCode, code, html, yaml, toml and the MDX expression/ESM kinds
  std::string_view value;

  // Where the node stands in the page; none for nodes the page does not
  // hold as written (links made of autolink literals). Lines and columns
  // come from the page's `LocationIndex` where something needs them.
  Span span;

  bool has_children() const { return first_child != nullptr; }
  std::size_t child_count() const;

  // The fields of the kinds that have them (see the records above). Read on
  // a node of another kind they give the empty value; set only on a node of
  // a kind that has them.
  std::optional<std::string_view> lang() const { return is(FieldGroup::Code) ? fields_.code->lang : std::nullopt; }
  std::optional<std::string_view> meta() const { return is(FieldGroup::Code) ? fields_.code->meta : std::nullopt; }
  std::string_view url() const { return is(FieldGroup::Link) ? fields_.link->url : std::string_view{}; }
  std::optional<std::string_view> title() const {
    return is(FieldGroup::Link) ? fields_.link->title : std::nullopt;
  }
  std::string_view alt() const { return is(FieldGroup::Link) ? fields_.link->alt : std::string_view{}; }
  std::string_view identifier() const {
    return is(FieldGroup::Link) ? fields_.link->identifier : std::string_view{};
  }
  std::string_view label() const { return is(FieldGroup::Link) ? fields_.link->label : std::string_view{}; }
  std::optional<std::string_view> name() const { return is(FieldGroup::Jsx) ? fields_.jsx->name : std::nullopt; }
  std::span<JsxAttribute> attributes() const {
    return is(FieldGroup::Jsx) ? fields_.jsx->attributes : std::span<JsxAttribute>{};
  }
  std::optional<std::uint32_t> start() const { return is(FieldGroup::List) ? fields_.list->start : std::nullopt; }
  std::span<Align> align() const { return is(FieldGroup::Table) ? fields_.table->align : std::span<Align>{}; }
  OffsetMap offset_map() const { return is(FieldGroup::Embedded) ? fields_.embedded->offset_map : OffsetMap{}; }

  void set_lang(std::optional<std::string_view> lang) { code().lang = lang; }
  void set_meta(std::optional<std::string_view> meta) { code().meta = meta; }
  void set_url(std::string_view url) { link().url = url; }
  void set_title(std::optional<std::string_view> title) { link().title = title; }
  void set_alt(std::string_view alt) { link().alt = alt; }
  void set_identifier(std::string_view identifier) { link().identifier = identifier; }
  void set_label(std::string_view label) { link().label = label; }
  void set_name(std::optional<std::string_view> name) { jsx().name = name; }
  void set_attributes(std::span<JsxAttribute> attributes) { jsx().attributes = attributes; }
  void set_start(std::optional<std::uint32_t> start) {
    assert(is(FieldGroup::List));
    fields_.list->start = start;
  }
  void set_align(std::span<Align> align) {
    assert(is(FieldGroup::Table));
    fields_.table->align = align;
  }
  void set_offset_map(OffsetMap offset_map) {
    assert(is(FieldGroup::Embedded));
    fields_.embedded->offset_map = offset_map;
  }

 private:
  friend struct Document;
  bool is(FieldGroup group) const { return field_group(type) == group; }
  CodeFields& code() {
    assert(is(FieldGroup::Code));
    return *fields_.code;
  }
  LinkFields& link() {
    assert(is(FieldGroup::Link));
    return *fields_.link;
  }
  JsxFields& jsx() {
    assert(is(FieldGroup::Jsx));
    return *fields_.jsx;
  }

  union Fields {
    CodeFields* code;
    LinkFields* link;
    JsxFields* jsx;
    ListFields* list;
    TableFields* table;
    EmbeddedFields* embedded;
  } fields_{nullptr};
};
// The parser makes, sets and walks every node of a page.
static_assert(sizeof(Node) <= 80);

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
    // most nodes are texts, paragraphs and list items, which have none
    if (field_group(type) != FieldGroup::None) make_fields(node);
    return node;
  }

 private:
  void make_fields(Node* node);
};

}  // namespace tavelle::mdast
