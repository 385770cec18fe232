// Lists (tight and loose, task items) and tables (head, body, padding and
// alignment of cells).

#include <utility>

#include "compiler/mdast_util_to_hast.h"
#include "compiler/mdast_util_to_hast_rules.h"
#include "utils/internal_error.h"

namespace tavelle::to_hast {

using hast::PropertyValue;

// Builds lists and tables from children that are already converted, reading from the mdast what
// those children no longer tell: looseness, task state and column alignment. One spread item makes
// its whole list loose, and convert_list_item takes that from the last entry of open_lists, which
// must therefore belong to the item's own list. Table cells first become plain `td` elements,
// convert_row then settles their tag and alignment, and convert_table sorts the finished rows into
// head and body. Rows draw their padding from one shared budget in the state.
bool list_is_loose(const mdast::Node* list) {
  if (list->spread) return true;
  for (const mdast::Node* child : mdast::children(list))
    if (child->type == mdast::NodeType::ListItem && child->spread) return true;
  return false;
}

ConversionResult convert_list(ConversionState& state, const mdast::Node* list, Children children) {
  memory::Arena& arena = state.arena;
  hast::Node* element = hast::make_element(arena, list->ordered ? "ol" : "ul", {}, span_of(list));
  // HTML numbers an `ol` from 1 by default, so a start of 1 is left out, while 0 or 7 is written.
  if (list->ordered && list->start() && *list->start() != 1)
    element->add_property(arena, "start", PropertyValue::of_string(state.copy(std::to_string(*list->start()))));
  for (const mdast::Node* child : mdast::children(list)) {
    // An unchecked box counts too; only Absent means that the item is no task. One task item marks
    // the list, and the break keeps the class from being added twice.
    if (child->type == mdast::NodeType::ListItem && child->checked != mdast::Checked::Absent) {
      element->add_property(arena, "className", PropertyValue::of_space_separated(arena, {"contains-task-list"}));
      break;
    }
  }
  // Tight lists also get line feeds around their items; tightness matters only inside an item.
  element->children = state.wrap(children, true);
  return ConversionResult::node(element);
}

namespace {

// The children of a task item: its checkbox goes first into the item's
// first paragraph, or into a paragraph of its own before the content.
hast::List<hast::Node*> with_checkbox(ConversionState& state, const mdast::Node* item, Children children) {
  memory::Arena& arena = state.arena;
  hast::Node* checkbox = hast::make_element(arena, "input");
  checkbox->properties.reserve(arena, 3);
  checkbox->add_property(arena, "type", PropertyValue::of_string("checkbox"));
  checkbox->add_property(arena, "checked", PropertyValue::of_boolean(item->checked == mdast::Checked::True));
  checkbox->add_property(arena, "disabled", PropertyValue::of_boolean(true));
  hast::List<hast::Node*> out = hast::List<hast::Node*>::copy_of(arena, children);
  if (!out.empty() && hast::is_element(*out.front(), "p")) {
    hast::List<hast::Node*>& content = out.front()->children;
    // Both inserts go to position 0, so the space has to come first: "buy milk" becomes checkbox,
    // " ", "buy milk". An empty paragraph gets no space.
    if (!content.empty()) content.insert(arena, 0, hast::make_text(arena, " "));
    content.insert(arena, 0, checkbox);
  } else {
    // Reached when the item is empty or starts with something like a heading. In a tight item,
    // convert_list_item then unwraps this paragraph like any other.
    hast::Node* const only[] = {checkbox};
    out.insert(arena, 0, hast::make_element(arena, "p", only));
  }
  return out;
}

}  // namespace

ConversionResult convert_list_item(ConversionState& state, const mdast::Node* item, const mdast::Node* parent,
                                   Children children) {
  memory::Arena& arena = state.arena;
  const bool in_list = parent != nullptr && parent->type == mdast::NodeType::List && !state.open_lists.empty();
  // The list decides, not the item: an item without blank lines is still loose if a sibling is
  // spread. The item's own flag counts only outside a list.
  const bool loose = in_list ? state.open_lists.back() : item->spread;
  hast::Node* li = hast::make_element(arena, "li", {}, span_of(item));

  // Declared outside the `if` because `children` may refer to it until the end of the function.
  hast::List<hast::Node*> task_children;
  if (item->checked != mdast::Checked::Absent) {
    li->add_property(arena, "className", PropertyValue::of_space_separated(arena, {"task-list-item"}));
    task_children = with_checkbox(state, item, children);
    children = task_children;
  }

  // In a tight item, paragraphs give up their element and keep only their
  // content; separators go around everything else.
  std::size_t size = 0;
  // Counts the slots that the second loop fills, so both must apply the same conditions. A tight
  // item with a one-text paragraph and a nested list gives 1 + 2, and the closing separator makes
  // 4: text, line feed, `ul`, line feed.
  for (std::size_t i = 0; i < children.size(); ++i) {
    const bool unwrap = !loose && hast::is_element(*children[i], "p");
    size += (i == 0 && unwrap ? 0 : 1) + (unwrap ? children[i]->children.size() : 1);
  }
  hast::List<hast::Node*>& out = li->children;
  out.reserve(arena, size + 1);
  for (std::size_t i = 0; i < children.size(); ++i) {
    hast::Node* child = children[i];
    const bool unwrap = !loose && hast::is_element(*child, "p");
    // No separator precedes a leading unwrapped paragraph, so its text directly follows the
    // opening `li`. Later unwrapped paragraphs do get one, which keeps their texts apart.
    if (!(i == 0 && unwrap)) out.push_back(arena, state.separator());
    if (unwrap) {
      for (hast::Node* n : child->children) out.push_back(arena, n);
    } else {
      out.push_back(arena, child);
    }
  }
  // The closing separator follows only a child that kept its element: a tight "a" gives
  // `<li>a</li>`, and an empty item stays empty.
  if (!children.empty() && !(!loose && hast::is_element(*children.back(), "p")))
    out.push_back(arena, state.separator());
  return ConversionResult::node(li);
}

ConversionResult convert_table(ConversionState& state, const mdast::Node* table, Children rows) {
  memory::Arena& arena = state.arena;
  for (const mdast::Node* child : mdast::children(table))
    if (child->type != mdast::NodeType::TableRow) unreachable("expected table row as child of table");
  // The first row is always taken as the head, so there must be at least one.
  if (rows.empty()) unreachable("expected table to have a head row");

  hast::Node* sections[2];
  std::size_t section_count = 0;
  hast::Node* head = hast::make_element(arena, "thead", {}, rows.front()->span);
  head->children = state.wrap(rows.first(1), true);
  sections[section_count++] = head;

  // A table with only a head row gets no `tbody` at all.
  if (rows.size() > 1) {
    hast::Span body_span;
    const hast::Span first = rows[1]->span;
    const hast::Span last = rows.back()->span;
    // The body has no mdast node of its own, so its span runs from its first row to its last. If
    // either row has no span, it stays unset.
    if (first && last) body_span = {first.start, last.end};
    hast::Node* body = hast::make_element(arena, "tbody", {}, body_span);
    body->children = state.wrap(rows.subspan(1), true);
    sections[section_count++] = body;
  }
  hast::Node* element = hast::make_element(arena, "table", {}, span_of(table));
  element->children = state.wrap(Children(sections, section_count), true);
  return ConversionResult::node(element);
}

// In a table the number of alignments sets the width of each row, so cells beyond it are dropped.
// A row outside a table keeps its own count.
std::size_t row_cells_to_convert(const mdast::Node* row, const mdast::Node* parent) {
  if (parent != nullptr && parent->type == mdast::NodeType::Table) return parent->align().size();
  return row->child_count();
}

// The cells arrive converted as plain `td` elements; here they learn
// whether they belong to the head row and which alignment their column has.
ConversionResult convert_row(ConversionState& state, const mdast::Node* row, const mdast::Node* parent,
                             Children cells) {
  memory::Arena& arena = state.arena;
  const bool in_table = parent != nullptr && parent->type == mdast::NodeType::Table;
  const bool head = in_table && parent->first_child == row;
  std::size_t columns = row_cells_to_convert(row, parent);
  if (columns > cells.size()) {
    const std::size_t padding = columns - cells.size();
    // Short rows under a wide head could add far more cells than the page contains: 1000 one-cell
    // rows in 1000 columns would need 999000 empty ones. Once a row would exceed the budget, it
    // gets no padding and keeps just its real cells; reaching the budget exactly is still allowed.
    if (state.padded_cells + padding > kPaddedCellBudget) {
      columns = cells.size();
    } else {
      state.padded_cells += padding;
    }
  }

  std::size_t index = 0;
  for (const mdast::Node* child = row->first_child; child != nullptr && index < columns; child = child->next, ++index)
    if (child->type != mdast::NodeType::TableCell) unreachable("expected tale cell in table row");

  hast::Node* tr = hast::make_element(arena, "tr", {}, span_of(row));
  hast::List<hast::Node*>& out = tr->children;
  // Each cell is followed by a separator and one more leads the row: 3 columns take 7 slots.
  out.reserve(arena, columns * 2 + 1);
  out.push_back(arena, state.separator());
  for (std::size_t i = 0; i < columns; ++i) {
    hast::Node* cell = i < cells.size() ? cells[i] : hast::make_element(arena, "td");
    cell->tag_name = head ? "th" : "td";
    if (in_table) {
      const char* align = nullptr;
      // The index stays in range because, in a table, `columns` starts as the number of alignments
      // and can only shrink.
      switch (parent->align()[i]) {
        case mdast::Align::Left: align = "left"; break;
        case mdast::Align::Right: align = "right"; break;
        case mdast::Align::Center: align = "center"; break;
        case mdast::Align::None: break;
      }
      if (align != nullptr) cell->add_property(arena, "align", PropertyValue::of_string(align));
    }
    if (i > 0) out.push_back(arena, state.separator());
    out.push_back(arena, cell);
  }
  // Without columns, the separator at the front is the row's only child.
  if (columns > 0) out.push_back(arena, state.separator());
  return ConversionResult::node(tr);
}

// The cell can't tell here whether it is in the head, so it always starts as `td`; convert_row
// sets the final tag.
ConversionResult convert_cell(ConversionState& state, const mdast::Node* cell, Children children) {
  return ConversionResult::node(hast::make_element(state.arena, "td", children, span_of(cell)));
}

}  // namespace tavelle::to_hast
