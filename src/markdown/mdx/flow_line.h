#pragma once

// Whether a line that starts with a tag or an expression is a flow line (it
// holds nothing but tags, expressions and white space) or a paragraph line
// with text JSX or text expressions.

#include <cstdint>
#include <vector>

#include "markdown/mdx/expression.h"
#include "markdown/mdx/jsx_tag.h"
#include "markdown/mdx/scan.h"

namespace tavelle::markdown::mdx {

struct FlowItem {
  enum class Kind : std::uint8_t { Tag, Expression };
  Kind kind = Kind::Tag;
  Tag tag;                // Kind::Tag
  Expression expression;  // Kind::Expression
  Location start;
  Location end;
};

struct FlowLine {
  enum class Outcome : std::uint8_t {
    Flow,   // only white space, tags and expressions up to the end of the line
    Text,   // something else follows: the line is paragraph text
    Error,  // a tag or expression after the first one is malformed
  };
  Outcome outcome = Outcome::Text;
  // Flow: the further tags and expressions, in order, so that they need not
  // be scanned again.
  std::vector<FlowItem> items;
  // Flow: where the line ends (its line ending, or the end of its chunk),
  // after any trailing spaces and tabs.
  Location end;
  ScanError error;  // Error
};

// Classifies what follows a tag or expression that ends at `after`.
FlowLine classify_rest_of_line(Chunks chunks, Location after, const ScanOptions& options = {});

// The same for the whole line from `start`, where a tag or expression must
// begin (after the line's indentation): Flow with every tag and expression of
// the line in `items`, Text when the line does not start with one (such as
// `< b`) or has other text after them, Error when one of them is malformed.
FlowLine classify_line(Chunks chunks, Location start, const ScanOptions& options = {});

// `classify_rest_of_line` for a single line: whether `rest` holds only
// spaces and tabs (up to a line ending), tags and expressions. A tag or expression that does not
// end on this line, or is malformed, makes it not flow.
bool rest_is_flow(std::string_view rest, const ScanOptions& options = {});

}  // namespace tavelle::markdown::mdx
