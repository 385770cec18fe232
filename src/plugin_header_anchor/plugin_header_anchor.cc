#include "plugin_header_anchor/plugin_header_anchor.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "slugger/slugger.h"
#include "utils/custom_id.h"

namespace tavelle {

namespace {

bool is_heading(const hast::Node& node) {
  return node.kind == hast::Kind::Element && node.tag_name.size() >= 2 && node.tag_name[1] >= '1' &&
         node.tag_name[1] <= '6';
}

// A heading's text, gathered piece by piece: most headings have one piece,
// which is kept as a view.
class HeadingPieces {
 public:
  HeadingPieces& operator+=(std::string_view piece) {
    if (piece.empty()) return *this;
    if (pieces_ == 1) joined_.assign(first_);
    if (pieces_ == 0) {
      first_ = piece;
    } else {
      joined_ += piece;
    }
    ++pieces_;
    return *this;
  }
  std::string_view text() const { return pieces_ <= 1 ? first_ : std::string_view(joined_); }

 private:
  std::string_view first_;
  std::string joined_;
  int pieces_ = 0;
};

// Anchors one heading and returns its id. `mark` is the anchor's text.
std::string anchor_heading(memory::Arena& arena, hast::Node& heading, Slugger& slugger, hast::Node* mark) {
  HeadingPieces text;
  std::string custom_id;
  std::optional<std::size_t> id_expression;
  for (std::size_t i = 0; i < heading.children.size(); ++i) {
    hast::Node& child = *heading.children[i];
    switch (child.kind) {
      case hast::Kind::Element:
        if (child.tag_name == "a" || child.tag_name == "code") {
          for (const hast::Node* inner : child.children)
            if (inner->kind == hast::Kind::Text) text += inner->value;
        }
        break;
      case hast::Kind::Text: {
        CustomIdSplit split = splitCustomId(child.value);
        text += split.title;
        // The title is where the text starts. A text that keeps all of
        // itself is left untouched: it may be a shared separator.
        if (split.title.size() != child.value.size()) child.value = child.value.substr(0, split.title.size());
        custom_id = split.id;
        break;
      }
      case hast::Kind::MdxExpression:
        // In MDX the braces of "{#id}" make an expression.
        if (!child.value.empty() && child.value.front() == '#') {
          custom_id.append(child.value, 1);
          id_expression = i;
        }
        break;
      default: break;
    }
  }
  if (id_expression) heading.children.erase(*id_expression);

  std::string id = custom_id.empty() ? slugger.slug(trim_trailing_white_space(text.text())) : std::move(custom_id);
  // One copy serves both: the href is '#' and the id.
  char* href = static_cast<char*>(arena.allocate(id.size() + 1, 1));
  href[0] = '#';
  std::memcpy(href + 1, id.data(), id.size());
  heading.add_property(arena, "id", hast::PropertyValue::of_string({href + 1, id.size()}));

  hast::Node* const anchor_children[] = {mark};
  hast::Node* anchor = hast::make_element(arena, "a", anchor_children);
  anchor->properties.reserve(arena, 3);
  // Property lists are never edited in place, so every anchor shares one.
  static constexpr std::string_view kClass[] = {"header-anchor"};
  hast::PropertyValue class_name;
  class_name.kind = hast::PropertyValue::Kind::SpaceSeparated;
  class_name.list = kClass;
  anchor->add_property(arena, "className", class_name);
  anchor->add_property(arena, "aria-hidden", hast::PropertyValue::of_string("true"));
  anchor->add_property(arena, "href", hast::PropertyValue::of_string({href, id.size() + 1}));
  heading.children.push_back(arena, anchor);
  return id;
}

}  // namespace

std::vector<std::string> plugin_header_anchor(hast::Tree& tree) {
  std::vector<std::string> ids;
  if (tree.root == nullptr || tree.root->kind != hast::Kind::Root) return ids;
  std::size_t headings = 0;
  for (const hast::Node* child : tree.root->children) headings += is_heading(*child) ? 1 : 0;
  ids.reserve(headings);
  Slugger slugger;
  slugger.reserve(headings);
  // One text node serves every anchor: no pass edits an anchor's text.
  hast::Node* mark = nullptr;
  for (hast::Node* child : tree.root->children) {
    if (!is_heading(*child)) continue;
    if (mark == nullptr) mark = hast::make_text(tree.arena, "#");
    ids.push_back(anchor_heading(tree.arena, *child, slugger, mark));
  }
  return ids;
}

}  // namespace tavelle
