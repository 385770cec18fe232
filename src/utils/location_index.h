#pragma once

// Places in a page: the one span, point, position and offset-map pair type
// of every stage (the Markdown tree, the HTML tree, messages), and the line
// index that turns byte offsets into points.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "memory/spare_vector.h"

namespace tavelle {

// The bytes of the page a node stands for, as offsets: [start, end). None
// for what the page does not hold (nodes the passes make). Lines and columns
// come from the page's `LocationIndex` where something needs them. Offsets
// past what 32 bits hold are kept as the largest one that fits (the
// Markdown parser refuses pages that large).
struct Span {
  static constexpr std::uint32_t kNone = UINT32_MAX;
  std::uint32_t start = kNone;
  std::uint32_t end = kNone;

  explicit operator bool() const { return start != kNone; }

  static Span of(std::size_t start, std::size_t end) { return {fit(start), fit(end)}; }

 private:
  static std::uint32_t fit(std::size_t offset) {
    return offset < kNone ? static_cast<std::uint32_t>(offset) : kNone - 1;
  }
};

struct Point {
  std::size_t line = 1;    // 1-based
  std::size_t column = 1;  // 1-based, in bytes
  std::size_t offset = 0;  // 0-based byte offset into the page source
};

struct Position {
  Point start;
  Point end;
};

// Maps offsets in an embedded value (an MDX expression, an ESM block) back
// to the page: pairs of (offset in value, offset in page), ordered by both
// members. An offset o of the value lies at page offset o + (page - value)
// of the last pair whose value offset is not greater than o.
struct OffsetPair {
  std::size_t value_offset;
  std::size_t page_offset;

  bool operator==(const OffsetPair&) const = default;
};

// What ends a line: in a page "\n", "\r\n" (one ending) or a lone "\r";
// ECMAScript source also ends lines at U+2028 and U+2029.
enum class LineEndings : std::uint8_t { Page, Ecmascript };

// Line-start table over a source, built once: maps byte offsets to points.
class LocationIndex {
 public:
  explicit LocationIndex(std::string_view source, LineEndings endings = LineEndings::Page);
  LocationIndex(const LocationIndex&) = default;
  LocationIndex(LocationIndex&&) noexcept = default;
  LocationIndex& operator=(const LocationIndex&) = default;
  LocationIndex& operator=(LocationIndex&&) noexcept = default;
  // The table's storage serves the next index made on this thread.
  ~LocationIndex() { memory::keep_spare<SpareTable>(entries_); }

  // The point of a byte offset; none at or beyond one past the last byte.
  std::optional<Point> point(std::size_t offset) const;
  // The same, searched from `line_hint` (a 1-based line, updated to the
  // line found): offsets near the previous one are found in a few steps,
  // as when the points of a tree are filled in document order.
  std::optional<Point> point(std::size_t offset, std::size_t& line_hint) const;

  // One entry per line ending, the offset just past it, then length + 1:
  // 32 bits each, as a span's offsets. A source too large for them (the
  // Markdown parser refuses such a page) has the one entry 0 and no points.
  const std::vector<std::uint32_t>& entries() const { return entries_; }

  // The text the index was built over (valid while that text is), so that
  // stages handed the index can tell the page's own text from copies.
  std::string_view source() const { return source_; }

 private:
  // Names the thread's spare table apart from other vectors of 32-bit
  // numbers, which are alive while an index is.
  struct SpareTable;
  void build_page_entries(std::string_view source);

  std::string_view source_;
  std::vector<std::uint32_t> entries_;
};

}  // namespace tavelle
