#include "markdown/parser.h"

#include <algorithm>
#include <vector>

#include "markdown/internal.h"

namespace tavelle::markdown {

void run_block_parser(detail::ParseContext& context);

namespace {

// Fills line and column of every point from its offset.
void fill_points(std::string_view source, mdast::Node* root) {
  std::vector<std::size_t> line_starts{0};
  for (std::size_t i = 0; i < source.size(); ++i) {
    char ch = source[i];
    if (ch == '\n' || (ch == '\r' && (i + 1 == source.size() || source[i + 1] != '\n'))) line_starts.push_back(i + 1);
  }
  auto fill = [&](mdast::Point& point) {
    std::size_t line = static_cast<std::size_t>(std::upper_bound(line_starts.begin(), line_starts.end(), point.offset) -
                                                line_starts.begin());
    point.line = line;
    point.column = point.offset - line_starts[line - 1] + 1;
  };
  std::vector<mdast::Node*> stack{root};
  while (!stack.empty()) {
    mdast::Node* node = stack.back();
    stack.pop_back();
    if (node->position) {
      fill(node->position->start);
      fill(node->position->end);
    }
    for (mdast::JsxAttribute& attribute : node->attributes) {
      if (attribute.position) {
        fill(attribute.position->start);
        fill(attribute.position->end);
      }
    }
    for (mdast::Node* child = node->first_child; child != nullptr; child = child->next) stack.push_back(child);
  }
}

}  // namespace

ParseResult parse(std::string_view source, const ParseOptions& options) {
  mdast::Document document;
  detail::ParseContext context{source, &options, &document, {}, {}, {}};
  run_block_parser(context);
  if (context.error) {
    ParseError error = std::move(*context.error);
    if (error.point.offset > source.size()) error.point.offset = source.size();
    mdast::Point& point = error.point;
    point.line = 1;
    point.column = 1;
    for (std::size_t i = 0; i < point.offset; ++i) {
      char ch = source[i];
      if (ch == '\n' || (ch == '\r' && (i + 1 >= source.size() || source[i + 1] != '\n'))) {
        ++point.line;
        point.column = 1;
      } else {
        ++point.column;
      }
    }
    return error;
  }
  fill_points(source, document.root);
  return document;
}

}  // namespace tavelle::markdown
