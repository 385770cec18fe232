#pragma once

// The HTML syntax tree (hast): the program's central intermediate form. It is
// built from the mdast, rewritten in place by the HTML-tree passes, serialized
// into the `html` result and turned into the JSX script tree.
//
// Nodes live in the arena of their `Tree` and are never destroyed one by one:
// the whole tree goes with its arena. Texts are views into the page or into
// that arena, so a tree is only valid while both are alive. Children are
// arena lists of node pointers; there are no parent links, and a node appears
// in one place of the tree only (passes edit nodes in place, so a node
// reachable twice would be edited twice), with one exception: the line-feed
// separators between blocks may all be one node, which no pass edits.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "memory/arena.h"
#include "memory/arena_list.h"
#include "utils/location_index.h"

namespace tavelle::hast {

// Places in the page, the types every stage shares.
using tavelle::OffsetPair;
using tavelle::Point;
using tavelle::Position;
using tavelle::Span;

// The offset map of an embedded value, in the tree's arena.
using OffsetMap = std::span<const OffsetPair>;

template <typename T>
using List = memory::ArenaList<T>;

// A text of the tree (a tag name, a value, a property's name or string): a
// view, read as a `std::string_view`, in 12 bytes (its length fits 32 bits,
// as the page's offsets do) so that it packs beside a node's kind and span
// and a property's kind.
class Text {
 public:
  constexpr Text() = default;
  constexpr Text(std::string_view text) : size_(fit(text.size())), data_(text.data()) {}
  constexpr Text(const char* text) : Text(std::string_view(text)) {}

  constexpr operator std::string_view() const { return {data_, size_}; }
  constexpr std::string_view view() const { return {data_, size_}; }

  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const char* data() const { return data_; }
  constexpr const char* begin() const { return data_; }
  constexpr const char* end() const { return data_ + size_; }
  constexpr char operator[](std::size_t i) const { return data_[i]; }
  constexpr char front() const { return data_[0]; }
  constexpr char back() const { return data_[size_ - 1]; }
  constexpr std::string_view substr(std::size_t at, std::size_t count = std::string_view::npos) const {
    return view().substr(at, count);
  }
  constexpr bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
  constexpr bool starts_with(char c) const { return view().starts_with(c); }
  constexpr bool ends_with(std::string_view suffix) const { return view().ends_with(suffix); }
  constexpr bool ends_with(char c) const { return view().ends_with(c); }
  constexpr std::size_t find(std::string_view what, std::size_t at = 0) const { return view().find(what, at); }
  constexpr std::size_t find(char c, std::size_t at = 0) const { return view().find(c, at); }

  friend constexpr bool operator==(Text a, std::string_view b) { return a.view() == b; }

 private:
  static constexpr std::uint32_t fit(std::size_t size) {
    if (size > UINT32_MAX) throw std::length_error("a text of more than 4 GB");
    return static_cast<std::uint32_t>(size);
  }

  std::uint32_t size_ = 0;
  const char* data_ = nullptr;
} __attribute__((packed, aligned(4)));

// The items of a comma- or space-separated property value, read as a span,
// packed like a `Text`.
class Items {
 public:
  constexpr Items() = default;
  constexpr Items(std::span<const std::string_view> items) : size_(fit(items.size())), data_(items.data()) {}
  template <std::size_t N>
  constexpr Items(const std::string_view (&items)[N]) : Items(std::span<const std::string_view>(items)) {}

  constexpr operator std::span<const std::string_view>() const { return {data_, size_}; }

  constexpr std::size_t size() const { return size_; }
  constexpr std::size_t size_bytes() const { return std::size_t{size_} * sizeof(std::string_view); }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const std::string_view* data() const { return data_; }
  constexpr const std::string_view* begin() const { return data_; }
  constexpr const std::string_view* end() const { return data_ + size_; }
  constexpr const std::string_view& operator[](std::size_t i) const { return data_[i]; }
  constexpr const std::string_view& front() const { return data_[0]; }

 private:
  static constexpr std::uint32_t fit(std::size_t size) {
    if (size > UINT32_MAX) throw std::length_error("a list of more than 4 G items");
    return static_cast<std::uint32_t>(size);
  }

  std::uint32_t size_ = 0;
  const std::string_view* data_ = nullptr;
} __attribute__((packed, aligned(4)));

struct PropertyValue {
  enum class Kind : std::uint8_t { Boolean, String, CommaSeparated, SpaceSeparated };
  Kind kind = Kind::String;
  bool boolean = false;
  // A value is a string or a list, never both: read the one its kind has.
  union {
    Text string;  // String
    Items list;   // CommaSeparated, SpaceSeparated
  };

  constexpr PropertyValue() : string() {}

  static PropertyValue of_boolean(bool value);
  static PropertyValue of_string(std::string_view value);
  // The list is copied into `arena`; its strings are kept as views.
  static PropertyValue of_comma_separated(memory::Arena& arena, std::span<const std::string_view> items);
  static PropertyValue of_comma_separated(memory::Arena& arena, std::initializer_list<std::string_view> items) {
    return of_comma_separated(arena, std::span<const std::string_view>(items.begin(), items.size()));
  }
  static PropertyValue of_space_separated(memory::Arena& arena, std::span<const std::string_view> items);
  static PropertyValue of_space_separated(memory::Arena& arena, std::initializer_list<std::string_view> items) {
    return of_space_separated(arena, std::span<const std::string_view>(items.begin(), items.size()));
  }

  // The value as one string: the string itself, or the items joined with
  // ", " or " ". Booleans have no single-string form here.
  std::string joined() const;
  // The same, as a view: the string or a single item itself, otherwise the
  // joined items copied into `arena`.
  std::string_view joined(memory::Arena& arena) const;
};

struct Property {
  Text name;
  PropertyValue value;
};

struct JsxAttribute {
  enum class Kind : std::uint8_t { Attribute, ExpressionAttribute };
  enum class ValueKind : std::uint8_t { None, String, Expression };
  Kind kind = Kind::Attribute;
  ValueKind value_kind = ValueKind::None;
  std::string_view name;   // Attribute only
  std::string_view value;  // literal string, or the source text between the braces
  OffsetMap offset_map;
  Span span;  // where the attribute stands in the page
};

enum class Kind : std::uint8_t {
  Root = 0,
  Element = 1,
  Doctype = 2,
  Comment = 3,
  Text = 4,
  MdxJsxElement = 5,
  MdxjsEsm = 6,
  MdxExpression = 7,
};

// What only the MDX kinds carry, kept beside the node so that the many
// elements and texts of a page do not pay for it.
struct MdxFields {
  std::optional<std::string_view> name;  // mdxJsxElement; absent is a fragment
  List<JsxAttribute> attributes;         // mdxJsxElement
  OffsetMap offset_map;                  // mdxjsEsm, mdxExpression
};

struct Node {
  Kind kind = Kind::Root;
  Span span;
  // No kind has both a tag name and a value, so the two share their place:
  // read the one the node's kind has.
  union {
    Text tag_name;  // element
    Text value;     // comment, text, mdxjsEsm, mdxExpression
  };
  List<Node*> children;  // root, element, mdxJsxElement
  // Only elements have properties and only the MDX kinds their fields: one
  // place serves both.
  union {
    List<Property> properties;  // element
    MdxFields* mdx;             // mdxJsxElement, mdxjsEsm, mdxExpression: always set
  };

  constexpr Node() : tag_name(), properties() {}

  // Whether the node is of a kind that has children (root, element,
  // mdxJsxElement), even when it has none.
  bool has_children_list() const {
    return kind == Kind::Root || kind == Kind::Element || kind == Kind::MdxJsxElement;
  }

  // First property named `name` of an element, or null.
  PropertyValue* property(std::string_view name);
  const PropertyValue* property(std::string_view name) const;
  // Appends a property at the end of the list. Most elements that have
  // properties have one (a heading's id, a code block's language): the first
  // gets a list of its own size, not room for four.
  void add_property(memory::Arena& arena, std::string_view name, PropertyValue value) {
    if (properties.empty()) properties.reserve(arena, 1);
    properties.push_back(arena, Property{name, value});
  }
};

static_assert(std::is_trivially_destructible_v<Node>);
static_assert(sizeof(Property) <= 28, "elements carry properties by the thousand on a big page");
static_assert(sizeof(Node) <= 40, "a page makes one node per element and text: keep them small");

// A page's HTML tree: the arena that owns the nodes and the texts that are
// not views of the page, and the root. A root made elsewhere may be adopted;
// the passes put what they add into this tree's arena.
struct Tree {
  Tree() = default;
  explicit Tree(Node* adopted_root) : root(adopted_root) {}

  memory::Arena arena;
  Node* root = nullptr;
};

namespace detail {

inline Node* make(memory::Arena& arena, Kind kind, Span span) {
  Node* n = arena.make_blank<Node>();
  n->kind = kind;
  n->span = span;
  return n;
}

}  // namespace detail

// Node constructors. Every text is kept as a view, so it must live as long
// as the tree: a literal, the page, or a copy in the arena. The children are
// copied into a list of their own. The most made kinds are made inline.
inline Node* make_root(memory::Arena& arena, std::span<Node* const> children = {},
                       Span span = {}) {
  Node* n = detail::make(arena, Kind::Root, span);
  n->children = List<Node*>::copy_of(arena, children);
  return n;
}
inline Node* make_element(memory::Arena& arena, std::string_view tag_name, std::span<Node* const> children = {},
                          Span span = {}) {
  Node* n = detail::make(arena, Kind::Element, span);
  n->tag_name = tag_name;
  n->children = List<Node*>::copy_of(arena, children);
  return n;
}
inline Node* make_text(memory::Arena& arena, std::string_view value,
                       Span span = {}) {
  Node* n = detail::make(arena, Kind::Text, span);
  n->value = value;
  return n;
}
Node* make_comment(memory::Arena& arena, std::string_view value,
                   Span span = {});
Node* make_doctype(memory::Arena& arena, Span span = {});
Node* make_mdx_jsx_element(memory::Arena& arena, std::optional<std::string_view> name,
                           std::span<const JsxAttribute> attributes = {}, std::span<Node* const> children = {},
                           Span span = {});
Node* make_mdxjs_esm(memory::Arena& arena, std::string_view value, OffsetMap offset_map = {},
                     Span span = {});
Node* make_mdx_expression(memory::Arena& arena, std::string_view value, OffsetMap offset_map = {},
                          Span span = {});

// The text of a separator: a text node holding one line feed, no span.
Node* make_separator(memory::Arena& arena);
bool is_element(const Node& node, std::string_view tag_name);

// Calls `visit` on `tree` and on every node below it, in document order
// (pre-order), with an explicit stack so that depth costs no thread stack.
// The visitor may change the node it is handed, its children included: they
// are read after it returns. A visitor that returns bool skips the children
// of a node when it returns false.
template <typename NodeRef, typename Visit>
  requires std::is_same_v<std::remove_const_t<NodeRef>, Node>
void for_each(NodeRef& tree, Visit&& visit) {
  // Room for a deep path with its siblings, so most pages grow it never.
  std::vector<NodeRef*> pending;
  pending.reserve(64);
  pending.push_back(&tree);
  while (!pending.empty()) {
    NodeRef* node = pending.back();
    pending.pop_back();
    if constexpr (std::is_same_v<std::invoke_result_t<Visit&, NodeRef&>, bool>) {
      if (!visit(*node)) continue;
    } else {
      visit(*node);
    }
    if (node->has_children_list()) {
      const List<Node*>& children = node->children;
      for (std::size_t i = children.size(); i > 0; --i) pending.push_back(children[i - 1]);
    }
  }
}

}  // namespace tavelle::hast
