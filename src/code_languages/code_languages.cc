#include "code_languages/code_languages.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

namespace tavelle {

// The list keeps the order in which each language first appears, so the
// result is the same on every run. A page names a few languages: the first
// ones are looked for among themselves, without a table to allocate; a
// page of many more finds them in a set.
std::vector<std::string> collectCodeLanguages(const mdast::Node* tree) {
  std::vector<std::string> languages;
  if (tree == nullptr || tree->type != mdast::NodeType::Root) return languages;
  constexpr std::size_t kFirst = 16;
  std::array<std::string_view, kFirst> first;  // views of the tree's texts
  std::size_t firsts = 0;
  std::unordered_set<std::string_view> seen;  // all of them, once there are more
  for (const mdast::Node* child : mdast::children(tree)) {
    if (child->type != mdast::NodeType::Code || !child->lang()) continue;
    const std::string_view lang = *child->lang();
    bool known;
    if (firsts < kFirst) {
      known = std::find(first.begin(), first.begin() + firsts, lang) != first.begin() + firsts;
      if (!known) first[firsts++] = lang;
    } else {
      if (seen.empty()) seen.insert(first.begin(), first.end());
      known = !seen.insert(lang).second;
    }
    if (!known) languages.emplace_back(lang);
  }
  return languages;
}

}  // namespace tavelle
