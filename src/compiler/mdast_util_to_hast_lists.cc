// Lists (tight and loose, task items) and tables (head, body, padding and
// alignment of cells).

#include <utility>

#include "compiler/mdast_util_to_hast.h"
#include "compiler/mdast_util_to_hast_rules.h"
#include "utils/internal_error.h"

namespace tavelle::to_hast {

using hast::PropertyValue;

bool list_is_loose(const mdast::Node* list) {
  if (list->spread) return true;
  for (const mdast::Node* child : mdast::children(list))
    if (child->type == mdast::NodeType::ListItem && child->spread) return true;
  return false;
}

ConversionResult convert_list(const mdast::Node* list, std::vector<hast::Node> children) {
  hast::Node element = hast::make_element(list->ordered ? "ol" : "ul", {}, {}, position_of(list));
  if (list->ordered && list->start && *list->start != 1)
    element.add_property("start", PropertyValue::of_string(std::to_string(*list->start)));
  for (const mdast::Node* child : mdast::children(list)) {
    if (child->type == mdast::NodeType::ListItem && child->checked != mdast::Checked::Absent) {
      element.add_property("className", PropertyValue::of_space_separated({"contains-task-list"}));
      break;
    }
  }
  element.children = wrap_children(std::move(children), true);
  return ConversionResult::node(std::move(element));
}

ConversionResult convert_list_item(ConversionState& state, const mdast::Node* item, const mdast::Node* parent,
                                   std::vector<hast::Node> children) {
  bool loose = item->spread;
  if (parent != nullptr && parent->type == mdast::NodeType::List) {
    auto [entry, added] = state.loose_lists.try_emplace(parent, false);
    if (added) entry->second = list_is_loose(parent);
    loose = entry->second;
  }
  hast::Node li = hast::make_element("li", {}, {}, position_of(item));

  if (item->checked != mdast::Checked::Absent) {
    li.add_property("className", PropertyValue::of_space_separated({"task-list-item"}));
    hast::Node checkbox = hast::make_element("input");
    checkbox.add_property("type", PropertyValue::of_string("checkbox"));
    checkbox.add_property("checked", PropertyValue::of_boolean(item->checked == mdast::Checked::True));
    checkbox.add_property("disabled", PropertyValue::of_boolean(true));
    if (!children.empty() && hast::is_element(children.front(), "p")) {
      std::vector<hast::Node>& content = children.front().children;
      if (!content.empty()) content.insert(content.begin(), hast::make_text(" "));
      content.insert(content.begin(), std::move(checkbox));
    } else {
      std::vector<hast::Node> only;
      only.push_back(std::move(checkbox));
      children.insert(children.begin(), hast::make_element("p", {}, std::move(only)));
    }
  }

  // In a tight item, paragraphs give up their element and keep only their
  // content; separators go around everything else.
  std::vector<hast::Node>& out = li.children;
  for (std::size_t i = 0; i < children.size(); ++i) {
    hast::Node& child = children[i];
    const bool unwrap = !loose && hast::is_element(child, "p");
    if (!(i == 0 && unwrap)) out.push_back(hast::make_separator());
    if (unwrap) {
      for (hast::Node& n : child.children) out.push_back(std::move(n));
    } else {
      out.push_back(std::move(child));
    }
  }
  if (!children.empty() && !(!loose && hast::is_element(children.back(), "p"))) out.push_back(hast::make_separator());
  return ConversionResult::node(std::move(li));
}

ConversionResult convert_table(const mdast::Node* table, std::vector<hast::Node> rows) {
  for (const mdast::Node* child : mdast::children(table))
    if (child->type != mdast::NodeType::TableRow) unreachable("expected table row as child of table");
  if (rows.empty()) unreachable("expected table to have a head row");

  std::vector<hast::Node> head_rows;
  head_rows.push_back(std::move(rows.front()));
  const auto head_position = head_rows.front().position;
  std::vector<hast::Node> sections;
  sections.push_back(hast::make_element("thead", {}, wrap_children(std::move(head_rows), true), head_position));

  if (rows.size() > 1) {
    std::optional<hast::Position> body_position;
    const auto& first = rows[1].position;
    const auto& last = rows.back().position;
    if (first && last) body_position = hast::Position{first->start, last->end};
    std::vector<hast::Node> body_rows(std::make_move_iterator(rows.begin() + 1), std::make_move_iterator(rows.end()));
    sections.push_back(hast::make_element("tbody", {}, wrap_children(std::move(body_rows), true), body_position));
  }
  return ConversionResult::node(hast::make_element("table", {}, wrap_children(std::move(sections), true),
                                                   position_of(table)));
}

std::size_t row_cells_to_convert(const mdast::Node* row, const mdast::Node* parent) {
  if (parent != nullptr && parent->type == mdast::NodeType::Table) return parent->align.size();
  return row->child_count();
}

// The cells arrive converted as plain `td` elements; here they learn
// whether they belong to the head row and which alignment their column has.
ConversionResult convert_row(ConversionState& state, const mdast::Node* row, const mdast::Node* parent,
                             std::vector<hast::Node> cells) {
  const bool in_table = parent != nullptr && parent->type == mdast::NodeType::Table;
  const bool head = in_table && parent->first_child == row;
  std::size_t columns = row_cells_to_convert(row, parent);
  if (columns > cells.size()) {
    const std::size_t padding = columns - cells.size();
    if (state.padded_cells + padding > kPaddedCellBudget) {
      columns = cells.size();
    } else {
      state.padded_cells += padding;
    }
  }

  std::size_t index = 0;
  for (const mdast::Node* child = row->first_child; child != nullptr && index < columns; child = child->next, ++index)
    if (child->type != mdast::NodeType::TableCell) unreachable("expected tale cell in table row");

  std::vector<hast::Node> out;
  out.reserve(columns);
  for (std::size_t i = 0; i < columns; ++i) {
    hast::Node cell = i < cells.size() ? std::move(cells[i]) : hast::make_element("td");
    cell.tag_name = head ? "th" : "td";
    if (in_table) {
      const char* align = nullptr;
      switch (parent->align[i]) {
        case mdast::Align::Left: align = "left"; break;
        case mdast::Align::Right: align = "right"; break;
        case mdast::Align::Center: align = "center"; break;
        case mdast::Align::None: break;
      }
      if (align != nullptr) cell.add_property("align", PropertyValue::of_string(align));
    }
    out.push_back(std::move(cell));
  }
  return ConversionResult::node(hast::make_element("tr", {}, wrap_children(std::move(out), true), position_of(row)));
}

ConversionResult convert_cell(const mdast::Node* cell, std::vector<hast::Node> children) {
  return ConversionResult::node(hast::make_element("td", {}, std::move(children), position_of(cell)));
}

}  // namespace tavelle::to_hast
