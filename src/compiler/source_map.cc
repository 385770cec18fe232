#include "compiler/source_map.h"

#include <algorithm>
#include <array>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "memory/spare_vector.h"
#include "utils/byte_scan.h"
#include "utils/text_writer.h"

namespace tavelle {

namespace {

constexpr std::uint32_t kNowhere = UINT32_MAX;

struct PagePlace {
  std::uint32_t line = kNowhere;  // from 0; kNowhere: the mapping has no place in the page
  std::uint32_t column = 0;       // UTF-16 code units from the line start
};

// The UTF-16 code units a byte of UTF-8 counts beyond one: a continuation
// byte none (-1), the lead byte of a character beyond the Basic
// Multilingual Plane two (+1), any other byte one (0; a byte that is no
// UTF-8 counts as the U+FFFD that replaces it). ASCII bytes count one, so
// a column is the bytes since the line start plus this over the line's
// bytes that are not ASCII.
int extra_units(unsigned char c) { return (c & 0xC0) == 0x80 ? -1 : c >= 0xF0 && c <= 0xF4 ? 1 : 0; }

// The places of page offsets asked for in rising order, by one walk over the
// page that only stops at its bytes that are not ASCII.
class PageWalk {
 public:
  PageWalk(std::string_view page, const std::vector<std::uint32_t>& line_ends)
      : page_(page), line_ends_(line_ends), special_(find_non_ascii_or<>(page, 0)) {}

  // The place of `offset`, at most one past the page and not before the
  // last one asked for.
  PagePlace place(std::size_t offset) {
    if (line_ < line_ends_.size() && line_ends_[line_] <= offset) {
      do start_ = line_ends_[line_++];
      while (line_ < line_ends_.size() && line_ends_[line_] <= offset);
      extra_ = 0;
      if (special_ < start_) special_ = find_non_ascii_or<>(page_, start_);
    }
    while (special_ < offset) {
      extra_ += extra_units(static_cast<unsigned char>(page_[special_]));
      ++special_;
      if (special_ < page_.size() && static_cast<unsigned char>(page_[special_]) < 0x80)
        special_ = find_non_ascii_or<>(page_, special_);
    }
    const std::size_t column = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(offset - start_) + extra_);
    if (line_ >= kNowhere || column > UINT32_MAX) return {};
    // (made as one number: two halves stored apart and read back as one
    // stall the read)
    if constexpr (std::endian::native == std::endian::little)
      return std::bit_cast<PagePlace>(std::uint64_t{line_} | std::uint64_t{column} << 32);
    return {static_cast<std::uint32_t>(line_), static_cast<std::uint32_t>(column)};
  }

 private:
  std::string_view page_;
  const std::vector<std::uint32_t>& line_ends_;
  std::size_t line_ = 0, start_ = 0;  // the line of the last offset, and where it starts
  std::ptrdiff_t extra_ = 0;          // extra_units over the line up to the last offset
  std::size_t special_;               // the first byte that is not ASCII from the last offset on
};

// The place of the start of a node around the one printed.
struct Open {
  std::uint32_t offset;
  PagePlace place;
};

// The page places of the mappings. The printer records mappings in code
// order, which is nearly page order: mostly each maps a little further into
// the page, or (after a node) back to the start of the node around it, an
// offset mapped before. The first are found by walking on through the page,
// the second among the places of the nodes still open; what is neither
// (rare) waits for a second walk over those offsets alone, in page order.
std::vector<PagePlace> page_places(const std::vector<ecmascript::Mapping>& mappings, std::string_view page,
                                   const LocationIndex& location) {
  std::vector<PagePlace> places = memory::take_spare<PagePlace>();
  places.resize(mappings.size());
  // The places of the nodes around the last mapping, a chain of rising
  // offsets: each mapping forward opens one, each back closes the ones
  // after it.
  std::vector<Open> open = memory::take_spare<Open>();
  memory::KeepSpare<Open> keep_open(open);
  // (page offset, mapping) in one number each, to sort.
  std::vector<std::uint64_t> later;
  PageWalk walk(page, location.entries());
  std::uint32_t walked = 0;  // the offset the walk is at
  for (std::size_t i = 0; i < mappings.size() && i <= UINT32_MAX; ++i) {
    const std::uint32_t source = mappings[i].source;
    if (source == 0 || source - 1 > page.size()) continue;
    const std::uint32_t offset = source - 1;
    if (offset >= walked) {
      const PagePlace place = walk.place(offset);
      walked = offset;
      if (open.empty() || open.back().offset != offset) open.push_back({offset, place});
      places[i] = place;
      continue;
    }
    while (!open.empty() && open.back().offset > offset) open.pop_back();
    if (!open.empty() && open.back().offset == offset) {
      places[i] = open.back().place;
    } else {
      later.push_back(std::uint64_t{offset} << 32 | i);
    }
  }
  if (!later.empty()) {
    std::sort(later.begin(), later.end());
    PageWalk again(page, location.entries());
    for (const std::uint64_t entry : later) places[entry & 0xFFFFFFFFu] = again.place(entry >> 32);
  }
  return places;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes `value` in Base64 VLQ at `out`; gives the end. At most 14 digits.
constexpr char* write_vlq(char* out, long long value) {
  unsigned long long rest = value < 0 ? ((static_cast<unsigned long long>(-(value + 1)) + 1) << 1) | 1
                                      : static_cast<unsigned long long>(value) << 1;
  do {
    unsigned digit = rest & 31;
    rest >>= 5;
    if (rest != 0) digit |= 32;
    *out++ = kBase64[digit];
  } while (rest != 0);
  return out;
}

// The numbers of one or two digits, as most of a map's are (from -511 to
// 511): both digits and the count, from a table.
constexpr long long kShortVlq = 511;
struct ShortVlq {
  char digits[2];
  std::uint8_t count;
};
constexpr std::array<ShortVlq, 2 * kShortVlq + 1> kShortVlqs = [] {
  std::array<ShortVlq, 2 * kShortVlq + 1> table{};
  for (long long value = -kShortVlq; value <= kShortVlq; ++value) {
    ShortVlq& entry = table[static_cast<std::size_t>(value + kShortVlq)];
    char digits[14] = {};
    entry.count = static_cast<std::uint8_t>(write_vlq(digits, value) - digits);
    entry.digits[0] = digits[0];
    entry.digits[1] = digits[1];
  }
  return table;
}();

// The same as write_vlq, with room for two digits more than it writes.
inline char* write_vlq_fast(char* out, long long value) {
  if (__builtin_expect(value < -kShortVlq || value > kShortVlq, 0)) return write_vlq(out, value);
  const ShortVlq& entry = kShortVlqs[static_cast<std::size_t>(value + kShortVlq)];
  std::memcpy(out, entry.digits, 2);
  return out + entry.count;
}

// Writes the segments of one code line after another.
class SegmentWriter {
 public:
  explicit SegmentWriter(std::size_t expected_size) : out_(expected_size) {}

  std::string take() { return out_.take(); }

  void next_line() {
    out_ += ';';
    line_has_segment_ = false;
    column_ = 0;
  }
  bool line_has_segment() const { return line_has_segment_; }

  // A segment without a source: the text from `column` on comes from no
  // place of the page.
  void unmapped(std::size_t column) { out_.end_at(start(out_.room(kSegmentSize), column)); }

  void mapped(std::size_t column, const PagePlace& place, long long name) {
    char* end = start(out_.room(kSegmentSize), column);
    *end++ = 'A';  // the one source, index 0 as before
    end = write_vlq_fast(end, static_cast<long long>(place.line) - line_);
    line_ = place.line;
    end = write_vlq_fast(end, static_cast<long long>(place.column) - page_column_);
    page_column_ = place.column;
    if (name >= 0) {
      end = write_vlq_fast(end, name - name_);
      name_ = name;
    }
    out_.end_at(end);
  }

 private:
  // A comma, five numbers of at most 14 digits, and the two digits more a
  // short number may write.
  static constexpr std::size_t kSegmentSize = 1 + 5 * 14 + 2;

  char* start(char* segment, std::size_t column) {
    char* end = segment;
    if (line_has_segment_) *end++ = ',';
    end = write_vlq_fast(end, static_cast<long long>(column) - static_cast<long long>(column_));
    column_ = column;
    line_has_segment_ = true;
    return end;
  }

  TextWriter out_;
  bool line_has_segment_ = false;
  std::size_t column_ = 0;  // generated column of the last segment on this line
  long long line_ = 0, page_column_ = 0, name_ = 0;
};

// The length of the ECMAScript line terminator at `at` (\r\n counts as
// one), 0 when there is none.
std::size_t line_terminator(std::string_view code, std::size_t at) {
  const unsigned char c = static_cast<unsigned char>(code[at]);
  if (c == '\n') return 1;
  if (c == '\r') return at + 1 < code.size() && code[at + 1] == '\n' ? 2 : 1;
  if (c == 0xE2 && at + 2 < code.size() && static_cast<unsigned char>(code[at + 1]) == 0x80 &&
      (static_cast<unsigned char>(code[at + 2]) == 0xA8 || static_cast<unsigned char>(code[at + 2]) == 0xA9))
    return 3;
  return 0;
}

// The index of each name in `names`, which it adds in the order the
// segments first give them. A page's first names are looked up in a short
// list, without a table to allocate; past them, in a hash table.
class NameIndex {
 public:
  explicit NameIndex(std::vector<std::string>& names) : names_(names) {}

  long long of(std::string_view name) {
    if (table_.empty()) {
      for (std::size_t i = 0; i < names_.size(); ++i)
        if (first_[i] == name) return static_cast<long long>(i);
      if (names_.size() < kListed) {
        if (names_.empty()) names_.reserve(kListed);
        first_[names_.size()] = name;
        names_.emplace_back(name);
        return static_cast<long long>(names_.size() - 1);
      }
      for (std::size_t i = 0; i < kListed; ++i) table_.emplace(first_[i], static_cast<long long>(i));
    }
    auto [it, added] = table_.try_emplace(name, static_cast<long long>(names_.size()));
    if (added) names_.emplace_back(name);
    return it->second;
  }

 private:
  static constexpr std::size_t kListed = 16;
  std::vector<std::string>& names_;
  // The names as the mappings give them (views that stay valid while the
  // strings in `names_` move as it grows).
  std::array<std::string_view, kListed> first_;
  std::unordered_map<std::string_view, long long> table_;
};

}  // namespace

void appendVlq(std::string& out, long long value) {
  char digits[14];
  out.append(digits, write_vlq(digits, value) - digits);
}

SourceMap buildSourceMap(std::string_view code, const std::vector<ecmascript::Mapping>& mappings,
                         std::string_view page, const LocationIndex& location) {
  SourceMap map;
  std::vector<PagePlace> places = page_places(mappings, page, location);
  memory::KeepSpare<PagePlace> keep_places(places);
  NameIndex name_index(map.names);
  SegmentWriter writer(mappings.size() * 6);

  // Where the text at the walk's position comes from (null: no place of the
  // page), and whether the current line began inside that text and still
  // owes it a segment at its start.
  const PagePlace* current = nullptr;
  bool carry = false;
  // The walk over the code: its position, where its line starts, extra_units
  // over the line up to the position, and the first byte from the position
  // on that is not ASCII or may end a line (the walk stops only there).
  std::size_t at = 0, line_start = 0;
  std::ptrdiff_t extra = 0;
  std::size_t special = find_non_ascii_or<'\n', '\r'>(code, 0);
  auto column_at = [&](std::size_t offset) {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(offset - line_start) + extra);
  };
  // Settles the owed segment before one at `next_column` (at the start, the
  // new segment takes its place).
  auto settle = [&](std::size_t next_column) {
    if (carry && next_column > 0) writer.mapped(0, *current, -1);
    carry = false;
  };
  // Walks the code up to byte `target` (or past it, to the end of a line
  // ending that holds it), starting lines on the way.
  auto advance = [&](std::size_t target) {
    if (target <= at) return;
    while (special < target) {
      const unsigned char c = static_cast<unsigned char>(code[special]);
      const std::size_t ending = c == '\n' || c == '\r' || c == 0xE2 ? line_terminator(code, special) : 0;
      if (ending == 0) {
        extra += extra_units(c);
        ++special;
        if (special < code.size() && static_cast<unsigned char>(code[special]) < 0x80)
          special = find_non_ascii_or<'\n', '\r'>(code, special);
        continue;
      }
      settle(column_at(special));
      writer.next_line();
      carry = current != nullptr;
      line_start = special + ending;
      extra = 0;
      special = find_non_ascii_or<'\n', '\r'>(code, line_start);
    }
    at = std::max(target, line_start);
  };

  for (std::size_t m = 0; m < mappings.size(); ++m) {
    const ecmascript::Mapping& mapping = mappings[m];
    advance(std::min(mapping.generated, code.size()));
    if (places[m].line == kNowhere) {
      if (current != nullptr) {
        const std::size_t column = column_at(at);
        settle(column);
        if (writer.line_has_segment()) writer.unmapped(column);
      }
      current = nullptr;
      continue;
    }
    long long name = -1;
    if (!mapping.name.empty()) {
      name = name_index.of(mapping.name);
    }
    const std::size_t column = column_at(at);
    settle(column);
    current = &places[m];
    writer.mapped(column, *current, name);
  }
  advance(code.size());
  settle(column_at(at));
  map.mappings = writer.take();
  return map;
}

}  // namespace tavelle
