#pragma once

// Short constructors for hast trees in tests.

#include <string>
#include <utility>
#include <vector>

#include "hast/hast.h"

namespace tavelle::testing {

template <typename... N>
std::vector<hast::Node> nodes(N&&... n) {
  std::vector<hast::Node> out;
  (out.push_back(std::forward<N>(n)), ...);
  return out;
}

inline hast::Node t(std::string value) { return hast::make_text(std::move(value)); }
inline hast::Node nl() { return hast::make_separator(); }
inline hast::Node expr(std::string value) { return hast::make_mdx_expression(std::move(value)); }

template <typename... N>
hast::Node el(std::string tag, N&&... children) {
  return hast::make_element(std::move(tag), {}, nodes(std::forward<N>(children)...));
}

template <typename... N>
hast::Node p(N&&... children) {
  return el("p", std::forward<N>(children)...);
}

template <typename... N>
hast::Node root(N&&... children) {
  return hast::make_root(nodes(std::forward<N>(children)...));
}

inline hast::Node with(hast::Node node, std::string name, hast::PropertyValue value) {
  node.add_property(std::move(name), std::move(value));
  return node;
}

}  // namespace tavelle::testing
