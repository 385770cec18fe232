#include "slugger/slugger.h"

namespace tavelle {

std::string Slugger::slug(std::string_view text) {
  std::string key(text);
  occurrences_.emplace(key, 0);
  return slugify(key);
}

std::string slugify(std::string_view text) { return std::string(text); }

}  // namespace tavelle
