#include "hast_to_html/hast_to_html.h"

namespace tavelle {

std::string to_html(const hast::Node& tree) {
  (void)tree;
  return {};
}

}  // namespace tavelle
