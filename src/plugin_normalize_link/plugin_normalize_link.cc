#include "plugin_normalize_link/plugin_normalize_link.h"

namespace tavelle {

std::vector<std::string> normalizeLinks(hast::Node& tree, std::string_view root, std::string_view filepath) {
  (void)tree;
  (void)root;
  (void)filepath;
  return {};
}

}  // namespace tavelle
