/*
 * Turns positions in scanned text back into page offsets, and does byte-level work that the
 * scanners share. Brace matching appends text to a ValueBuilder, whose pairs later let a value
 * offset be traced to the page. These functions keep no state between calls: the caller holds the
 * brace depth and the builder from chunk to chunk.
 */
#include "markdown/mdx/scan.h"

#include <cstdio>

#include "markdown/mdx/scan_internal.h"

namespace tavelle::markdown::mdx {

std::size_t page_offset(Chunks chunks, Location location) {
  if (chunks.empty()) return 0;
  if (location.chunk >= chunks.size()) {
    return chunks.back().offset + chunks.back().text.size();
  }
  return chunks[location.chunk].offset + location.index;
}

std::optional<std::size_t> map_to_page(const OffsetMap& map, std::size_t value_offset) {
  const mdast::OffsetPair* found = nullptr;
  // Binary search for the last pair not after `value_offset`.
  std::size_t low = 0, high = map.size();
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    // An equal offset also moves right, so the first byte of a piece uses its own pair. With pairs
    // (0, 10) and (5, 20), value offset 7 gives 20 + 2 = 22.
    if (map[middle].value_offset <= value_offset) {
      found = &map[middle];
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (found == nullptr) return std::nullopt;
  return found->page_offset + (value_offset - found->value_offset);
}

namespace detail {

std::string describe_character(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  if (c < 0x21 || c == 0x7F || c == '`' || (c >= 0x80 && c < 0xA0) || is_space(c)) {
    return std::string("character ") + code;
  }
  std::string out = "character `";
  unicode::append_utf8(out, c);
  out += "` (";
  out += code;
  out += ")";
  return out;
}

std::size_t skip_indent(std::string_view text, std::size_t begin, std::size_t limit) {
  std::size_t column = 0;
  std::size_t i = begin;
  while (i < text.size()) {
    std::size_t next;
    if (text[i] == ' ') {
      next = column + 1;
    } else if (text[i] == '\t') {
      // A tab at column 1 leads to column 4; with a limit of 2 it stays in the text.
      next = column + 4 - column % 4;
    } else {
      break;
    }
    if (next > limit) break;
    column = next;
    ++i;
  }
  return i;
}

std::size_t scan_braces(std::string_view text, std::size_t begin, std::size_t chunk_offset,
                        std::size_t& depth, ValueBuilder& value) {
  std::size_t run = begin;
  for (std::size_t i = begin; i < text.size(); ++i) {
    char c = text[i];
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      // `depth` leaves out the outer opening brace, so a closing brace at zero is its partner and
      // stays out of the value.
      if (depth == 0) {
        value.append(text.substr(run, i - run), chunk_offset + run);
        return i + 1;
      }
      --depth;
    }
  }
  value.append(text.substr(run), chunk_offset + run);
  return std::string_view::npos;
}

}  // namespace detail
}  // namespace tavelle::markdown::mdx
