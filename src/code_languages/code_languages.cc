#include "code_languages/code_languages.h"

namespace tavelle {

std::vector<std::string> collectCodeLanguages(const mdast::Node* tree) {
  (void)tree;
  return {};
}

}  // namespace tavelle
