#include "compiler/mdast_util_to_hast.h"

#include <utility>

#include "compiler/mdast_util_to_hast_rules.h"
#include "utils/internal_error.h"

namespace tavelle {

namespace to_hast {

ConversionResult ConversionResult::node(hast::Node node) {
  // Constructed in place: a move assignment of a node is the careful kind,
  // for a source that may lie inside the target.
  return ConversionResult{Kind::Node, std::move(node), {}};
}

ConversionResult ConversionResult::fragment(std::vector<hast::Node> nodes) {
  ConversionResult r;
  r.kind = Kind::Fragment;
  r.nodes = std::move(nodes);
  return r;
}

ConversionResult ConversionResult::nothing() { return ConversionResult{}; }

std::optional<hast::Position> position_of(const mdast::Node* node) {
  if (node == nullptr || !node->position) return std::nullopt;
  const mdast::Position& p = *node->position;
  return hast::Position{{p.start.line, p.start.column, p.start.offset}, {p.end.line, p.end.column, p.end.offset}};
}

namespace {

using hast::PropertyValue;

hast::OffsetMap copy_offset_map(mdast::OffsetMap map) { return hast::OffsetMap(map.begin(), map.end()); }

std::vector<hast::JsxAttribute> copy_attributes(std::span<const mdast::JsxAttribute> attributes) {
  std::vector<hast::JsxAttribute> out;
  out.reserve(attributes.size());
  for (const mdast::JsxAttribute& a : attributes) {
    hast::JsxAttribute copy;
    copy.kind = a.kind == mdast::JsxAttribute::Kind::Attribute ? hast::JsxAttribute::Kind::Attribute
                                                               : hast::JsxAttribute::Kind::ExpressionAttribute;
    switch (a.value_kind) {
      case mdast::JsxAttribute::ValueKind::None: copy.value_kind = hast::JsxAttribute::ValueKind::None; break;
      case mdast::JsxAttribute::ValueKind::String: copy.value_kind = hast::JsxAttribute::ValueKind::String; break;
      case mdast::JsxAttribute::ValueKind::Expression:
        copy.value_kind = hast::JsxAttribute::ValueKind::Expression;
        break;
    }
    copy.name = std::string(a.name);
    copy.value = std::string(a.value);
    copy.offset_map = copy_offset_map(a.offset_map);
    out.push_back(std::move(copy));
  }
  return out;
}

void collect_definitions(ConversionState& state, const mdast::Node* tree) {
  std::vector<const mdast::Node*> pending;
  if (tree != nullptr) pending.push_back(tree);
  while (!pending.empty()) {
    const mdast::Node* node = pending.back();
    pending.pop_back();
    if (node->type == mdast::NodeType::Definition) {
      std::optional<std::string> title;
      if (node->title) title = std::string(*node->title);
      state.definition_index.emplace(std::string(node->identifier), state.definitions.size());
      state.definitions.push_back({std::string(node->identifier), std::string(node->url), std::move(title)});
    }
    // Pushed last child first, so that children come off in document order.
    for (const mdast::Node* child = node->last_child; child != nullptr; child = child->previous)
      pending.push_back(child);
  }
}

const DefinitionEntry& resolve(const ConversionState& state, const mdast::Node* reference) {
  const auto found = state.definition_index.find(std::string(reference->identifier));
  if (found != state.definition_index.end()) return state.definitions[found->second];
  throw InternalError("expected reference to have a corresponding definition");
}

bool is_whitespace_text(const hast::Node& node) {
  if (node.kind != hast::Kind::Text) return false;
  for (char c : node.value)
    if (c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != ' ') return false;
  return true;
}

ConversionResult convert_paragraph(const mdast::Node* node, std::vector<hast::Node> children) {
  bool any_mdx = false;
  bool only_mdx_or_whitespace = true;
  for (const hast::Node& child : children) {
    if (child.kind == hast::Kind::MdxJsxElement || child.kind == hast::Kind::MdxExpression) {
      any_mdx = true;
    } else if (!is_whitespace_text(child)) {
      only_mdx_or_whitespace = false;
      break;
    }
  }
  if (!children.empty() && only_mdx_or_whitespace && any_mdx) return ConversionResult::fragment(std::move(children));
  return ConversionResult::node(hast::make_element("p", {}, std::move(children), position_of(node)));
}

hast::Node link_element(std::string_view url, const std::optional<std::string_view>& title,
                        std::vector<hast::Node> children, const mdast::Node* node) {
  hast::Node a = hast::make_element("a", {}, std::move(children), position_of(node));
  a.add_property("href", PropertyValue::of_string(sanitize_url(url)));
  if (title) a.add_property("title", PropertyValue::of_string(std::string(*title)));
  return a;
}

hast::Node image_element(std::string_view url, std::string_view alt, const std::optional<std::string_view>& title,
                         const mdast::Node* node) {
  hast::Node img = hast::make_element("img", {}, {}, position_of(node));
  img.add_property("src", PropertyValue::of_string(sanitize_url(url)));
  img.add_property("alt", PropertyValue::of_string(std::string(alt)));
  if (title) img.add_property("title", PropertyValue::of_string(std::string(*title)));
  return img;
}

std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

ConversionResult convert_node(ConversionState& state, const mdast::Node* node, const mdast::Node* parent,
                              std::vector<hast::Node> children) {
  using T = mdast::NodeType;
  using R = ConversionResult;
  const auto position = position_of(node);
  switch (node->type) {
    case T::Root: return R::node(hast::make_root(wrap_children(std::move(children), false), position));
    case T::Blockquote:
      return R::node(hast::make_element("blockquote", {}, wrap_children(std::move(children), true), position));
    case T::Heading:
      return R::node(hast::make_element(concat({"h", std::to_string(node->depth)}), {}, std::move(children), position));
    case T::Paragraph: return convert_paragraph(node, std::move(children));
    case T::ThematicBreak: return R::node(hast::make_element("hr", {}, {}, position));
    case T::Break: {
      std::vector<hast::Node> nodes;
      nodes.push_back(hast::make_element("br", {}, {}, position));
      nodes.push_back(hast::make_separator());
      return R::fragment(std::move(nodes));
    }
    case T::Text: return R::node(hast::make_text(std::string(node->value), position));
    case T::Emphasis: return R::node(hast::make_element("em", {}, std::move(children), position));
    case T::Strong: return R::node(hast::make_element("strong", {}, std::move(children), position));
    case T::Delete: return R::node(hast::make_element("del", {}, std::move(children), position));
    case T::InlineCode: {
      std::vector<hast::Node> text;
      text.push_back(hast::make_text(replace_line_endings(node->value)));
      return R::node(hast::make_element("code", {}, std::move(text), position));
    }
    case T::Code: {
      hast::Node code = hast::make_element("code", {}, {}, position);
      if (node->lang) code.add_property("className", PropertyValue::of_space_separated({concat({"language-", *node->lang})}));
      if (node->meta) code.add_property("meta", PropertyValue::of_space_separated({std::string(*node->meta)}));
      std::string value(node->value);
      value += '\n';
      code.children.push_back(hast::make_text(std::move(value)));
      std::vector<hast::Node> pre_children;
      pre_children.push_back(std::move(code));
      return R::node(hast::make_element("pre", {}, std::move(pre_children), position));
    }
    case T::Link: return R::node(link_element(node->url, node->title, std::move(children), node));
    case T::LinkReference: {
      const DefinitionEntry& d = resolve(state, node);
      return R::node(link_element(d.url, view_of(d.title), std::move(children), node));
    }
    case T::Image: return R::node(image_element(node->url, node->alt, node->title, node));
    case T::ImageReference: {
      const DefinitionEntry& d = resolve(state, node);
      return R::node(image_element(d.url, node->alt, view_of(d.title), node));
    }
    case T::MdxJsxFlowElement:
    case T::MdxJsxTextElement: {
      std::optional<std::string> name;
      if (node->name) name = std::string(*node->name);
      return R::node(hast::make_mdx_jsx_element(std::move(name), copy_attributes(node->attributes),
                                                std::move(children), position));
    }
    case T::MdxFlowExpression:
    case T::MdxTextExpression:
      return R::node(hast::make_mdx_expression(std::string(node->value), copy_offset_map(node->offset_map), position));
    case T::MdxjsEsm:
      return R::node(hast::make_mdxjs_esm(std::string(node->value), copy_offset_map(node->offset_map), position));
    case T::List: return convert_list(node, std::move(children));
    case T::ListItem: return convert_list_item(state, node, parent, std::move(children));
    case T::Table: return convert_table(node, std::move(children));
    case T::TableRow: return convert_row(state, node, parent, std::move(children));
    case T::TableCell: return convert_cell(node, std::move(children));
    case T::FootnoteDefinition: return convert_footnote_definition(state, node, std::move(children));
    case T::FootnoteReference: return convert_footnote_reference(state, node);
    case T::Definition:
    case T::Html:
    case T::Yaml:
    case T::Toml: return R::nothing();
  }
  unreachable("unknown mdast node type");
}

// How many of the node's children are converted before the node itself.
std::size_t children_to_convert(const mdast::Node* node, const mdast::Node* parent) {
  using T = mdast::NodeType;
  switch (node->type) {
    case T::Root:
    case T::Blockquote:
    case T::Heading:
    case T::Paragraph:
    case T::Emphasis:
    case T::Strong:
    case T::Delete:
    case T::Link:
    case T::LinkReference:
    case T::List:
    case T::ListItem:
    case T::Table:
    case T::TableCell:
    case T::FootnoteDefinition:
    case T::MdxJsxFlowElement:
    case T::MdxJsxTextElement: return static_cast<std::size_t>(-1);
    case T::TableRow: return row_cells_to_convert(node, parent);
    default: return 0;
  }
}

void append_result(std::vector<hast::Node>& list, ConversionResult&& result) {
  if (result.kind == ConversionResult::Kind::Node) {
    list.push_back(std::move(result.single));
    return;
  }
  for (hast::Node& n : result.nodes) list.push_back(std::move(n));
}

// One node being converted: its children are converted first, one after the
// other, each on its own frame; then the node's rule runs on the results.
struct Frame {
  const mdast::Node* node;
  const mdast::Node* parent;
  const mdast::Node* next_child;
  std::size_t remaining;
  std::vector<hast::Node> children;
};

Frame make_frame(const mdast::Node* node, const mdast::Node* parent) {
  Frame frame{node, parent, node->first_child, children_to_convert(node, parent), {}};
  if (frame.remaining > 0 && node->first_child != nullptr) {
    // Room for one result per child, the usual outcome.
    std::size_t count = 0;
    for (const mdast::Node* child = node->first_child; child != nullptr && count < frame.remaining;
         child = child->next) {
      ++count;
    }
    frame.children.reserve(count);
  }
  return frame;
}

std::vector<hast::Node> convert_tree(ConversionState& state, const mdast::Node* tree) {
  std::vector<Frame> stack;
  stack.push_back(make_frame(tree, nullptr));
  std::vector<hast::Node> result;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next_child != nullptr && top.remaining > 0) {
      const mdast::Node* child = top.next_child;
      top.next_child = child->next;
      --top.remaining;
      const mdast::Node* parent = top.node;
      stack.push_back(make_frame(child, parent));
      continue;
    }
    Frame done = std::move(top);
    stack.pop_back();
    ConversionResult converted = convert_node(state, done.node, done.parent, std::move(done.children));
    append_result(stack.empty() ? result : stack.back().children, std::move(converted));
  }
  return result;
}

}  // namespace

}  // namespace to_hast

std::vector<hast::Node> wrap_children(std::vector<hast::Node> nodes, bool loose) {
  std::vector<hast::Node> out;
  out.reserve(nodes.size() * 2 + 1);
  if (loose) out.push_back(hast::make_separator());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) out.push_back(hast::make_separator());
    out.push_back(std::move(nodes[i]));
  }
  if (loose && !nodes.empty()) out.push_back(hast::make_separator());
  return out;
}

std::string sanitize_url(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto is_alnum = [](unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto is_safe = [&](unsigned char c) {
    return is_alnum(c) || c == '!' || c == '#' || c == '$' || (c >= '&' && c <= ';') || c == '=' || c == '?' ||
           c == '@' || c == '_' || c == '~';
  };
  std::string out;
  out.reserve(url.size());
  // Non-ASCII characters are encoded byte by byte, so working on bytes
  // gives the same result as working on characters.
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (c == '%' && i + 2 < url.size() && is_alnum(static_cast<unsigned char>(url[i + 1])) &&
        is_alnum(static_cast<unsigned char>(url[i + 2]))) {
      out.append(url.substr(i, 3));
      i += 2;
    } else if (is_safe(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string replace_line_endings(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r') {
      if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
      out += ' ';
    } else if (value[i] == '\n') {
      out += ' ';
    } else {
      out += value[i];
    }
  }
  return out;
}

hast::Node mdast_util_to_hast(const mdast::Node* tree) {
  using namespace to_hast;
  if (tree == nullptr) return hast::make_root();
  ConversionState state;
  collect_definitions(state, tree);
  std::vector<hast::Node> converted = convert_tree(state, tree);
  hast::Node root;
  if (converted.size() == 1 && converted.front().kind == hast::Kind::Root) {
    root = std::move(converted.front());
  } else {
    root = hast::make_root(std::move(converted), position_of(tree));
  }
  if (!state.footnoteCalls.empty()) {
    hast::Node section = footnote_section(state);
    root.children.push_back(hast::make_separator());
    root.children.push_back(std::move(section));
    root.children.push_back(hast::make_separator());
  }
  return root;
}

}  // namespace tavelle
