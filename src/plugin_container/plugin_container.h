#pragma once

#include "compiler/hast.h"

namespace tavelle {

void plugin_container(hast::Node& tree);

}  // namespace tavelle
