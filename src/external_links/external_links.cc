#include "external_links/external_links.h"

#include <string_view>
#include <vector>

namespace tavelle {

namespace {

bool is_external(const hast::PropertyValue& href) {
  if (href.kind != hast::PropertyValue::Kind::String) return false;
  const std::string_view url = href.string;
  return url.starts_with("http://") || url.starts_with("https://");
}

}  // namespace

void external_links(hast::Node& tree) {
  std::vector<hast::Node*> pending{&tree};
  while (!pending.empty()) {
    hast::Node* node = pending.back();
    pending.pop_back();
    if (hast::is_element(*node, "a")) {
      const hast::PropertyValue* href = node->property("href");
      if (href != nullptr && is_external(*href)) {
        node->add_property("target", hast::PropertyValue::of_string("_blank"));
        node->add_property("rel", hast::PropertyValue::of_string("noopener noreferrer"));
      }
    }
    if (std::vector<hast::Node>* children = node->children_list()) {
      for (auto it = children->rbegin(); it != children->rend(); ++it) pending.push_back(&*it);
    }
  }
}

}  // namespace tavelle
