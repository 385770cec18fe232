#include "plugin_toc/plugin_toc.h"

namespace tavelle {

TocOutput plugin_toc(const mdast::Node* tree) {
  (void)tree;
  return {};
}

}  // namespace tavelle
