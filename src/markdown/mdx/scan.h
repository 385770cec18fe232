#pragma once

// Shared vocabulary of the MDX scanners: the text they read (chunks: the
// pieces of consecutive lines that a construct can see, with the container
// prefixes already taken off), positions in that text, offset maps from
// collected values back to the page, and rejections.
//
// Each scanner comes twice: as a function over all the chunks a construct
// can see (`scan_jsx_tag`, `scan_expression`, `read_esm_block`), and as a
// scanner object fed one chunk at a time (`TagScanner`, `ExpressionScanner`,
// `EsmBlockReader`) for a block parser that learns the next line's content
// only after it has matched that line's container prefixes. An error at the
// end of the input lies at the end of the last chunk: for a construct in
// flow that is the end of its container or page, for one in a paragraph the
// end of the paragraph's last line, before its line ending.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/mdast.h"

namespace tavelle::markdown::mdx {

// One piece of a line: a view into the page and the page offset of its first
// byte. A chunk normally runs to the end of its line, line ending included.
struct Chunk {
  std::string_view text;
  std::size_t offset = 0;
};
using Chunks = std::span<const Chunk>;

// A position in a sequence of chunks: the chunk and the byte within it.
// `index == chunks[chunk].text.size()` is the end of that chunk.
struct Location {
  std::size_t chunk = 0;
  std::size_t index = 0;
  friend bool operator==(const Location&, const Location&) = default;
};

// The page offset of a location (the end of the last chunk for a location
// past the end).
std::size_t page_offset(Chunks chunks, Location location);

// Pairs (offset in value, offset in page), ordered by both members; the first
// pair is (0, page offset of the value's first byte). A new pair starts
// wherever the value continues at a page offset that is not the next byte.
using OffsetMap = std::vector<mdast::OffsetPair>;

// The page offset of `value_offset` through `map`: the last pair whose value
// offset is not greater than it decides. Absent for an empty map.
std::optional<std::size_t> map_to_page(const OffsetMap& map, std::size_t value_offset);

// Collects a value from pieces of chunks and builds its offset map as it
// goes: the first pair is (0, start), moved to the first piece when the
// value does not begin at `start`; a piece that does not continue at the
// next page byte opens a new pair.
class ValueBuilder {
 public:
  void start(std::size_t page) {
    text_.clear();
    map_.clear();
    map_.push_back({0, page});
    next_page_ = page;
  }
  void append(std::string_view piece, std::size_t page) {
    if (piece.empty()) return;
    if (page != next_page_) {
      if (text_.empty()) {
        map_.back().page_offset = page;
      } else {
        map_.push_back({text_.size(), page});
      }
    }
    text_.append(piece);
    next_page_ = page + piece.size();
  }
  const std::string& text() const { return text_; }
  std::string& text() { return text_; }
  OffsetMap& map() { return map_; }
  const OffsetMap& map() const { return map_; }

 private:
  std::string text_;
  OffsetMap map_;
  std::size_t next_page_ = 0;
};

// A rejected construct: what was found, where, and what was expected, and the
// page offset at which scanning stopped.
struct ScanError {
  std::string message;
  std::size_t offset = 0;
};

struct ScanOptions {
  // On every line of a value after its first, up to this many columns of
  // leading spaces and tabs are indentation, not part of the value.
  std::size_t continuation_indent = 2;
};

// What an incremental scanner says after it has been fed a chunk.
enum class Step : std::uint8_t {
  NeedMore,  // the construct continues past this chunk: feed the next one or finish
  Done,      // the construct ended inside this chunk
  NotATag,   // `<` followed by white space: plain text, nothing consumed
  Error,     // rejected; the error says why and where
};

}  // namespace tavelle::markdown::mdx
