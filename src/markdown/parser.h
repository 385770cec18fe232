#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "markdown/mdast.h"

namespace tavelle::markdown {

// Which constructs the parser recognises. A construct that is off is not
// recognised at all: its syntax is read as whatever else it can be.
struct Constructs {
  bool attention = true;
  bool autolink = true;
  bool block_quote = true;
  bool character_escape = true;
  bool character_reference = true;
  bool code_indented = true;
  bool code_fenced = true;
  bool code_text = true;
  bool definition = true;
  bool frontmatter = false;
  bool gfm_autolink_literal = false;
  bool gfm_footnote_definition = false;
  bool gfm_label_start_footnote = false;
  bool gfm_strikethrough = false;
  bool gfm_table = false;
  bool gfm_task_list_item = false;
  bool hard_break_escape = true;
  bool hard_break_trailing = true;
  bool heading_atx = true;
  bool heading_setext = true;
  bool html_flow = true;
  bool html_text = true;
  bool label_start_image = true;
  bool label_start_link = true;
  bool label_end = true;
  bool list_item = true;
  bool math_flow = false;
  bool math_text = false;
  bool mdx_esm = false;
  bool mdx_expression_flow = false;
  bool mdx_expression_text = false;
  bool mdx_jsx_flow = false;
  bool mdx_jsx_text = false;
  bool thematic_break = true;
};

// What the ESM check says of a candidate ESM block.
struct EsmOk {};
struct EsmError {
  std::string message;
  std::size_t offset = 0;  // byte offset into the checked text
};
struct EsmIncomplete {
  std::string message;
  // where the fault is when no more text comes (npos: the end of the text)
  std::size_t offset = std::string_view::npos;
};
using EsmCheckResult = std::variant<EsmOk, EsmError, EsmIncomplete>;
using EsmCheck = std::function<EsmCheckResult(std::string_view text)>;

// Work done by one parse, counted for tests and benchmarks that check that
// it grows in proportion to the page.
struct ParseWork {
  // delimiter runs passed over while looking for emphasis openers
  std::size_t emphasis_steps = 0;
  // bytes of ESM code handed to the ESM check
  std::size_t esm_checked_bytes = 0;
};

struct ParseOptions {
  Constructs constructs;
  // GFM strikethrough with a single tilde.
  bool single_tilde = false;
  // Called for every candidate ESM block; when empty, every block is ok.
  EsmCheck check_esm;
  // When set, receives the work counts of each parse.
  ParseWork* work = nullptr;
};

// A rejected page: what was found and expected, and where.
struct ParseError {
  std::string message;
  mdast::Point point;
  // The ESM check rejected an import or export block.
  bool esm = false;
};

using ParseResult = std::variant<mdast::Document, ParseError>;

// Parses `source` into an mdast document. The returned tree holds views of
// `source`, which must outlive it; its nodes' places are spans of page
// offsets. The lines of the page (and the line and column of an error) come
// from `location`, the page's line index, when one is given (it must index
// `source`); otherwise the parser builds its own. Pages of 4 GB or more are
// refused.
ParseResult parse(std::string_view source, const ParseOptions& options, const LocationIndex* location = nullptr);

}  // namespace tavelle::markdown
