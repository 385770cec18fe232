/*
 * Runs the block parser over one page and returns either the finished document or an error placed
 * by line and column.
 */
#include "markdown/parser.h"

#include <algorithm>
#include <optional>

#include "markdown/internal.h"

namespace tavelle::markdown {

void run_block_parser(detail::ParseContext& context);

ParseResult parse(std::string_view source, const ParseOptions& options, const LocationIndex* location) {
  // Spans hold 32-bit offsets.
  if (source.size() >= mdast::Span::kNone) return ParseError{"Cannot parse a page of 4 GB or more", {}, false};
  mdast::Document document;
  std::optional<LocationIndex> own;
  // `own` lives until the return, so the pointer held by the context stays valid during the parse.
  if (location == nullptr) location = &own.emplace(source);
  detail::ParseContext context{source, &options, &document, {}, {}, {}};
  context.lines = location;
  run_block_parser(context);
  if (context.error) {
    ParseError error = std::move(*context.error);
    // The offset is capped at the page size before the lookup.
    error.point = *location->point(std::min(error.point.offset, source.size()));
    return error;
  }
  return document;
}

}  // namespace tavelle::markdown
