#pragma once

#include "hast/hast.h"

namespace tavelle {

// Gives every top-level heading an `id` (its custom id written as "{#id}",
// or a slug of its text, unique within the page) and appends an anchor link
// "#" to it. Headings nested in other nodes are left alone.
void plugin_header_anchor(hast::Node& tree);

}  // namespace tavelle
