#include "compiler/embedded_code.h"

namespace tavelle {

markdown::EsmCheckResult checkEsm(std::string_view text) {
  (void)text;
  return markdown::EsmOk{};
}

std::optional<EmbeddedFailure> skipWhitespaceAndComments(std::string_view text, std::size_t start,
                                                         std::string_view parser_name) {
  const std::string prefix = "Could not parse expression with " + std::string(parser_name) + ": ";
  bool block_comment = false;
  bool line_comment = false;
  std::size_t i = start;
  while (i < text.size()) {
    char c = text[i];
    if (block_comment) {
      if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
        block_comment = false;
        i += 2;
      } else {
        ++i;
      }
    } else if (line_comment) {
      if (c == '\r' || c == '\n') line_comment = false;
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      block_comment = true;
      i += 2;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      line_comment = true;
      i += 2;
    } else if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
      ++i;
    } else {
      return EmbeddedFailure{static_cast<std::uint32_t>(i), prefix + "Unexpected content after expression"};
    }
  }
  if (block_comment) {
    return EmbeddedFailure{static_cast<std::uint32_t>(i),
                           prefix + "Unexpected unclosed multiline comment, expected closing: `*/`"};
  }
  if (line_comment) {
    return EmbeddedFailure{static_cast<std::uint32_t>(i),
                           prefix + "Unexpected unclosed line comment, expected line ending: `\\n`"};
  }
  return std::nullopt;
}

std::optional<std::size_t> relativeToAbsolute(const hast::OffsetMap& map, std::size_t relative) {
  const std::pair<std::size_t, std::size_t>* found = nullptr;
  for (const auto& pair : map) {
    if (pair.first > relative) break;
    found = &pair;
  }
  if (found == nullptr) return std::nullopt;
  return relative + found->second - found->first;
}

std::optional<hast::Point> relativeToPoint(const hast::OffsetMap& map, std::size_t relative,
                                           const LocationIndex* location) {
  if (location == nullptr) return std::nullopt;
  std::optional<std::size_t> absolute = relativeToAbsolute(map, relative);
  if (!absolute) return std::nullopt;
  std::optional<LocationPoint> point = location->point(*absolute);
  if (!point) return std::nullopt;
  return hast::Point{point->line, point->column, point->offset};
}

}  // namespace tavelle
