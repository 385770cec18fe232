#include "external_links/external_links.h"

#include <string_view>

namespace tavelle {

namespace {

bool is_external(const hast::PropertyValue& href) {
  if (href.kind != hast::PropertyValue::Kind::String) return false;
  const std::string_view url = href.string;
  return url.starts_with("http://") || url.starts_with("https://");
}

}  // namespace

void mark_external_link(memory::Arena& arena, hast::Node& node) {
  if (!hast::is_element(node, "a")) return;
  const hast::PropertyValue* href = node.property("href");
  if (href != nullptr && is_external(*href)) {
    node.add_property(arena, "target", hast::PropertyValue::of_string("_blank"));
    node.add_property(arena, "rel", hast::PropertyValue::of_string("noopener noreferrer"));
  }
}

void external_links(hast::Tree& tree) {
  if (tree.root == nullptr) return;
  memory::Arena& arena = tree.arena;
  hast::for_each(*tree.root, [&arena](hast::Node& node) { mark_external_link(arena, node); });
}

}  // namespace tavelle
