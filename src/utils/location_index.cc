#include "utils/location_index.h"

#include <algorithm>

namespace tavelle {

LocationIndex::LocationIndex(std::string_view source, LineEndings endings) {
  const bool ecmascript = endings == LineEndings::Ecmascript;
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\n') {
      entries_.push_back(i + 1);
    } else if (source[i] == '\r') {
      if (i + 1 < source.size() && source[i + 1] == '\n') ++i;
      entries_.push_back(i + 1);
    } else if (ecmascript && static_cast<unsigned char>(source[i]) == 0xE2 && i + 2 < source.size() &&
               static_cast<unsigned char>(source[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(source[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(source[i + 2]) == 0xA9)) {
      i += 2;
      entries_.push_back(i + 1);
    }
  }
  entries_.push_back(source.size() + 1);
}

std::optional<Point> LocationIndex::point(std::size_t offset) const {
  if (offset >= entries_.back()) return std::nullopt;
  // i = number of entries not greater than offset
  auto i = static_cast<std::size_t>(std::upper_bound(entries_.begin(), entries_.end(), offset) - entries_.begin());
  std::size_t line_start = i == 0 ? 0 : entries_[i - 1];
  return Point{i + 1, offset - line_start + 1, offset};
}

}  // namespace tavelle
