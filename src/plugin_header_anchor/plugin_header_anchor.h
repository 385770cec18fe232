#pragma once

#include "compiler/hast.h"

namespace tavelle {

void plugin_header_anchor(hast::Node& tree);

}  // namespace tavelle
