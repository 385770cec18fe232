#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "markdown/mdast.h"

namespace tavelle {

// One table-of-contents entry.
struct TocItem {
  std::string text;
  std::string id;
  std::uint8_t depth = 0;
};

struct TocOutput {
  std::string title;
  std::vector<TocItem> toc;
};

// The page title and the table of contents, read from the top-level headings.
TocOutput plugin_toc(const mdast::Node* tree);

// The display text of one heading and its custom id (empty when none).
struct HeadingText {
  std::string text;
  std::string custom_id;
};
HeadingText headingText(const mdast::Node* heading);

}  // namespace tavelle
