#pragma once

#include "compiler/hast.h"
#include "markdown/mdast.h"

namespace tavelle {

// Converts the page's mdast into the HTML tree.
hast::Node mdast_util_to_hast(const mdast::Node* tree);

}  // namespace tavelle
