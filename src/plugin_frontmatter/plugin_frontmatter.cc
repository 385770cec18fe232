#include "plugin_frontmatter/plugin_frontmatter.h"

namespace tavelle {

std::variant<std::string, FrontmatterError> plugin_frontmatter(mdast::Node* tree) {
  (void)tree;
  return std::string("{}");
}

}  // namespace tavelle
