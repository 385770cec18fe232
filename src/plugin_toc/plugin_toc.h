#pragma once

#include <cstddef>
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
  // Text and depth of each entry; the ids come from `useHeadingIds`.
  std::vector<TocItem> toc;
  // For each entry, the top-level heading it was read from, counted from 0.
  std::vector<std::size_t> headings;
};

// The page title and the table of contents, read from the top-level headings.
TocOutput plugin_toc(const mdast::Node* tree);

// Gives each entry the id its heading has in the page, so that the entry
// links to the heading's anchor: `ids` holds the id of every top-level
// heading in document order, as the anchor pass returns them.
void useHeadingIds(TocOutput& output, const std::vector<std::string>& ids);
// The same, taking the ids over.
void useHeadingIds(TocOutput& output, std::vector<std::string>&& ids);

// The display text of one heading and its custom id (empty when none).
struct HeadingText {
  std::string text;
  std::string custom_id;
};
HeadingText headingText(const mdast::Node* heading);

}  // namespace tavelle
