#include "utils/location_index.h"

#include <algorithm>

namespace tavelle {

LocationIndex::LocationIndex(std::string_view source) {
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\n') {
      entries_.push_back(i + 1);
    } else if (source[i] == '\r') {
      if (i + 1 < source.size() && source[i + 1] == '\n') ++i;
      entries_.push_back(i + 1);
    }
  }
  entries_.push_back(source.size() + 1);
}

std::optional<LocationPoint> LocationIndex::point(std::size_t offset) const {
  if (offset >= entries_.back()) return std::nullopt;
  // i = number of entries not greater than offset
  auto i = static_cast<std::size_t>(std::upper_bound(entries_.begin(), entries_.end(), offset) - entries_.begin());
  std::size_t line_start = i == 0 ? 0 : entries_[i - 1];
  return LocationPoint{i + 1, offset - line_start + 1, offset};
}

}  // namespace tavelle
