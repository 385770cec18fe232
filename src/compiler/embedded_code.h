#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hast/hast.h"
#include "utils/location_index.h"
#include "ecmascript/ast.h"
#include "markdown/parser.h"
#include "utils/diagnostic.h"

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

// Where an embedded expression stands: in braces in the content, as an
// attribute in braces (which must be one spread), or as an attribute value.
enum class ExpressionKind : std::uint8_t { expression, attributeSpread, attributeValue };

// The module items of one ESM block, their spans placed in the page, or the
// fault with its place in the page. Nodes and their strings live in `arena`.
// A block is checked on its own here; checkEsmModule checks the blocks of a
// page together.
std::variant<std::vector<ecmascript::Node*>, Diagnostic> parseEsmToItems(memory::Arena& arena, std::string_view value,
                                                                         const hast::OffsetMap& offset_map,
                                                                         const LocationIndex* location);

// The items of all ESM blocks of a page (page spans, in page order) as the
// one module they become: no name declared or exported twice across blocks,
// no `export {x}` of a name that no block declares or imports, and no
// declaration of a name the compiled page declares itself beside them
// (`MDXContent`, `_createMdxContent`, the provider import, the missing
// reference check, and `MDXLayout` when the page has a layout). The first
// fault, placed in the page like a fault of one block, or nothing.
std::optional<Diagnostic> checkEsmModule(const std::vector<ecmascript::Node*>& items, const LocationIndex* location);

// Whether an export specifier exports the name "default" (the page's layout),
// written as an identifier or as a string, or implied by `export {default}
// from …`.
bool exportsDefault(const ecmascript::Node* specifier);

// One embedded expression with page spans, or the fault. A null expression
// means that the braces held only white space and comments (kind
// `expression` only).
std::variant<ecmascript::Node*, Diagnostic> parseExpressionToTree(memory::Arena& arena, std::string_view value,
                                                                  ExpressionKind kind,
                                                                  const hast::OffsetMap& offset_map,
                                                                  const LocationIndex* location);

// Moves every span below `node` from embedded-text offsets to page offsets;
// spans that cannot be placed become empty.
void mapSpansToPage(ecmascript::Node* node, const hast::OffsetMap& offset_map);

// Moves every span below `node` back by `amount` bytes; spans that start
// inside the first `amount` bytes become empty.
void shiftSpans(ecmascript::Node* node, std::uint32_t amount);

}  // namespace tavelle
