#include "plugin_container/plugin_container.h"

#include <optional>
#include <utility>
#include <vector>

#include "unicode/unicode.h"

namespace tavelle {

namespace {

constexpr std::string_view kMarker = ":::";

std::string_view trim_start(std::string_view text) {
  while (!text.empty()) {
    const unicode::Decoded d = unicode::decode(text, 0);
    if (!unicode::is_white_space(d.code_point)) break;
    text.remove_prefix(d.length);
  }
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    const unicode::Decoded d = unicode::decode_before(text, text.size());
    if (!unicode::is_white_space(d.code_point)) break;
    text.remove_suffix(d.length);
  }
  return text;
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

bool ends_with_marker(std::string_view text) { return text.size() >= 3 && text.ends_with(kMarker); }

bool is_title_expression(const hast::Node& node) {
  return node.kind == hast::Kind::MdxExpression && node.value.starts_with("title=");
}

// Lines split at line feeds, a carriage return before a line feed removed.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
}

class ContainerPass {
 public:
  ContainerPass(memory::Arena& arena, hast::List<hast::Node*>& children) : arena_(arena), children_(children) {}

  void run() {
    for (std::size_t i = 0; i < children_.size(); ++i) {
      hast::Node* child = children_[i];
      std::optional<std::size_t> closed;
      if (child->kind != hast::Kind::Element) {
        if (in_container_ && child->kind != hast::Kind::MdxExpression) content_.push_back(child);
      } else if (child->tag_name != "p") {
        if (in_container_ && !child->children.empty()) content_.push_back(child);
      } else if (in_container_) {
        if (!child->children.empty() && collect_paragraph(*child, 0, false)) closed = i;
      } else if (opens(*child)) {
        if (open(*child)) {
          start_index_ = i;
          closed = i;
        } else {
          in_container_ = true;
          start_index_ = i;
          const std::size_t skip = child->children.size() > 1 && is_title_expression(*child->children[1]) ? 2 : 1;
          if (collect_paragraph(*child, skip, true)) closed = i;
        }
      }
      if (closed) {
        close(*closed);
        reset();
      }
    }
    replace_ranges();
  }

 private:
  // A closed container: the root's children from `first` through `last`
  // give way to `box`. The nodes of the range that the box holds move into
  // it, which is why the range must go.
  struct Replacement {
    std::size_t first;
    std::size_t last;
    hast::Node* box;
  };

  // A paragraph with the properties of `model` and the given children.
  hast::Node* paragraph_like(const hast::Node& model, std::span<hast::Node* const> children) {
    hast::Node* paragraph = hast::make_element(arena_, "p", children);
    paragraph->properties = hast::List<hast::Property>::copy_of(arena_, model.properties);
    return paragraph;
  }

  static bool opens(const hast::Node& paragraph) {
    if (paragraph.children.empty()) return false;
    const hast::Node& first = *paragraph.children.front();
    return first.kind == hast::Kind::Text && first.value.size() >= 3 && first.value.starts_with(kMarker);
  }

  // Reads the opening paragraph's first text: the header from its first
  // line, then one content paragraph per further line. Says whether one of
  // those lines closed the container.
  bool open(const hast::Node& paragraph) {
    const std::string_view text = paragraph.children.front()->value;
    ContainerHeader header = parse_container_header(text);
    type_ = std::move(header.type);
    title_ = std::move(header.title);
    if (paragraph.children.size() > 1 && is_title_expression(*paragraph.children[1]))
      title_ = parse_title_attribute(paragraph.children[1]->value);

    const std::vector<std::string_view> lines = split_lines(text);
    for (std::size_t l = 1; l < lines.size(); ++l) {
      if (ends_with_marker(lines[l])) return true;
      hast::Node* const line[] = {hast::make_text(arena_, lines[l])};
      content_.push_back(paragraph_like(paragraph, line));
    }
    return false;
  }

  // Gathers a paragraph's children from `from` on into the content; says
  // whether a closing marker ended the container inside it.
  bool collect_paragraph(const hast::Node& paragraph, std::size_t from, bool opening_remainder) {
    std::vector<hast::Node*>& parts = parts_;
    parts.clear();
    bool closed = false;
    for (std::size_t c = from; c < paragraph.children.size(); ++c) {
      hast::Node* child = paragraph.children[c];
      if (child->kind == hast::Kind::Text && ends_with_marker(child->value)) {
        const std::string_view before = child->value.substr(0, child->value.find(kMarker));
        if (!before.empty()) parts.push_back(hast::make_text(arena_, before));
        closed = true;
        break;
      }
      parts.push_back(child);
    }
    if (!parts.empty()) {
      if (opening_remainder && !content_.empty()) {
        for (hast::Node* part : parts) content_.back()->children.push_back(arena_, part);
      } else {
        content_.push_back(paragraph_like(paragraph, parts));
      }
    }
    return closed;
  }

  void close(std::size_t last_index) {
    std::string title = title_;
    if (title.empty()) {
      title = type_;
      for (char& c : title)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    hast::Node* const title_children[] = {hast::make_text(arena_, arena_.copy(title))};
    hast::Node* title_box = hast::make_element(arena_, "div", title_children);
    title_box->add_property(arena_, "className",
                            hast::PropertyValue::of_space_separated(arena_, {"tavelle-directive-title"}));
    hast::Node* content_box = hast::make_element(arena_, "div", content_);
    content_box->add_property(arena_, "className",
                              hast::PropertyValue::of_space_separated(arena_, {"tavelle-directive-content"}));
    hast::Node* const boxes[] = {title_box, content_box};
    hast::Node* outer = hast::make_element(arena_, "div", boxes);
    outer->add_property(arena_, "className",
                        hast::PropertyValue::of_space_separated(arena_, {"tavelle-directive", arena_.copy(type_)}));

    replacements_.push_back({start_index_, last_index, outer});
  }

  // Puts the boxes in place of their ranges, all in one pass over the
  // children: erasing each range as it closes would move the rest of the
  // page once per container. A range gives way to one box, so the children
  // move toward the front of their own list and never overtake the ones
  // still to be read.
  void replace_ranges() {
    if (replacements_.empty()) return;
    std::size_t kept = 0;
    std::size_t next = 0;
    for (const Replacement& r : replacements_) {
      for (; next < r.first; ++next) children_[kept++] = children_[next];
      children_[kept++] = r.box;
      next = r.last + 1;
    }
    for (; next < children_.size(); ++next) children_[kept++] = children_[next];
    children_.truncate(kept);
  }

  void reset() {
    in_container_ = false;
    type_.clear();
    title_.clear();
    content_.clear();
  }

  memory::Arena& arena_;
  hast::List<hast::Node*>& children_;
  bool in_container_ = false;
  std::size_t start_index_ = 0;
  std::string type_;
  std::string title_;
  std::vector<hast::Node*> content_;
  // The children a paragraph gives, kept from paragraph to paragraph.
  std::vector<hast::Node*> parts_;
  std::vector<Replacement> replacements_;
};

}  // namespace

ContainerHeader parse_container_header(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.size() < text.size() && line.ends_with('\r')) line.remove_suffix(1);

  std::string_view piece;
  if (const std::size_t open = line.find(kMarker); open != std::string_view::npos) {
    piece = line.substr(open + kMarker.size());
    piece = piece.substr(0, piece.find(kMarker));
  }
  piece = trim_start(piece);

  ContainerHeader header;
  std::string rest;
  if (const std::size_t split = piece.find_first_of(" {"); split != std::string_view::npos) {
    header.type = std::string(trim(piece.substr(0, split)));
    rest = std::string(piece.substr(split + 1));
  } else {
    header.type = std::string(trim(piece));
  }
  if (std::string_view(rest).starts_with("title=")) rest = parse_title_attribute(rest);
  header.title = std::string(trim(rest));
  return header;
}

std::string parse_title_attribute(std::string_view value) {
  constexpr std::size_t kStart = 6;  // after "title="
  if (value.size() > kStart && (value[kStart] == '"' || value[kStart] == '\'')) {
    const std::string_view after = value.substr(kStart + 1);
    return std::string(after.substr(0, after.rfind(value[kStart])));
  }
  if (value.size() <= kStart) return {};
  const std::size_t brace = value.rfind('}');
  if (brace == std::string_view::npos || brace < kStart) return std::string(value.substr(kStart));
  return std::string(value.substr(kStart, brace - kStart));
}

void plugin_container(hast::Tree& tree) {
  if (tree.root == nullptr || tree.root->kind != hast::Kind::Root || tree.root->children.empty()) return;
  ContainerPass(tree.arena, tree.root->children).run();
}

}  // namespace tavelle
