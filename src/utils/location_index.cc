#include "utils/location_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "utils/byte_scan.h"

namespace tavelle {

LocationIndex::LocationIndex(std::string_view source, LineEndings endings) : source_(source) {
  const char* const begin = source.data();
  if (source.empty()) {
    entries_.push_back(1);
    return;
  }
  if (endings == LineEndings::Page) {
    // Sixteen bytes at a time: one bit for each "\n" and "\r"; the "\n"
    // of a "\r\n" (maybe in the next block) ends no line of its own. The
    // entries are written through a plain pointer, with room for a whole
    // block's endings made before each block that has any.
    const std::size_t size = source.size();
    entries_.resize(size / 32 + 32);
    std::size_t* out = entries_.data();
    std::size_t count = 0;
    std::size_t skip = 0;  // a "\n" here belongs to the "\r" before it
    auto room = [&](std::size_t more) {
      if (count + more > entries_.size()) {
        entries_.resize(std::max(entries_.size() * 2, count + more));
        out = entries_.data();
      }
    };
    auto ending_at = [&](std::size_t i) {
      if (i == skip && i > 0) return;
      if (begin[i] == '\r' && i + 1 < size && begin[i + 1] == '\n') {
        skip = i + 1;
        out[count++] = i + 2;
      } else {
        out[count++] = i + 1;
      }
    };
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
      unsigned marks = block_marks<'\n', '\r'>(begin + i);
      if (marks == 0) continue;
      room(16);
      for (; marks != 0; marks &= marks - 1) ending_at(i + static_cast<std::size_t>(std::countr_zero(marks)));
    }
    room(17);
    for (; i < size; ++i) {
      if (begin[i] == '\n' || begin[i] == '\r') ending_at(i);
    }
    out[count++] = size + 1;
    entries_.resize(count);
    return;
  }
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\n') {
      entries_.push_back(i + 1);
    } else if (source[i] == '\r') {
      if (i + 1 < source.size() && source[i + 1] == '\n') ++i;
      entries_.push_back(i + 1);
    } else if (static_cast<unsigned char>(source[i]) == 0xE2 && i + 2 < source.size() &&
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

std::optional<Point> LocationIndex::point(std::size_t offset, std::size_t& line_hint) const {
  const std::size_t count = entries_.size();
  if (offset >= entries_.back()) return std::nullopt;
  // The line of `offset` is i + 1 for the first i with entries_[i] > offset.
  std::size_t i = std::min(line_hint == 0 ? 0 : line_hint - 1, count - 1);
  std::size_t low = 0, high = count;  // the answer lies in [low, high)
  if (entries_[i] <= offset) {
    // Forward: widen the window by doubling steps.
    std::size_t step = 1;
    low = i + 1;
    while (low + step < count && entries_[low + step - 1] <= offset) {
      low += step;
      step *= 2;
    }
    high = std::min(count, low + step);
  } else {
    // At line i + 1 or before it.
    std::size_t step = 1;
    high = i + 1;
    while (high > step && entries_[high - step - 1] > offset) {
      high -= step;
      step *= 2;
    }
    low = high > step ? high - step : 0;
  }
  i = static_cast<std::size_t>(std::upper_bound(entries_.begin() + static_cast<std::ptrdiff_t>(low),
                                                entries_.begin() + static_cast<std::ptrdiff_t>(high), offset) -
                               entries_.begin());
  line_hint = i + 1;
  const std::size_t line_start = i == 0 ? 0 : entries_[i - 1];
  return Point{i + 1, offset - line_start + 1, offset};
}

}  // namespace tavelle
