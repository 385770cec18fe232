#include "compiler/source_map.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace tavelle {

namespace {

// UTF-16 code units of the UTF-8 text [from, to): one per byte that begins a
// character, two for a character beyond the Basic Multilingual Plane. A byte
// that is no UTF-8 counts one, as the U+FFFD that replaces it.
std::size_t utf16_units(std::string_view text, std::size_t from, std::size_t to) {
  std::size_t units = 0;
  std::size_t i = from;
  while (i < to) {
    if (i + 8 <= to) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        units += 8;
        i += 8;
        continue;
      }
    }
    const unsigned char c = static_cast<unsigned char>(text[i++]);
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 && c <= 0xF4 ? 2 : 1;
  }
  return units;
}

constexpr std::uint32_t kNowhere = UINT32_MAX;

struct PagePlace {
  std::uint32_t line = kNowhere;  // from 0; kNowhere: the mapping has no place in the page
  std::uint32_t column = 0;       // UTF-16 code units from the line start
};

// The page places of the mappings, by one walk over the page in offset
// order.
std::vector<PagePlace> page_places(const std::vector<ecmascript::Mapping>& mappings, std::string_view page,
                                   const LocationIndex& location) {
  std::vector<PagePlace> places(mappings.size());
  // (page offset, mapping) in one number each, to sort.
  std::vector<std::uint64_t> order;
  order.reserve(mappings.size());
  for (std::size_t i = 0; i < mappings.size() && i <= UINT32_MAX; ++i) {
    const std::uint32_t source = mappings[i].source;
    if (source != 0 && source - 1 <= page.size()) order.push_back(std::uint64_t{source - 1} << 32 | i);
  }
  // Not in page order: after each node the code maps back to the start of
  // the one around it.
  std::sort(order.begin(), order.end());
  const std::vector<std::size_t>& line_ends = location.entries();
  std::size_t line = 0, at = 0, column = 0;
  for (const std::uint64_t entry : order) {
    const std::size_t offset = entry >> 32;
    while (line < line_ends.size() && line_ends[line] <= offset) {
      at = line_ends[line++];
      column = 0;
    }
    column += utf16_units(page, at, offset);
    at = offset;
    if (line >= kNowhere || column > UINT32_MAX) continue;
    places[entry & 0xFFFFFFFFu] = {static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(column)};
  }
  return places;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes `value` in Base64 VLQ at `out`; gives the end. At most 14 digits.
char* write_vlq(char* out, long long value) {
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

// Writes the segments of one code line after another.
class SegmentWriter {
 public:
  explicit SegmentWriter(std::string& out) : out_(out) {}

  void next_line() {
    out_ += ';';
    line_has_segment_ = false;
    column_ = 0;
  }
  bool line_has_segment() const { return line_has_segment_; }

  // A segment without a source: the text from `column` on comes from no
  // place of the page.
  void unmapped(std::size_t column) {
    char segment[kSegmentSize];
    out_.append(segment, start(segment, column) - segment);
  }

  void mapped(std::size_t column, const PagePlace& place, long long name) {
    char segment[kSegmentSize];
    char* end = start(segment, column);
    *end++ = 'A';  // the one source, index 0 as before
    end = write_vlq(end, static_cast<long long>(place.line) - line_);
    line_ = place.line;
    end = write_vlq(end, static_cast<long long>(place.column) - page_column_);
    page_column_ = place.column;
    if (name >= 0) {
      end = write_vlq(end, name - name_);
      name_ = name;
    }
    out_.append(segment, end - segment);
  }

 private:
  static constexpr std::size_t kSegmentSize = 1 + 5 * 14;

  char* start(char* segment, std::size_t column) {
    char* end = segment;
    if (line_has_segment_) *end++ = ',';
    end = write_vlq(end, static_cast<long long>(column) - static_cast<long long>(column_));
    column_ = column;
    line_has_segment_ = true;
    return end;
  }

  std::string& out_;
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

}  // namespace

void appendVlq(std::string& out, long long value) {
  char digits[14];
  out.append(digits, write_vlq(digits, value) - digits);
}

SourceMap buildSourceMap(std::string_view code, const std::vector<ecmascript::Mapping>& mappings,
                         std::string_view page, const LocationIndex& location) {
  SourceMap map;
  const std::vector<PagePlace> places = page_places(mappings, page, location);
  std::unordered_map<std::string_view, long long> name_index;
  map.mappings.reserve(mappings.size() * 6);
  SegmentWriter writer(map.mappings);

  // Where the text at the walk's position comes from (null: no place of the
  // page), and whether the current line began inside that text and still
  // owes it a segment at its start.
  const PagePlace* current = nullptr;
  bool carry = false;
  std::size_t at = 0, column = 0;
  // Settles the owed segment before one at `next_column` (at the start, the
  // new segment takes its place).
  auto settle = [&](std::size_t next_column) {
    if (carry && next_column > 0) writer.mapped(0, *current, -1);
    carry = false;
  };
  // Walks the code up to byte `target`, counting columns and starting lines.
  auto advance = [&](std::size_t target) {
    std::size_t i = at, units = column;
    while (i < target) {
      // Eight printable ASCII bytes at a time: no line ends there.
      if (i + 8 <= target) {
        std::uint64_t word;
        std::memcpy(&word, code.data() + i, 8);
        if (((word | (word - 0x2020202020202020ull)) & 0x8080808080808080ull) == 0) {
          units += 8;
          i += 8;
          continue;
        }
      }
      const unsigned char c = static_cast<unsigned char>(code[i]);
      const std::size_t ending = c == '\n' || c == '\r' || c == 0xE2 ? line_terminator(code, i) : 0;
      if (ending == 0) {
        if ((c & 0xC0) != 0x80) units += c >= 0xF0 && c <= 0xF4 ? 2 : 1;
        ++i;
        continue;
      }
      settle(units);
      i += ending;
      writer.next_line();
      units = 0;
      carry = current != nullptr;
    }
    at = i;
    column = units;
  };

  for (std::size_t m = 0; m < mappings.size(); ++m) {
    const ecmascript::Mapping& mapping = mappings[m];
    advance(std::min(mapping.generated, code.size()));
    if (places[m].line == kNowhere) {
      if (current != nullptr) {
        settle(column);
        if (writer.line_has_segment()) writer.unmapped(column);
      }
      current = nullptr;
      continue;
    }
    long long name = -1;
    if (!mapping.name.empty()) {
      auto [it, added] = name_index.try_emplace(mapping.name, static_cast<long long>(map.names.size()));
      if (added) map.names.emplace_back(mapping.name);
      name = it->second;
    }
    settle(column);
    current = &places[m];
    writer.mapped(column, *current, name);
  }
  advance(code.size());
  settle(column);
  return map;
}

}  // namespace tavelle
