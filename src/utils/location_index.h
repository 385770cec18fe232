#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace tavelle {

struct LocationPoint {
  std::size_t line = 1;    // 1-based
  std::size_t column = 1;  // 1-based, in bytes
  std::size_t offset = 0;  // byte offset
};

// Line-start table over a page source: maps byte offsets to line and column.
// A line ending is "\n", "\r\n" (one ending) or a lone "\r".
class LocationIndex {
 public:
  explicit LocationIndex(std::string_view source);

  // The point of a byte offset; none at or beyond one past the last byte.
  std::optional<LocationPoint> point(std::size_t offset) const;

  // One entry per line ending, the offset just past it, then length + 1.
  const std::vector<std::size_t>& entries() const { return entries_; }

 private:
  std::vector<std::size_t> entries_;
};

}  // namespace tavelle
