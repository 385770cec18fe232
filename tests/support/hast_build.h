#pragma once

// Short constructors for hast trees in tests. The nodes and every text they
// are given live in one arena that lasts as long as the test program, so a
// test may build from temporary strings.

#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "hast/hast.h"

namespace tavelle::testing {

inline memory::Arena& test_arena() {
  static memory::Arena arena;
  return arena;
}

// A copy of `text` that lives as long as the test program.
inline std::string_view kept(std::string_view text) { return test_arena().copy(text); }

template <typename... N>
std::vector<hast::Node*> nodes(N... n) {
  return std::vector<hast::Node*>{n...};
}

inline hast::Node* t(std::string_view value) { return hast::make_text(test_arena(), kept(value)); }
inline hast::Node* nl() { return hast::make_separator(test_arena()); }
inline hast::Node* expr(std::string_view value) { return hast::make_mdx_expression(test_arena(), kept(value)); }

inline hast::Node* element(std::string_view tag, std::span<hast::Node* const> children = {},
                           hast::Span span = {}) {
  return hast::make_element(test_arena(), kept(tag), children, span);
}

template <typename... N>
hast::Node* el(std::string_view tag, N... children) {
  return element(tag, nodes(children...));
}

template <typename... N>
hast::Node* p(N... children) {
  return el("p", children...);
}

template <typename... N>
hast::Node* root(N... children) {
  return hast::make_root(test_arena(), nodes(children...));
}

inline hast::Node* jsx(std::optional<std::string_view> name, std::span<const hast::JsxAttribute> attributes = {},
                       std::span<hast::Node* const> children = {},
                       hast::Span span = {}) {
  if (name) name = kept(*name);
  return hast::make_mdx_jsx_element(test_arena(), name, attributes, children, span);
}

// Property values whose texts are copied to the test arena.
inline hast::PropertyValue str(std::string_view value) { return hast::PropertyValue::of_string(kept(value)); }
inline hast::PropertyValue space_separated(std::initializer_list<std::string_view> items) {
  std::vector<std::string_view> copies;
  for (std::string_view item : items) copies.push_back(kept(item));
  return hast::PropertyValue::of_space_separated(test_arena(), copies);
}
inline hast::PropertyValue comma_separated(std::initializer_list<std::string_view> items) {
  std::vector<std::string_view> copies;
  for (std::string_view item : items) copies.push_back(kept(item));
  return hast::PropertyValue::of_comma_separated(test_arena(), copies);
}

inline hast::Node* with(hast::Node* node, std::string_view name, hast::PropertyValue value) {
  node->add_property(test_arena(), kept(name), value);
  return node;
}

// An offset map in the test arena.
inline hast::OffsetMap offsets(std::initializer_list<hast::OffsetPair> pairs) {
  return hast::List<hast::OffsetPair>::copy_of(test_arena(), pairs);
}

}  // namespace tavelle::testing
