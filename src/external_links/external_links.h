#pragma once

#include "hast/hast.h"

namespace tavelle {

// Gives every link to an http or https address `target` "_blank" and `rel`
// "noopener noreferrer", so that the opened page cannot reach its opener.
void external_links(hast::Tree& tree);

// Whether a link to `href` is marked: an http or https address.
bool is_external_link(std::string_view href);

// The same for one node: an `a` element whose `href` is such an address
// gets the two properties. Passes that walk the tree anyway call this.
void mark_external_link(memory::Arena& arena, hast::Node& node);
// The same for an `a` element whose `href` the caller has looked up (null
// when it has none); returns the `href` again, which may have moved.
hast::PropertyValue* mark_external_link(memory::Arena& arena, hast::Node& a, hast::PropertyValue* href);

}  // namespace tavelle
