#pragma once

// Shared pieces of the mdast-to-hast conversion: the state of one call, the
// result of converting one node, and the rules that live in their own files
// (lists and tables, footnotes). Every rule receives the node's children
// already converted, in order.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hast/hast.h"
#include "markdown/mdast.h"

namespace tavelle::to_hast {

struct DefinitionEntry {
  std::string identifier;
  std::string url;
  std::optional<std::string> title;
};

struct FootnoteDefinition {
  std::string identifier;
  std::vector<hast::Node> children;
};

struct FootnoteCall {
  std::string identifier;
  std::size_t count = 0;
};

// The lists keep document order; the indexes map an identifier to its
// first entry, so that lookups stay constant-time on pages with thousands
// of references.
struct ConversionState {
  std::vector<DefinitionEntry> definitions;
  std::vector<FootnoteDefinition> footnoteDefinitions;
  std::vector<FootnoteCall> footnoteCalls;

  std::unordered_map<std::string, std::size_t> definition_index;
  std::unordered_map<std::string, std::size_t> footnote_definition_index;
  std::unordered_map<std::string, std::size_t> footnote_call_index;
  // list_is_loose of each list whose items were converted.
  std::unordered_map<const mdast::Node*, bool> loose_lists;
  // Empty cells added so far to pad short table rows. A wide header over
  // many short rows would otherwise make the output grow with the product of
  // the two; past the budget, rows keep only the cells they were written with.
  std::size_t padded_cells = 0;
};

inline constexpr std::size_t kPaddedCellBudget = 100000;

// What one mdast node becomes: exactly one node, a list of nodes that take
// its place (possibly empty), or nothing at all.
struct ConversionResult {
  enum class Kind { Node, Fragment, Nothing };
  Kind kind = Kind::Nothing;
  hast::Node single;              // Node
  std::vector<hast::Node> nodes;  // Fragment

  static ConversionResult node(hast::Node node);
  static ConversionResult fragment(std::vector<hast::Node> nodes);
  static ConversionResult nothing();
};

std::optional<hast::Position> position_of(const mdast::Node* node);

inline std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

// Lists and tables.
bool list_is_loose(const mdast::Node* list);
ConversionResult convert_list(const mdast::Node* list, std::vector<hast::Node> children);
ConversionResult convert_list_item(ConversionState& state, const mdast::Node* item, const mdast::Node* parent,
                                   std::vector<hast::Node> children);
ConversionResult convert_table(const mdast::Node* table, std::vector<hast::Node> rows);
ConversionResult convert_row(ConversionState& state, const mdast::Node* row, const mdast::Node* parent,
                             std::vector<hast::Node> cells);
ConversionResult convert_cell(const mdast::Node* cell, std::vector<hast::Node> children);
// How many children of a table row are converted: the table's column count
// inside a table, otherwise all of them. Cells beyond the column count are
// dropped unconverted.
std::size_t row_cells_to_convert(const mdast::Node* row, const mdast::Node* parent);

// Footnotes.
ConversionResult convert_footnote_definition(ConversionState& state, const mdast::Node* definition,
                                             std::vector<hast::Node> children);
ConversionResult convert_footnote_reference(ConversionState& state, const mdast::Node* reference);
hast::Node footnote_section(ConversionState& state);

}  // namespace tavelle::to_hast
