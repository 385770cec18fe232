#pragma once

#include "hast/hast.h"

namespace tavelle {

// Gives every link to an http or https address `target` "_blank" and `rel`
// "noopener noreferrer", so that the opened page cannot reach its opener.
void external_links(hast::Tree& tree);

}  // namespace tavelle
