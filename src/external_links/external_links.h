#pragma once

#include "compiler/hast.h"

namespace tavelle {

void external_links(hast::Node& tree);

}  // namespace tavelle
