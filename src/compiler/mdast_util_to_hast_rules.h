#pragma once

// Shared pieces of the mdast-to-hast conversion: the state of one call, the
// result of converting one node, and the rules that live in their own files
// (lists and tables, footnotes). Every rule receives the node's children
// already converted, in order.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hast/hast.h"
#include "markdown/mdast.h"

namespace tavelle::to_hast {

// The converted children of one node, in order.
using Children = std::span<hast::Node* const>;

// The mdast texts here are views into the mdast, which outlives the
// conversion.
struct DefinitionEntry {
  std::string_view url;
  std::optional<std::string_view> title;
};

struct FootnoteDefinition {
  std::string_view identifier;
  Children children;  // in the tree's arena
};

struct FootnoteCall {
  std::string_view identifier;
  std::size_t count = 0;
};

// The lists keep document order; the indexes map an identifier to its
// first entry, so that lookups stay constant-time on pages with thousands
// of references.
struct ConversionState {
  ConversionState(memory::Arena& tree_arena, std::string_view page_text) : arena(tree_arena), page(page_text) {}

  // The tree's arena and the page the mdast was parsed from.
  memory::Arena& arena;
  std::string_view page;

  // The tree being converted. Its definitions are collected when the
  // first reference needs them: most pages have none, and the walk that
  // finds them visits every node.
  const mdast::Node* tree = nullptr;
  bool definitions_collected = false;
  std::vector<DefinitionEntry> definitions;
  std::vector<FootnoteDefinition> footnoteDefinitions;
  std::vector<FootnoteCall> footnoteCalls;

  // Each definition's identifier and place in `definitions`, sorted by
  // identifier and then by place, so that the first of a name is found.
  std::vector<std::pair<std::string_view, std::size_t>> definition_index;
  std::unordered_map<std::string_view, std::size_t> footnote_definition_index;
  std::unordered_map<std::string_view, std::size_t> footnote_call_index;
  // list_is_loose of each list being converted, innermost last: the items
  // of a list are converted while it is the last.
  std::vector<bool> open_lists;
  // Empty cells added so far to pad short table rows. A wide header over
  // many short rows would otherwise make the output grow with the product of
  // the two; past the budget, rows keep only the cells they were written with.
  std::size_t padded_cells = 0;

  // A text of the mdast as the tree keeps it: the same view when it lies in
  // the page, otherwise a copy in the tree's arena.
  std::string_view keep(std::string_view text) const;
  // A made text, copied into the tree's arena.
  std::string_view copy(std::string_view text) const { return arena.copy(text); }
  // A URL of the mdast, percent-encoded where it needs to be.
  std::string_view url(std::string_view url) const;
  // The separator between blocks: one line-feed text for the whole tree,
  // which is never edited.
  hast::Node* separator() {
    if (separator_ == nullptr) separator_ = hast::make_separator(arena);
    return separator_;
  }
  // `wrap_children` with this tree's separator.
  hast::List<hast::Node*> wrap(Children nodes, bool loose);

 private:
  hast::Node* separator_ = nullptr;
};

inline constexpr std::size_t kPaddedCellBudget = 100000;

// What one mdast node becomes: exactly one node, a list of nodes that take
// its place (possibly empty), or nothing at all.
struct ConversionResult {
  enum class Kind { Node, Fragment, Nothing };
  Kind kind = Kind::Nothing;
  hast::Node* single = nullptr;  // Node
  Children nodes;                // Fragment, in the tree's arena

  static ConversionResult node(hast::Node* node) { return {Kind::Node, node, {}}; }
  static ConversionResult fragment(Children nodes) { return {Kind::Fragment, nullptr, nodes}; }
  static ConversionResult nothing() { return {}; }
};

// The page span of a Markdown node, for the HTML nodes made from it.
inline hast::Span span_of(const mdast::Node* node) {
  return node != nullptr ? node->span : hast::Span{};
}

inline std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

// Lists and tables.
bool list_is_loose(const mdast::Node* list);
ConversionResult convert_list(ConversionState& state, const mdast::Node* list, Children children);
ConversionResult convert_list_item(ConversionState& state, const mdast::Node* item, const mdast::Node* parent,
                                   Children children);
ConversionResult convert_table(ConversionState& state, const mdast::Node* table, Children rows);
ConversionResult convert_row(ConversionState& state, const mdast::Node* row, const mdast::Node* parent,
                             Children cells);
ConversionResult convert_cell(ConversionState& state, const mdast::Node* cell, Children children);
// How many children of a table row are converted: the table's column count
// inside a table, otherwise all of them. Cells beyond the column count are
// dropped unconverted.
std::size_t row_cells_to_convert(const mdast::Node* row, const mdast::Node* parent);

// Footnotes.
ConversionResult convert_footnote_definition(ConversionState& state, const mdast::Node* definition,
                                             Children children);
ConversionResult convert_footnote_reference(ConversionState& state, const mdast::Node* reference);
hast::Node* footnote_section(ConversionState& state);

}  // namespace tavelle::to_hast
