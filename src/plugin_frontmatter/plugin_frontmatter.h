#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "markdown/mdast.h"

namespace tavelle {

// The frontmatter could not be turned into JSON; the compilation cannot go on.
struct FrontmatterError {
  std::string message;
  // The page line and column of the fault, counted from 1 (the block starts
  // the page, so its text starts on line 2); 0 when no place is known.
  std::size_t line = 0;
  std::size_t column = 0;
};

// Removes the page's YAML frontmatter node from the tree and returns it as
// compact JSON text ("{}" when there is none, or when it holds no YAML
// document). See yaml_to_json for how YAML values become JSON.
std::variant<std::string, FrontmatterError> plugin_frontmatter(mdast::Node* tree);

}  // namespace tavelle
