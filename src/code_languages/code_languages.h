#pragma once

#include <string>
#include <vector>

#include "markdown/mdast.h"

namespace tavelle {

// The distinct languages of the page's top-level code blocks, in the order
// of their first use.
std::vector<std::string> collectCodeLanguages(const mdast::Node* tree);

}  // namespace tavelle
