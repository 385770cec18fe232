// Footnotes: numbered references, definitions set aside while converting,
// and the section with back-references appended after the document.

#include <utility>

#include "compiler/mdast_util_to_hast.h"
#include "compiler/mdast_util_to_hast_rules.h"
#include "unicode/unicode.h"
#include "utils/internal_error.h"

namespace tavelle::to_hast {

using hast::PropertyValue;

namespace {

// Turns footnote references into numbered superscript links and collects the definitions in a
// closing section. While the tree is walked, convert_footnote_definition stores converted children
// in the state and yields no node, and convert_footnote_reference numbers each identifier on first
// use and counts its uses. footnote_section must run after that walk, because it needs the final
// counts and the stored definitions. Both ends of a link build their id from the same lowercased,
// percent-encoded identifier, so they have to change together.
std::string footnote_id(std::string_view identifier) { return sanitize_url(unicode::to_lower(identifier)); }

// Adds one return link per use of the footnote. The suffixes must match the ids set in
// convert_footnote_reference: for id "a" and a count of 3 the targets are "#fnref-a", "#fnref-a-2"
// and "#fnref-a-3".
void append_back_references(ConversionState& state, hast::List<hast::Node*>& out, const std::string& id,
                            std::size_t count) {
  memory::Arena& arena = state.arena;
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0) out.push_back(arena, hast::make_text(arena, " "));
    std::string href = concat({"#fnref-", id});
    if (k > 0) href += concat({"-", std::to_string(k + 1)});
    hast::Node* a = hast::make_element(arena, "a");
    a->properties.reserve(arena, 4);
    a->add_property(arena, "href", PropertyValue::of_string(state.copy(href)));
    a->add_property(arena, "dataFootnoteBackref", PropertyValue::of_boolean(true));
    a->add_property(arena, "ariaLabel", PropertyValue::of_string("Back to content"));
    a->add_property(arena, "className", PropertyValue::of_space_separated(arena, {"data-footnote-backref"}));
    a->children.push_back(arena, hast::make_text(arena, "\u21A9"));
    // The first link shows the bare arrow; from the second on, a superscript number tells the
    // links apart.
    if (k > 0) {
      hast::Node* const number[] = {hast::make_text(arena, state.copy(std::to_string(k + 1)))};
      a->children.push_back(arena, hast::make_element(arena, "sup", number));
    }
    out.push_back(arena, a);
  }
}

}  // namespace

// The child pointers are copied into a list in the arena, so that footnote_section can use them
// after this call.
ConversionResult convert_footnote_definition(ConversionState& state, const mdast::Node* definition,
                                             Children children) {
  // The size is read before the push, so it is the position the new entry will get. For a repeated
  // identifier, emplace keeps the older position and the first definition wins.
  state.footnote_definition_index.emplace(definition->identifier(), state.footnoteDefinitions.size());
  state.footnoteDefinitions.push_back(
      {definition->identifier(), hast::List<hast::Node*>::copy_of(state.arena, children)});
  return ConversionResult::nothing();
}

ConversionResult convert_footnote_reference(ConversionState& state, const mdast::Node* reference) {
  memory::Arena& arena = state.arena;
  const std::string id = footnote_id(reference->identifier());
  // A new identifier gets the next free position, which the push below then fills; a known one
  // keeps its position and nothing is pushed.
  const auto [entry, added] = state.footnote_call_index.try_emplace(reference->identifier(), state.footnoteCalls.size());
  const std::size_t index = entry->second;
  if (added) state.footnoteCalls.push_back({reference->identifier(), 0});
  const std::size_t count = ++state.footnoteCalls[index].count;

  std::string ref_id = concat({"fnref-", id});
  // The first use has the plain id, later ones a number, since ids must be unique in the page.
  if (count >= 2) ref_id += concat({"-", std::to_string(count)});
  hast::Node* a = hast::make_element(arena, "a");
  a->properties.reserve(arena, 4);
  a->add_property(arena, "href", PropertyValue::of_string(state.copy(concat({"#fn-", id}))));
  a->add_property(arena, "id", PropertyValue::of_string(state.copy(ref_id)));
  a->add_property(arena, "dataFootnoteRef", PropertyValue::of_boolean(true));
  a->add_property(arena, "ariaDescribedBy", PropertyValue::of_string("footnote-label"));
  // Numbers follow the order of first use, not of the definitions: references b, a, b show 1, 2,
  // 1, and the last has the id "fnref-b-2".
  a->children.push_back(arena, hast::make_text(arena, state.copy(std::to_string(index + 1))));
  hast::Node* const sup_children[] = {a};
  return ConversionResult::node(hast::make_element(arena, "sup", sup_children, span_of(reference)));
}

// Items follow footnoteCalls, so the numbering of the `ol` agrees with the numbers shown at the
// references. A definition that is never referenced is left out. With no calls, the result still
// has its heading and a list without items.
hast::Node* footnote_section(ConversionState& state) {
  memory::Arena& arena = state.arena;
  std::vector<hast::Node*> items;
  items.reserve(state.footnoteCalls.size());
  for (const FootnoteCall& call : state.footnoteCalls) {
    const std::string id = footnote_id(call.identifier);
    const auto found = state.footnote_definition_index.find(call.identifier);
    if (found == state.footnote_definition_index.end())
      throw InternalError("expected footnote reference to have a corresponding definition");
    // Only the list of pointers is copied. The paragraph changed below is the stored node itself,
    // so a second call would append its links again.
    hast::List<hast::Node*> content =
        hast::List<hast::Node*>::copy_of(arena, state.footnoteDefinitions[found->second].children);

    // Links join the last paragraph to stay on the line of its text. Content that is empty or ends
    // in another element, such as a code block, gets them as direct children of the item.
    if (!content.empty() && hast::is_element(*content.back(), "p")) {
      hast::List<hast::Node*>& paragraph = content.back()->children;
      if (!paragraph.empty() && paragraph.back()->kind == hast::Kind::Text) {
        // A new text in place of the last one: the last may be a shared
        // separator.
        std::string text(paragraph.back()->value);
        text += ' ';
        paragraph.back() = hast::make_text(arena, state.copy(text), paragraph.back()->span);
      } else {
        paragraph.push_back(arena, hast::make_text(arena, " "));
      }
      append_back_references(state, paragraph, id, call.count);
    } else {
      append_back_references(state, content, id, call.count);
    }
    hast::Node* li = hast::make_element(arena, "li");
    li->children = state.wrap(content, true);
    li->add_property(arena, "id", PropertyValue::of_string(state.copy(concat({"fn-", id}))));
    items.push_back(li);
  }

  hast::Node* heading = hast::make_element(arena, "h2");
  // This id is what `ariaDescribedBy` of the references points to; the two strings must stay
  // equal.
  heading->add_property(arena, "id", PropertyValue::of_string("footnote-label"));
  heading->add_property(arena, "className", PropertyValue::of_space_separated(arena, {"sr-only"}));
  heading->children.push_back(arena, hast::make_text(arena, "Footnotes"));

  hast::Node* list = hast::make_element(arena, "ol");
  list->children = state.wrap(items, true);

  hast::Node* section = hast::make_element(arena, "section");
  section->add_property(arena, "dataFootnotes", PropertyValue::of_boolean(true));
  section->add_property(arena, "className", PropertyValue::of_space_separated(arena, {"footnotes"}));
  hast::Node* const section_children[] = {heading, state.separator(), list, state.separator()};
  section->children = hast::List<hast::Node*>::copy_of(arena, section_children);
  return section;
}

}  // namespace tavelle::to_hast
