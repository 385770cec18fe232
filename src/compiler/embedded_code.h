#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "compiler/hast.h"
#include "compiler/location_index.h"
#include "markdown/parser.h"

namespace tavelle {

// Whether a candidate ESM block of an MDX page is complete, incomplete (more
// lines might still make it valid) or wrong.
markdown::EsmCheckResult checkEsm(std::string_view text);

// A failure inside embedded code: an offset into the embedded text and what
// went wrong.
struct EmbeddedFailure {
  std::uint32_t offset = 0;
  std::string message;
};

// Skips white space and comments from `start`. Fails on any other content,
// and on a comment left open at the end (a line comment must end with a line
// break, because the closing brace of the expression follows the text).
// `parser_name` names the parser in the messages.
std::optional<EmbeddedFailure> skipWhitespaceAndComments(std::string_view text, std::size_t start,
                                                         std::string_view parser_name);

// An offset of an embedded value mapped to the page through its offset map:
// the last pair whose value offset is not greater than `relative` decides.
std::optional<std::size_t> relativeToAbsolute(const hast::OffsetMap& map, std::size_t relative);

// The same, as a page point.
std::optional<hast::Point> relativeToPoint(const hast::OffsetMap& map, std::size_t relative,
                                           const LocationIndex* location);

}  // namespace tavelle
