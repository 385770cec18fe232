#pragma once

// Shared between the block and the inline parser: the leaf contents waiting
// for inline parsing, definitions, the mapping from inline buffers back to
// the page, and the MDX scanners. The character classes and the other shared
// scanners are in scanners.h.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "markdown/mdast.h"
#include "markdown/parser.h"
#include "markdown/scanners.h"

namespace tavelle::markdown::detail {

// One piece of a leaf block's content: the bytes [start, end) of the page,
// preceded by `virtual_spaces` spaces that stand for the unconsumed part of a
// tab.
// (Offsets in 32 bits, as the parser takes no page of 4 GB or more: the
// parser keeps one segment per line of every leaf until the inline parse.)
struct Segment {
  std::uint32_t start;
  std::uint32_t end;
  std::uint32_t virtual_spaces;
  // where the line's content began before its indentation was stripped
  std::uint32_t indent_start = 0;
  // continues the previous segment on the same line (no line ending between)
  bool joined = false;
  // the container prefix took part of a tab at indent_start
  bool indent_in_tab = false;
  // the column of the line at indent_start (inside that tab then)
  std::uint32_t indent_column = 0;

  // The bytes [start, end) of a line, nothing added in front.
  static Segment of(std::size_t start, std::size_t end, std::size_t indent_start = 0) {
    return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), 0,
            static_cast<std::uint32_t>(indent_start)};
  }
};

// Where the inline content of a leaf lives: `text` is either a view of the
// page or a buffer in the document arena, and `map` says which page offset
// every buffer offset comes from.
struct InlineSource {
  std::string_view text;
  struct Piece {
    std::size_t buffer_offset;
    std::size_t page_offset;
    std::size_t virtual_spaces;
    // where the line's text began in the page before its indentation was
    // stripped, and the column there
    std::size_t indent_start = 0;
    std::uint32_t indent_column = 0;
    bool indent_in_tab = false;
  };
  std::vector<Piece> pieces;
  // a paragraph: the end of its last line, white space included, where a
  // construct left open reaches the end of the text (npos: the text's end)
  std::size_t end_page = std::string_view::npos;

  std::size_t to_page(std::size_t buffer_offset) const { return page_in(piece_at(buffer_offset), buffer_offset); }
  // The same for offsets that mostly come in order: the piece is looked for
  // forward from `piece`, the one found last, which it then holds.
  std::size_t to_page(std::size_t buffer_offset, std::size_t& piece) const {
    std::size_t k = piece;
    if (k >= pieces.size() || pieces[k].buffer_offset > buffer_offset) {
      k = static_cast<std::size_t>(&piece_at(buffer_offset) - pieces.data());
    } else {
      while (k + 1 < pieces.size() && pieces[k + 1].buffer_offset <= buffer_offset) ++k;
    }
    piece = k;
    return page_in(pieces[k], buffer_offset);
  }
  // Whether the buffer offsets [from, to) come from consecutive page offsets
  // (inside one piece, past its virtual spaces).
  bool contiguous(std::size_t from, std::size_t to) const {
    if (pieces.empty()) return false;
    const Piece& p = piece_at(from);
    if (from < p.buffer_offset || from - p.buffer_offset < p.virtual_spaces) return false;
    const std::size_t next = static_cast<std::size_t>(&p - pieces.data()) + 1;
    return next >= pieces.size() || pieces[next].buffer_offset >= to;
  }
  // Where the line whose text starts at `buffer_offset` begins in the page
  // after its container prefix (before the leaf's own indentation).
  std::size_t line_start(std::size_t buffer_offset) const;

 private:
  static std::size_t page_in(const Piece& p, std::size_t buffer_offset) {
    std::size_t delta = buffer_offset - p.buffer_offset;
    if (delta < p.virtual_spaces) return p.page_offset > 0 ? p.page_offset - 1 : 0;
    return p.page_offset + (delta - p.virtual_spaces);
  }
  const Piece& piece_at(std::size_t buffer_offset) const {
    std::size_t lo = 0, hi = pieces.size();
    while (hi - lo > 1) {
      std::size_t mid = (lo + hi) / 2;
      if (pieces[mid].buffer_offset <= buffer_offset) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    return pieces[lo];
  }
};

struct DefinitionEntry {
  std::string_view url;
  std::optional<std::string_view> title;
};

// State shared by the two phases of one parse.
// How the faults of a rejected page rank: the first fault of the block
// structure (flow constructs, ESM) comes first, as the blocks are read before
// any inline content; then the first fault of inline content; then the first
// fault of the tree (tags that do not match or nest), in page order.
enum class ErrorRank : std::uint8_t { Flow, Text, Structure };

struct ParseContext {
  std::string_view source;
  const ParseOptions* options;
  mdast::Document* document;
  // normalised label → the first definition with that label
  std::unordered_map<std::string, DefinitionEntry> definitions;
  std::unordered_set<std::string> footnotes;
  // the rejection to report, if any, and how it ranks (see `fail`)
  std::optional<ParseError> error;
  ErrorRank error_rank = ErrorRank::Structure;
  std::size_t error_order = 0;
  bool rejected_in_flow() const { return error && error_rank == ErrorRank::Flow; }
  // the page's line index: where every line ends
  const LocationIndex* lines = nullptr;

  std::string_view copy(std::string_view text) { return document->arena.copy(text); }
  // The identifier of a normalised label, in the arena: its lower case (a
  // label of ASCII only is lower case already).
  std::string_view identifier(std::string_view key);
  // The page's text as a node value: a NUL reads as U+FFFD, as everywhere
  // in a page (copied to the arena only when there is one).
  std::string_view without_nul(std::string_view text) {
    return text.find('\0') == std::string_view::npos ? text : replace_nul(text);
  }
  std::string_view replace_nul(std::string_view text);
};

// Decodes escapes and references of string content into a view of the
// page when there is nothing to decode, else into the document arena.
std::string_view decode_string_view(ParseContext& context, std::string_view text);

// The inline parser's working stores, made once per page and reused by
// every leaf in turn.
struct InlineBuffers;
class InlineScratch {
 public:
  InlineScratch();
  ~InlineScratch();
  InlineScratch(const InlineScratch&) = delete;
  InlineScratch& operator=(const InlineScratch&) = delete;
  InlineBuffers& buffers() { return *buffers_; }

 private:
  std::unique_ptr<InlineBuffers> buffers_;
};

// Parses the inline content of `node` from `input`, appending children.
// False when the text nodes made hold no autolink literal that the scan
// left unlinked, so that no pass over them needs to look.
bool parse_inline(ParseContext& context, mdast::Node* node, const InlineSource& input, InlineScratch& scratch);

}  // namespace tavelle::markdown::detail

namespace tavelle::markdown::detail {

// ---------------------------------------------------------------- MDX

// One attribute as scanned: offsets are into the scanned text.
struct JsxAttributeScan {
  mdast::JsxAttribute::Kind kind = mdast::JsxAttribute::Kind::Attribute;
  mdast::JsxAttribute::ValueKind value_kind = mdast::JsxAttribute::ValueKind::None;
  std::string name;
  std::size_t value_start = 0, value_end = 0;  // string contents or expression contents
  std::size_t start = 0, end = 0;
};

struct JsxTagScan {
  bool closing = false;
  std::size_t slash = 0;  // closing tags: the `/`
  // closing tags: the first attribute or self-closing slash, which the tag
  // may not have (npos: none)
  std::size_t closing_extra = std::string_view::npos;
  bool closing_extra_is_slash = false;
  bool self_closing = false;
  bool has_name = false;  // no name: a fragment
  std::string name;
  std::vector<JsxAttributeScan> attributes;
  std::size_t start = 0;
  std::size_t end = 0;  // after `>`
};

// What nesting needs of a tag: `name` is a view that must outlive its use.
struct TagShape {
  std::string_view name;
  std::size_t start = 0, end = 0, slash = 0;
  std::size_t closing_extra = std::string_view::npos;
  bool closing = false, self_closing = false, has_name = false, closing_extra_is_slash = false;
};

inline TagShape shape_of(const JsxTagScan& tag, std::string_view name) {
  return TagShape{name,        tag.start,        tag.end,      tag.slash,
                  tag.closing_extra, tag.closing, tag.self_closing, tag.has_name, tag.closing_extra_is_slash};
}

enum class ScanStatus : std::uint8_t { Ok, NotATag, Error };

struct ScanError {
  std::string message;
  std::size_t offset = 0;  // into the scanned text
};

// Where the expression whose `{` is at an offset of the scanned text ends
// (see `scan_expression`).
using ExpressionEnd = std::function<std::size_t(std::size_t)>;

// A JSX tag at text[at] == '<'. NotATag when `<` is followed by white space.
// Attribute expressions end where `expression_end` says, by default where
// `scan_expression` finds.
ScanStatus scan_jsx_tag(std::string_view text, std::size_t at, JsxTagScan& tag, ScanError& error,
                        const ExpressionEnd* expression_end = nullptr);

// The end of the brace-matched expression whose `{` is at text[at]: the
// offset of the closing `}`, or npos when the text ends first.
std::size_t scan_expression(std::string_view text, std::size_t at);

// Records a rejection of the page (see `ErrorRank`): a fault of a flow
// construct, which ends the reading of the page, and one of inline content.
void fail(ParseContext& context, std::string message, std::size_t page_offset);
void fail_text(ParseContext& context, std::string message, std::size_t page_offset);
// The same, for an import or export block that the ESM check rejected.
void fail_esm(ParseContext& context, std::string message, std::size_t page_offset);
// A fault of the tree, found at `order` (a page offset: where the tag, or the
// node that ends with an element open in it, ends).
void fail_structure(ParseContext& context, std::string message, std::size_t page_offset, std::size_t order);

// The innermost open JSX element, as a closing tag is checked against it.
struct OpenElement {
  std::string_view name;
  bool has_name;
  // where its opening tag lies in the page (npos: not known)
  std::size_t tag_start = std::string_view::npos;
  std::size_t tag_end = std::string_view::npos;
};

// Records the fault of a closing tag with nothing open (`open` null), with
// attributes or a self-closing slash, or with another name than the open
// element; false then. Offsets of `tag` go to the page through `to_page`.
bool check_closing_tag(ParseContext& context, const TagShape& tag, const OpenElement* open,
                       const std::function<std::size_t(std::size_t)>& to_page);
// An element named `name`, whose opening tag spans `tag_start`..`tag_end` of
// the page, still open when a node of type `ended` (its parent) ends; the
// fault is placed at the start of that node and names the tag's place.
void fail_unclosed(ParseContext& context, std::string_view name, std::size_t tag_start, std::size_t tag_end,
                   mdast::NodeType ended, std::size_t page_offset, std::size_t order);
// A closing tag for the element `name` met inside a node of type `inside`
// that began after that element (and spans `inside_start`..`inside_end` of
// the page, when known: npos otherwise).
void fail_crossing(ParseContext& context, std::string_view name, mdast::NodeType inside, std::size_t page_offset,
                   std::size_t order, std::size_t inside_start = std::string_view::npos,
                   std::size_t inside_end = std::string_view::npos);

// A tag of inline content, kept in page order while the text is scanned.
// Opening and self-closing tags are their (still empty) element; a closing
// tag stands in the tree as a placeholder node until the elements nest. An
// element that could take its content at once counts as self-closing.
struct TextTag {
  mdast::Node* node;
  TagShape tag;  // the name in the document's arena
};

// Nests the content between an opening tag and its closing tag into the
// element once emphasis and links are resolved, in which tags take no part:
// an element must end in the node it began in, as the tags must match.
// Records the first fault and stops there. `root` holds page offsets, its
// descendants offsets of the text that `to_page` maps.
void nest_text_elements(ParseContext& context, mdast::Node* root, const std::vector<TextTag>& tags,
                        const std::function<std::size_t(std::size_t)>& to_page);

// The attribute array of a JSX node, with values decoded. `to_page` maps
// offsets of the scanned text to the page.
std::span<mdast::JsxAttribute> make_attributes(ParseContext& context, std::string_view text, const JsxTagScan& tag,
                                               const std::function<std::size_t(std::size_t)>& to_page);

// An offset map for `value`, a slice [start, end) of `text`, whose bytes come
// from the page through `to_page` (contiguous runs become one pair).
mdast::OffsetMap make_offset_map(ParseContext& context, std::size_t start, std::size_t end,
                                 const std::function<std::size_t(std::size_t)>& to_page);
// The same, the page offset of every byte of `text` (and of its end) given
// in `page_of`; offsets past it read as its last.
mdast::OffsetMap make_offset_map(ParseContext& context, std::size_t start, std::size_t end,
                                 std::span<const std::size_t> page_of);
// The same for offsets that only grow (as those of flow text do).
mdast::OffsetMap make_offset_map_of_rising(ParseContext& context, std::size_t start, std::size_t end,
                                           std::span<const std::size_t> page_of);

}  // namespace tavelle::markdown::detail
