#include "utils/location_index.h"

#include <algorithm>
#include <cstring>

namespace tavelle {

LocationIndex::LocationIndex(std::string_view source, LineEndings endings) : source_(source) {
  const char* const begin = source.data();
  const char* const end = begin + source.size();
  if (source.empty()) {
    entries_.push_back(1);
    return;
  }
  if (endings == LineEndings::Page) {
    // The next "\n" and the next "\r", each found by memchr and kept until
    // passed: pages with either line ending are read a run at a time. Room
    // for lines of 32 bytes on average, which most pages' lines are longer
    // than.
    entries_.reserve(source.size() / 32 + 16);
    auto find = [end](const char* from, char ch) {
      const void* found = std::memchr(from, ch, static_cast<std::size_t>(end - from));
      return found == nullptr ? end : static_cast<const char*>(found);
    };
    const char* next_cr = find(begin, '\r');
    const char* next_lf = find(begin, '\n');
    while (true) {
      const char* at = next_lf < next_cr ? next_lf : next_cr;
      if (at == end) break;
      ++at;
      if (*(at - 1) == '\r' && at < end && *at == '\n') ++at;
      entries_.push_back(static_cast<std::size_t>(at - begin));
      if (next_lf < at) next_lf = find(at, '\n');
      if (next_cr < at) next_cr = find(at, '\r');
    }
    entries_.push_back(source.size() + 1);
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
