#pragma once

#include <string>
#include <string_view>

#include "hast/hast.h"

namespace tavelle {

// Turns ":::type title" … ":::" ranges among the root's children into boxes:
// an outer div with the classes "tavelle-directive" and the type, holding a
// title div and a content div. Unclosed or malformed containers leave the
// tree as it was.
void plugin_container(hast::Tree& tree);

struct ContainerHeader {
  std::string type;
  std::string title;
};

// Type and title of an opening line such as ":::tip Read this" or
// ":::tip{title="Read this"}".
ContainerHeader parse_container_header(std::string_view text);

// The title of a "title=…" attribute: quoted, up to the last matching
// quote; unquoted, up to the last "}".
std::string parse_title_attribute(std::string_view value);

}  // namespace tavelle
