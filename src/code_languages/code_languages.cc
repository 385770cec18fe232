#include "code_languages/code_languages.h"

#include <unordered_set>

namespace tavelle {

// The list keeps the order in which each language first appears, so the
// result is the same on every run.
std::vector<std::string> collectCodeLanguages(const mdast::Node* tree) {
  std::vector<std::string> languages;
  if (tree == nullptr || tree->type != mdast::NodeType::Root) return languages;
  std::unordered_set<std::string_view> seen;
  for (const mdast::Node* child : mdast::children(tree)) {
    if (child->type != mdast::NodeType::Code || !child->lang()) continue;
    if (seen.insert(*child->lang()).second) languages.emplace_back(*child->lang());
  }
  return languages;
}

}  // namespace tavelle
