#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiler/hast.h"

namespace tavelle {

// Rewrites links between pages to routes, turns local images into module
// imports and returns the page's links.
std::vector<std::string> normalizeLinks(hast::Node& tree, std::string_view root, std::string_view filepath);

}  // namespace tavelle
