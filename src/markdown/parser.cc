#include "markdown/parser.h"

namespace tavelle::markdown {

// Placeholder until the block and inline parsers exist: an empty root that
// spans the whole source.
ParseResult parse(std::string_view source, const ParseOptions& options) {
  (void)options;
  mdast::Document document;
  document.root = document.make(mdast::NodeType::Root);
  mdast::Position position;
  position.start = {1, 1, 0};
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\n' || (source[i] == '\r' && (i + 1 == source.size() || source[i + 1] != '\n'))) {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  position.end = {line, column, source.size()};
  document.root->position = position;
  return document;
}

}  // namespace tavelle::markdown
