#include "hast_to_html/hast_to_html.h"

#include <array>
#include <string_view>
#include <vector>

namespace tavelle {

namespace {

// Appends `value` with each byte marked in `special` replaced by its
// character reference; the runs between them are copied whole.
using ByteSet = std::array<bool, 256>;

constexpr ByteSet byte_set(std::string_view bytes) {
  ByteSet set{};
  for (char c : bytes) set[static_cast<unsigned char>(c)] = true;
  return set;
}

constexpr ByteSet kTextSpecial = byte_set("&<>");
constexpr ByteSet kAttributeSpecial = byte_set("&\"");

void append_escaped(std::string& out, std::string_view value, const ByteSet& special) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!special[static_cast<unsigned char>(value[i])]) continue;
    out.append(value, run, i - run);
    switch (value[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
    }
    run = i + 1;
  }
  out.append(value, run, value.size() - run);
}

void append_text(std::string& out, std::string_view value) { append_escaped(out, value, kTextSpecial); }

void append_attribute_value(std::string& out, std::string_view value) {
  append_escaped(out, value, kAttributeSpecial);
}

void append_start_tag(std::string& out, const hast::Node& element) {
  out += '<';
  out += element.tag_name;
  for (const hast::Property& property : element.properties) {
    if (property.name == "className") continue;
    out += ' ';
    out += property.name;
    out += "=\"";
    switch (property.value.kind) {
      case hast::PropertyValue::Kind::Boolean: out += property.value.boolean ? "true" : "false"; break;
      case hast::PropertyValue::Kind::String: append_attribute_value(out, property.value.string); break;
      case hast::PropertyValue::Kind::CommaSeparated:
      case hast::PropertyValue::Kind::SpaceSeparated: break;
    }
    out += '"';
  }
  out += '>';
}

}  // namespace

std::string to_html(const hast::Node& tree) {
  std::string out;
  // Each entry is a node to write, or (with `close`) an element whose end
  // tag is due once its children are written.
  struct Entry {
    const hast::Node* node;
    bool close;
  };
  std::vector<Entry> pending{{&tree, false}};
  auto push_children = [&](const hast::Node& node) {
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) pending.push_back({&*it, false});
  };
  while (!pending.empty()) {
    const Entry entry = pending.back();
    pending.pop_back();
    const hast::Node& node = *entry.node;
    if (entry.close) {
      out += "</";
      out += node.tag_name;
      out += '>';
      continue;
    }
    switch (node.kind) {
      case hast::Kind::Root: push_children(node); break;
      case hast::Kind::Element:
        if (node.tag_name == "style" || node.tag_name == "script") break;
        append_start_tag(out, node);
        pending.push_back({&node, true});
        push_children(node);
        break;
      case hast::Kind::Text: append_text(out, node.value); break;
      case hast::Kind::Doctype:
      case hast::Kind::Comment:
      case hast::Kind::MdxJsxElement:
      case hast::Kind::MdxjsEsm:
      case hast::Kind::MdxExpression: break;
    }
  }
  return out;
}

}  // namespace tavelle
