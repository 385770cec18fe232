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

std::string footnote_id(std::string_view identifier) { return sanitize_url(unicode::to_lower(identifier)); }

std::vector<hast::Node> back_references(const std::string& id, std::size_t count) {
  std::vector<hast::Node> out;
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0) out.push_back(hast::make_text(" "));
    std::string href = concat({"#fnref-", id});
    if (k > 0) href += concat({"-", std::to_string(k + 1)});
    hast::Node a = hast::make_element("a");
    a.add_property("href", PropertyValue::of_string(std::move(href)));
    a.add_property("dataFootnoteBackref", PropertyValue::of_boolean(true));
    a.add_property("ariaLabel", PropertyValue::of_string("Back to content"));
    a.add_property("className", PropertyValue::of_space_separated({"data-footnote-backref"}));
    a.children.push_back(hast::make_text("\u21A9"));
    if (k > 0) {
      std::vector<hast::Node> number;
      number.push_back(hast::make_text(std::to_string(k + 1)));
      a.children.push_back(hast::make_element("sup", {}, std::move(number)));
    }
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace

ConversionResult convert_footnote_definition(ConversionState& state, const mdast::Node* definition,
                                             std::vector<hast::Node> children) {
  state.footnote_definition_index.emplace(std::string(definition->identifier), state.footnoteDefinitions.size());
  state.footnoteDefinitions.push_back({std::string(definition->identifier), std::move(children)});
  return ConversionResult::nothing();
}

ConversionResult convert_footnote_reference(ConversionState& state, const mdast::Node* reference) {
  const std::string id = footnote_id(reference->identifier);
  const auto [entry, added] =
      state.footnote_call_index.try_emplace(std::string(reference->identifier), state.footnoteCalls.size());
  const std::size_t index = entry->second;
  if (added) state.footnoteCalls.push_back({std::string(reference->identifier), 0});
  const std::size_t count = ++state.footnoteCalls[index].count;

  std::string ref_id = concat({"fnref-", id});
  if (count >= 2) ref_id += concat({"-", std::to_string(count)});
  hast::Node a = hast::make_element("a");
  a.add_property("href", PropertyValue::of_string(concat({"#fn-", id})));
  a.add_property("id", PropertyValue::of_string(std::move(ref_id)));
  a.add_property("dataFootnoteRef", PropertyValue::of_boolean(true));
  a.add_property("ariaDescribedBy", PropertyValue::of_string("footnote-label"));
  a.children.push_back(hast::make_text(std::to_string(index + 1)));
  std::vector<hast::Node> sup_children;
  sup_children.push_back(std::move(a));
  return ConversionResult::node(hast::make_element("sup", {}, std::move(sup_children), position_of(reference)));
}

hast::Node footnote_section(ConversionState& state) {
  std::vector<hast::Node> items;
  for (const FootnoteCall& call : state.footnoteCalls) {
    const std::string id = footnote_id(call.identifier);
    const auto found = state.footnote_definition_index.find(call.identifier);
    if (found == state.footnote_definition_index.end())
      throw InternalError("expected footnote reference to have a corresponding definition");
    std::vector<hast::Node> content = std::move(state.footnoteDefinitions[found->second].children);
    std::vector<hast::Node> backrefs = back_references(id, call.count);

    if (!content.empty() && hast::is_element(content.back(), "p")) {
      std::vector<hast::Node>& paragraph = content.back().children;
      if (!paragraph.empty() && paragraph.back().kind == hast::Kind::Text) {
        paragraph.back().value += ' ';
      } else {
        paragraph.push_back(hast::make_text(" "));
      }
      for (hast::Node& n : backrefs) paragraph.push_back(std::move(n));
    } else {
      for (hast::Node& n : backrefs) content.push_back(std::move(n));
    }
    hast::Node li = hast::make_element("li", {}, wrap_children(std::move(content), true));
    li.add_property("id", PropertyValue::of_string(concat({"fn-", id})));
    items.push_back(std::move(li));
  }

  hast::Node heading = hast::make_element("h2");
  heading.add_property("id", PropertyValue::of_string("footnote-label"));
  heading.add_property("className", PropertyValue::of_space_separated({"sr-only"}));
  heading.children.push_back(hast::make_text("Footnotes"));

  hast::Node section = hast::make_element("section");
  section.add_property("dataFootnotes", PropertyValue::of_boolean(true));
  section.add_property("className", PropertyValue::of_space_separated({"footnotes"}));
  section.children.push_back(std::move(heading));
  section.children.push_back(hast::make_separator());
  section.children.push_back(hast::make_element("ol", {}, wrap_children(std::move(items), true)));
  section.children.push_back(hast::make_separator());
  return section;
}

}  // namespace tavelle::to_hast
