#pragma once

#include <string>

#include "markdown/mdast.h"

namespace tavelle::markdown {

// Writes `node` as the normalized JSON of the fixture files: `type`, the
// node's fields in a fixed order, `position` as [start, end] byte offsets,
// then `children`.
void write_mdast_json(const mdast::Node* node, std::string& out);

// Appends `text` as a JSON string literal.
void append_json_string(std::string& out, std::string_view text);

}  // namespace tavelle::markdown
