#pragma once

#include <string>

#include "compiler/hast.h"

namespace tavelle {

// Serializes the HTML tree.
std::string to_html(const hast::Node& tree);

}  // namespace tavelle
