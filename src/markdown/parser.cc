#include "markdown/parser.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "markdown/internal.h"

namespace tavelle::markdown {

void run_block_parser(detail::ParseContext& context);

namespace {

// Turns offsets into points, for offsets that mostly come in page order:
// the line is looked for from the one found last, a few lines forward
// before a binary search.
class PointFiller {
 public:
  explicit PointFiller(const LocationIndex& location) : ends_(location.entries()) { found(0); }

  void fill(mdast::Point& point) {
    const std::size_t offset = point.offset;
    // most points lie on the line of the point before
    if (offset - line_begin_ < line_length_) {
      point.line = line_ + 1;
      point.column = offset - line_begin_ + 1;
      return;
    }
    if (offset >= ends_.back()) {
      // No point lies past the end of the page; one that did keeps to the
      // last line.
      mdast::Point last{0, 0, ends_.back() - 1};
      fill(last);
      point.line = last.line;
      point.column = last.column + (offset - last.offset);
      return;
    }
    // the line is i + 1 for the first i with ends_[i] > offset
    std::size_t i = line_;
    if (i > 0 && ends_[i - 1] > offset) {
      i = search(0, i, offset);
    } else {
      for (std::size_t steps = 0; ends_[i] <= offset; ++i) {
        if (++steps == 8) {
          i = search(i, ends_.size(), offset);
          break;
        }
      }
    }
    found(i);
    point.line = i + 1;
    point.column = offset - line_begin_ + 1;
  }

 private:
  void found(std::size_t line) {
    line_ = line;
    line_begin_ = line == 0 ? 0 : ends_[line - 1];
    line_length_ = ends_[line] - line_begin_;
  }

  std::size_t search(std::size_t low, std::size_t high, std::size_t offset) const {
    return static_cast<std::size_t>(std::upper_bound(ends_.begin() + static_cast<std::ptrdiff_t>(low),
                                                     ends_.begin() + static_cast<std::ptrdiff_t>(high), offset) -
                                    ends_.begin());
  }

  const std::vector<std::size_t>& ends_;
  // the line found last (from 0), where it begins and how long it is
  std::size_t line_ = 0;
  std::size_t line_begin_ = 0;
  std::size_t line_length_ = 0;
};

// Fills line and column of every point from its offset, in one walk of the
// tree without a stack: starts (and the attributes of JSX elements) in
// document order, ends in the order nodes are left, each with its own
// filler, so that both mostly move forward.
void fill_points(const LocationIndex& location, mdast::Node* root) {
  PointFiller starts(location), ends(location);
  mdast::Node* node = root;
  while (node != nullptr) {
    if (node->position) starts.fill(node->position->start);
    for (mdast::JsxAttribute& attribute : node->attributes()) {
      if (attribute.position) {
        starts.fill(attribute.position->start);
        starts.fill(attribute.position->end);
      }
    }
    if (node->first_child != nullptr) {
      node = node->first_child;
      continue;
    }
    while (true) {
      if (node->position) ends.fill(node->position->end);
      if (node == root) {
        node = nullptr;
        break;
      }
      if (node->next != nullptr) {
        node = node->next;
        break;
      }
      node = node->parent;
    }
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
