#pragma once

#include <span>
#include <string>
#include <string_view>

#include "hast/hast.h"
#include "markdown/mdast.h"

namespace tavelle {

// Converts the page's mdast into the HTML tree. The mdast is only read, and
// the HTML tree does not depend on it: texts of the mdast that lie in `page`
// (the page text the mdast was parsed from) stay views of the page, every
// other text is copied into the tree's arena.
// Throws InternalError on a tree that breaks the parser's invariants (a
// reference without its definition, a table row outside a table, …).
// The walk keeps its own stack, so any nesting depth converts.
hast::Tree mdast_util_to_hast(const mdast::Node* tree, std::string_view page = {});

// The nodes with `separator` (a line feed text) between each two; when
// `loose`, also one before the first and, if there are nodes, one after
// the last.
hast::List<hast::Node*> wrap_children(memory::Arena& arena, std::span<hast::Node* const> nodes, bool loose,
                                      hast::Node* separator);

// Percent-encodes every character of a URL that is not URL-safe, keeping
// existing "%XX" escapes.
std::string sanitize_url(std::string_view url);

// Each line ending (CR LF, LF or CR) becomes one space.
std::string replace_line_endings(std::string_view value);

}  // namespace tavelle
