#include "markdown/mdx/flow_line.h"

#include <utility>

#include "markdown/mdx/scan_internal.h"

namespace tavelle::markdown::mdx {

namespace {

// Reads tags and expressions separated by spaces and tabs from `at` to the
// end of the line. With `first`, the line must start with one at `at`.
FlowLine classify(Chunks chunks, Location at, bool first, const ScanOptions& options) {
  FlowLine line;
  while (true) {
    // Past the last chunk, or at the end of a chunk or its line ending: the
    // line ends here.
    std::string_view text = at.chunk < chunks.size() ? chunks[at.chunk].text : std::string_view{};
    if (!first) {
      while (at.index < text.size() && (text[at.index] == ' ' || text[at.index] == '\t')) ++at.index;
    }
    if (at.index >= text.size() || detail::is_line_ending(text[at.index])) {
      if (first) break;
      line.outcome = FlowLine::Outcome::Flow;
      line.end = at;
      return line;
    }
    FlowItem item;
    item.start = at;
    if (text[at.index] == '<') {
      TagScan scan = scan_jsx_tag(chunks, at, options);
      if (scan.outcome == TagScan::Outcome::NotATag) break;
      if (scan.outcome == TagScan::Outcome::Error) {
        line.outcome = FlowLine::Outcome::Error;
        line.error = std::move(scan.error);
        line.items.clear();
        return line;
      }
      item.kind = FlowItem::Kind::Tag;
      item.tag = std::move(scan.tag);
      item.end = scan.end;
    } else if (text[at.index] == '{') {
      ExpressionScan scan = scan_expression(chunks, at, options);
      if (scan.outcome == ExpressionScan::Outcome::Error) {
        line.outcome = FlowLine::Outcome::Error;
        line.error = std::move(scan.error);
        line.items.clear();
        return line;
      }
      item.kind = FlowItem::Kind::Expression;
      item.expression = std::move(scan.expression);
      item.end = scan.end;
    } else {
      break;
    }
    at = item.end;
    first = false;
    line.items.push_back(std::move(item));
  }
  line.outcome = FlowLine::Outcome::Text;
  line.items.clear();
  return line;
}

}  // namespace

FlowLine classify_rest_of_line(Chunks chunks, Location after, const ScanOptions& options) {
  return classify(chunks, after, false, options);
}

FlowLine classify_line(Chunks chunks, Location start, const ScanOptions& options) {
  return classify(chunks, start, true, options);
}

bool rest_is_flow(std::string_view rest, const ScanOptions& options) {
  Chunk chunk{rest, 0};
  FlowLine line = classify_rest_of_line(Chunks(&chunk, 1), Location{0, 0}, options);
  return line.outcome == FlowLine::Outcome::Flow;
}

}  // namespace tavelle::markdown::mdx
