#pragma once

#include <string>
#include <vector>

#include "hast/hast.h"

namespace tavelle {

// Gives every top-level heading an `id` (its custom id written as "{#id}",
// or a slug of its text, unique within the page) and appends an anchor link
// "#" to it. Headings nested in other nodes are left alone. Returns the ids
// in document order, one per top-level heading, for the table of contents.
std::vector<std::string> plugin_header_anchor(hast::Tree& tree);

}  // namespace tavelle
