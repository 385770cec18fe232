#pragma once

// Chunks of a test page and checks on offset maps, shared by the scanner tests.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/mdx/scan.h"
#include "unicode/unicode.h"

namespace tavelle::markdown::mdx::testing {

// The lines of page[begin, end), line endings kept; a line that starts with
// `prefix` (or `prefix` without its trailing spaces) loses it, as a
// container prefix (`> `, list indentation) would.
inline std::vector<Chunk> lines_of(std::string_view page, std::string_view prefix = "", std::size_t begin = 0,
                                   std::size_t end = std::string_view::npos) {
  if (end > page.size()) end = page.size();
  std::vector<Chunk> chunks;
  std::size_t i = begin;
  while (i < end) {
    std::size_t j = i;
    while (j < end && page[j] != '\n' && page[j] != '\r') ++j;
    if (j < end && page[j] == '\r' && j + 1 < end && page[j + 1] == '\n') ++j;
    if (j < end) ++j;
    std::size_t start = i;
    std::string_view line = page.substr(start, j - start);
    std::string_view bare = prefix.substr(0, prefix.find_last_not_of(' ') + 1);
    if (!prefix.empty() && line.starts_with(prefix)) {
      start += prefix.size();
    } else if (!bare.empty() && line.starts_with(bare)) {
      start += bare.size();  // `>` alone on its line
    }
    chunks.push_back({page.substr(start, j - start), start});
    i = j;
  }
  return chunks;
}

// Every byte of `value` mapped through `map` is the same byte of the page.
inline void expect_map_lands(std::string_view value, const OffsetMap& map, std::string_view page) {
  ASSERT_FALSE(map.empty());
  for (std::size_t i = 1; i < map.size(); ++i) {
    EXPECT_LT(map[i - 1].value_offset, map[i].value_offset);
    EXPECT_LT(map[i - 1].page_offset, map[i].page_offset);
  }
  for (std::size_t i = 0; i < value.size(); ++i) {
    std::optional<std::size_t> at = map_to_page(map, i);
    ASSERT_TRUE(at.has_value());
    ASSERT_LT(*at, page.size());
    EXPECT_EQ(page[*at], value[i]) << "value offset " << i << " of \"" << value << "\"";
  }
}

// One case of a fixture file: its source and, when rejected, the message and
// offset of the rejection.
struct FixtureCase {
  std::string source;
  std::string error_message;
  std::optional<std::size_t> error_offset;
};

namespace detail {

inline std::optional<std::string> json_string_at(std::string_view line, std::size_t i) {
  if (i >= line.size() || line[i] != '"') return std::nullopt;
  std::string out;
  for (++i; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= line.size()) return std::nullopt;
    switch (line[i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'u': {
        auto hex = [&](std::size_t at) { return static_cast<char32_t>(std::stoul(std::string(line.substr(at, 4)), nullptr, 16)); };
        char32_t c1 = hex(i + 1);
        i += 4;
        if (c1 >= 0xD800 && c1 < 0xDC00 && line.substr(i + 1, 2) == "\\u") {
          char32_t c2 = hex(i + 3);
          c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
          i += 6;
        }
        unicode::append_utf8(out, c1);
        break;
      }
      default: out += line[i]; break;
    }
  }
  return std::nullopt;
}

}  // namespace detail

// Reads the case `name` of the fixture file `file` (in shared/fixtures/mdast).
inline std::optional<FixtureCase> read_fixture_case(const std::string& file, const std::string& name) {
  std::ifstream in(std::string(TAVELLE_SOURCE_DIR "/../shared/fixtures/mdast/") + file);
  std::string needle = "{\"name\":\"" + name + "\"";
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(needle)) continue;
    FixtureCase fixture;
    std::size_t source = line.find("\"source\":");
    if (source == std::string::npos) return std::nullopt;
    std::optional<std::string> text = detail::json_string_at(line, source + 9);
    if (!text) return std::nullopt;
    fixture.source = *text;
    std::size_t error = line.find("\"error\":{\"message\":");
    if (error != std::string::npos) {
      std::optional<std::string> message = detail::json_string_at(line, error + 19);
      if (message) fixture.error_message = *message;
      std::size_t offset = line.find("\"offset\":", error);
      if (offset != std::string::npos && line.compare(offset + 9, 4, "null") != 0) {
        fixture.error_offset = std::stoul(line.substr(offset + 9));
      }
    }
    return fixture;
  }
  return std::nullopt;
}

}  // namespace tavelle::markdown::mdx::testing
