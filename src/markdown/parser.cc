#include "markdown/parser.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "markdown/internal.h"

namespace tavelle::markdown {

void run_block_parser(detail::ParseContext& context);

namespace {

// Fills line and column of every point from its offset.
void fill_points(const LocationIndex& location, mdast::Node* root) {
  std::size_t line = 1;  // where the last point was found
  auto fill = [&](mdast::Point& point) {
    if (std::optional<Point> found = location.point(point.offset, line)) {
      point = *found;
      return;
    }
    // No point lies past the end of the page; one that did keeps to the last line.
    const Point last = *location.point(location.entries().back() - 1);
    point.line = last.line;
    point.column = last.column + (point.offset - last.offset);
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

ParseResult parse(std::string_view source, const ParseOptions& options, const LocationIndex* location) {
  mdast::Document document;
  std::optional<LocationIndex> own;
  if (location == nullptr) location = &own.emplace(source);
  detail::ParseContext context{source, &options, &document, {}, {}, {}};
  context.lines = location;
  run_block_parser(context);
  if (context.error) {
    ParseError error = std::move(*context.error);
    error.point = *location->point(std::min(error.point.offset, source.size()));
    return error;
  }
  fill_points(*location, document.root);
  return document;
}

}  // namespace tavelle::markdown
