#include "utils/location_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "utils/byte_scan.h"

namespace tavelle {

namespace {

// Without a population count instruction in the base instruction set,
// `std::popcount` calls a library function.
int bit_count(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

// The offset of the lowest set bit; with none set, an offset that is no
// ending's (the caller writes it past its last entry). Never asked about
// zero, the count compiles to one instruction without a branch.
std::size_t lowest_bit(std::uint64_t x) { return static_cast<std::size_t>(std::countr_zero(x | 1ull << 63)); }

// One bit per byte of the 64 at `at` that is `byte` (bit i for byte i).
template <char Byte>
std::uint64_t marks64(const char* at) {
  return static_cast<std::uint64_t>(block_marks<Byte>(at)) |
         static_cast<std::uint64_t>(block_marks<Byte>(at + 16)) << 16 |
         static_cast<std::uint64_t>(block_marks<Byte>(at + 32)) << 32 |
         static_cast<std::uint64_t>(block_marks<Byte>(at + 48)) << 48;
}

}  // namespace

// Sixteen bytes at a time, 64 to a mask: a line ends after every "\n" and
// after every "\r" that no "\n" follows. The offsets of a mask's bits are
// written four at a time whatever their number, none included (the extra
// writes land in room past the last entry and are overwritten), so that
// the number of endings in a block, which varies from block to block,
// decides a branch only in the few blocks with more than four.
void LocationIndex::build_page_entries(std::string_view source) {
  const char* const begin = source.data();
  const std::size_t size = source.size();
  entries_.resize(size / 24 + 128);
  std::uint32_t* out = entries_.data();
  std::size_t count = 0;
  auto add = [&](std::uint64_t ends, std::size_t base) {
    if (count + 64 > entries_.size()) {
      entries_.resize(entries_.size() * 2 + 64);
      out = entries_.data();
    }
    const int n = bit_count(ends);
    std::uint32_t* to = out + count;
    for (int k = 0; k < 4; ++k) {
      to[k] = static_cast<std::uint32_t>(base + lowest_bit(ends));
      ends &= ends - 1;
    }
    if (n > 4) {
      for (int k = 4; k < 8; ++k) {
        to[k] = static_cast<std::uint32_t>(base + lowest_bit(ends));
        ends &= ends - 1;
      }
      for (int k = 8; ends != 0; ++k) {
        to[k] = static_cast<std::uint32_t>(base + static_cast<std::size_t>(std::countr_zero(ends)));
        ends &= ends - 1;
      }
    }
    count += static_cast<std::size_t>(n);
  };
  // the line endings of the 64 bytes at `at`, the byte after them `next`
  auto ends_of = [](const char* at, char next, bool with_cr) {
    const std::uint64_t lf = marks64<'\n'>(at);
    if (!with_cr) return lf;
    const std::uint64_t cr = marks64<'\r'>(at);
    return lf | (cr & ~(lf >> 1 | std::uint64_t{next == '\n'} << 63));
  };
  // most pages hold no "\r": their blocks need one search, not two
  const bool with_cr = std::memchr(begin, '\r', size) != nullptr;
  std::size_t i = 0;
  for (; i + 64 <= size; i += 64) add(ends_of(begin + i, i + 64 < size ? begin[i + 64] : '\0', with_cr), i + 1);
  if (i < size) {
    // the rest, in a block of its own padded with bytes that end no line
    char last[64] = {};
    std::memcpy(last, begin + i, size - i);
    add(ends_of(last, '\0', with_cr), i + 1);
  }
  if (count + 1 > entries_.size()) entries_.resize(count + 1);
  entries_[count++] = static_cast<std::uint32_t>(size + 1);
  entries_.resize(count);
  // The first guess of the number of lines is room for one every 24 bytes;
  // a big page's table, too large to be kept for the next page, is alive
  // through the whole compile beside the trees and the outputs, so it keeps
  // only what it holds.
  if (entries_.capacity() * sizeof(std::uint32_t) > memory::kSpareVectorLimit &&
      entries_.capacity() - count > count / 8)
    entries_.shrink_to_fit();
}

LocationIndex::LocationIndex(std::string_view source, LineEndings endings)
    : source_(source), entries_(memory::take_spare<std::uint32_t, SpareTable>()) {
  if (source.size() >= UINT32_MAX) {
    entries_.push_back(0);
    return;
  }
  if (source.empty()) {
    entries_.push_back(1);
    return;
  }
  if (endings == LineEndings::Page) {
    build_page_entries(source);
    return;
  }
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\n') {
      entries_.push_back(static_cast<std::uint32_t>(i + 1));
    } else if (source[i] == '\r') {
      if (i + 1 < source.size() && source[i + 1] == '\n') ++i;
      entries_.push_back(static_cast<std::uint32_t>(i + 1));
    } else if (static_cast<unsigned char>(source[i]) == 0xE2 && i + 2 < source.size() &&
               static_cast<unsigned char>(source[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(source[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(source[i + 2]) == 0xA9)) {
      i += 2;
      entries_.push_back(static_cast<std::uint32_t>(i + 1));
    }
  }
  entries_.push_back(static_cast<std::uint32_t>(source.size() + 1));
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
