#include "plugin_toc/plugin_toc.h"

#include <utility>

#include "utils/custom_id.h"
#include "utils/internal_error.h"

namespace tavelle {

namespace {

// The value of `node`'s first child when that child is a text node.
std::string_view first_text(const mdast::Node* node) {
  const mdast::Node* first = node->first_child;
  if (first != nullptr && first->type == mdast::NodeType::Text) return first->value;
  return {};
}

}  // namespace

HeadingText headingText(const mdast::Node* heading) {
  HeadingText result;
  std::string& buffer = result.text;
  for (const mdast::Node* child : mdast::children(heading)) {
    switch (child->type) {
      case mdast::NodeType::Text: {
        CustomIdSplit split = splitCustomId(child->value);
        buffer += split.title;
        result.custom_id = split.id;
        break;
      }
      case mdast::NodeType::InlineCode:
        buffer += '`';
        buffer += child->value;
        buffer += '`';
        break;
      case mdast::NodeType::Strong:
        buffer += "**";
        buffer += first_text(child);
        buffer += "**";
        break;
      case mdast::NodeType::Emphasis: {
        buffer += '*';
        const mdast::Node* first = child->first_child;
        if (first != nullptr && first->type == mdast::NodeType::Strong) {
          buffer += "**";
          buffer += first_text(first);
          buffer += "**";
        } else {
          buffer += first_text(child);
        }
        buffer += '*';
        break;
      }
      case mdast::NodeType::Link:
        buffer += first_text(child);
        break;
      default:
        // References, images, breaks, deletions, raw HTML and the MDX kinds
        // contribute nothing.
        break;
    }
  }
  buffer.resize(trim_trailing_white_space(buffer).size());
  return result;
}

TocOutput plugin_toc(const mdast::Node* tree) {
  TocOutput output;
  if (tree == nullptr || tree->type != mdast::NodeType::Root) return output;
  std::size_t entries = 0;
  for (const mdast::Node* child : mdast::children(tree))
    entries += child->type == mdast::NodeType::Heading && child->depth >= 2 && child->depth <= 4 ? 1 : 0;
  output.toc.reserve(entries);
  output.headings.reserve(entries);
  std::size_t heading_index = 0;
  for (const mdast::Node* child : mdast::children(tree)) {
    if (child->type != mdast::NodeType::Heading) continue;
    // Deeper headings are counted, but their text goes nowhere.
    if (child->depth >= 1 && child->depth <= 4) {
      HeadingText heading = headingText(child);
      if (child->depth == 1) {
        output.title = std::move(heading.text);
      } else {
        output.toc.push_back(TocItem{std::move(heading.text), {}, child->depth});
        output.headings.push_back(heading_index);
      }
    }
    ++heading_index;
  }
  return output;
}

void useHeadingIds(TocOutput& output, std::vector<std::string>&& ids) {
  for (std::size_t i = 0; i < output.toc.size(); ++i) {
    const std::size_t heading = output.headings[i];
    // The conversion turns every top-level heading into a top-level heading
    // element, so the anchor pass has given each an id.
    if (heading >= ids.size()) unreachable("a table-of-contents entry without its heading's id");
    // Each heading has at most one entry: its id is moved, not copied.
    output.toc[i].id = std::move(ids[heading]);
  }
}

void useHeadingIds(TocOutput& output, const std::vector<std::string>& ids) {
  std::vector<std::string> copy = ids;
  useHeadingIds(output, std::move(copy));
}

}  // namespace tavelle
