#include "external_links/external_links.h"

#include <string_view>

namespace tavelle {

namespace {

bool is_external(const hast::PropertyValue& href) {
  return href.kind == hast::PropertyValue::Kind::String && is_external_link(href.string);
}

}  // namespace

bool is_external_link(std::string_view href) { return href.starts_with("http://") || href.starts_with("https://"); }

hast::PropertyValue* mark_external_link(memory::Arena& arena, hast::Node& a, hast::PropertyValue* href) {
  if (href == nullptr || !is_external(*href)) return href;
  // Makes room for both additions at once: a link holding just `href` asks for 1 + 2 = 3 places.
  // After this, `href` may point into the old storage.
  a.properties.reserve(arena, a.properties.size() + 2);
  a.add_property(arena, "target", hast::PropertyValue::of_string("_blank"));
  a.add_property(arena, "rel", hast::PropertyValue::of_string("noopener noreferrer"));
  // The list may have moved as it grew.
  return a.property("href");
}

void mark_external_link(memory::Arena& arena, hast::Node& node) {
  if (!hast::is_element(node, "a")) return;
  mark_external_link(arena, node, node.property("href"));
}

void external_links(hast::Tree& tree) {
  if (tree.root == nullptr) return;
  memory::Arena& arena = tree.arena;
  hast::for_each(*tree.root, [&arena](hast::Node& node) { mark_external_link(arena, node); });
}

}  // namespace tavelle
