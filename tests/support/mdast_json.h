#pragma once

#include <string>

#include "markdown/mdast.h"
#include "utils/json_string.h"

namespace tavelle::markdown {

// Writes `node` as the normalized JSON of the fixture files: `type`, the
// node's fields in a fixed order, `position` as [start, end] byte offsets,
// then `children`.
void write_mdast_json(const mdast::Node* node, std::string& out);

}  // namespace tavelle::markdown
