#pragma once

#include <string>

#include "hast/hast.h"

namespace tavelle {

// Serializes the HTML tree into a compact HTML string: elements with their
// scalar attributes (class names left out) and text. MDX nodes, doctypes,
// comments, scripts and styles write nothing. Text and attribute values are
// escaped, so that page content cannot turn into markup.
std::string to_html(const hast::Node& tree);

}  // namespace tavelle
