/*
 * Collects the text between a pair of braces, together with a map from that text back to page
 * offsets. `feed` takes one chunk after another until it returns something other than NeedMore,
 * `finish` turns input that ran out into an error, and `scan_expression` drives both over chunks
 * already at hand. The brace depth and the collected text stay in the scanner between calls, so an
 * expression can run over several lines.
 */
#include "markdown/mdx/expression.h"

#include <utility>

#include "markdown/mdx/scan_internal.h"

namespace tavelle::markdown::mdx {

Step ExpressionScanner::feed(const Chunk& chunk, std::size_t begin) {
  if (status_ != Step::NeedMore) return status_;
  std::string_view text = chunk.text;
  end_of_input_ = chunk.offset + text.size();
  std::size_t i = begin;
  if (!started_) {
    started_ = true;
    if (i >= text.size() || text[i] != '{') {
      error_ = {"Expected `{` to start an expression", chunk.offset + i};
      return status_ = Step::Error;
    }
    start_ = chunk.offset + i;
    ++i;
    value_.start(chunk.offset + i);
  } else {
    // Only later chunks lose indentation; the first is read from just past its `{`.
    i = detail::skip_indent(text, i, options_.continuation_indent);
  }
  std::size_t end = detail::scan_braces(text, i, chunk.offset, depth_, value_);
  if (end == std::string_view::npos) return Step::NeedMore;
  end_index_ = end;
  expression_.value = std::move(value_.text());
  expression_.offset_map = std::move(value_.map());
  expression_.start = start_;
  expression_.end = chunk.offset + end;
  return status_ = Step::Done;
}

Step ExpressionScanner::finish() {
  if (status_ != Step::NeedMore) return status_;
  if (!started_) {
    error_ = {"Expected `{` to start an expression", end_of_input_};
    return status_ = Step::Error;
  }
  error_ = {std::string(detail::kUnclosedExpression), end_of_input_};
  return status_ = Step::Error;
}

ExpressionScan scan_expression(Chunks chunks, Location start, const ScanOptions& options) {
  ExpressionScan scan;
  ExpressionScanner scanner(options);
  Step step = Step::NeedMore;
  std::size_t c = start.chunk;
  for (; c < chunks.size(); ++c) {
    step = scanner.feed(chunks[c], c == start.chunk ? start.index : 0);
    if (step != Step::NeedMore) break;
  }
  if (step == Step::NeedMore) step = scanner.finish();
  if (step == Step::Done) {
    scan.outcome = ExpressionScan::Outcome::Expression;
    scan.expression = std::move(scanner.expression());
    scan.end = {c, scanner.end_index()};
  } else {
    scan.error = scanner.error();
    // With no chunk at `start` nothing was fed and `end_of_input_` is still 0, so the error takes
    // its offset from the location.
    if (start.chunk >= chunks.size()) scan.error.offset = page_offset(chunks, start);
  }
  return scan;
}

}  // namespace tavelle::markdown::mdx
