#include "hast_to_html/hast_to_html.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tavelle {

namespace {

// Appends `value` with each of the bytes `Special...` replaced by its
// character reference; the runs between them are copied whole, and found
// eight bytes at a time.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Nonzero when some byte of `word` equals `byte`.
constexpr std::uint64_t has_byte(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (kOnes * byte);
  return (x - kOnes) & ~x & kHighs;
}

template <char... Special>
void append_escaped(std::string& out, std::string_view value) {
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < value.size()) {
    if (i + 8 <= value.size()) {
      std::uint64_t word;
      std::memcpy(&word, value.data() + i, 8);
      if ((has_byte(word, static_cast<unsigned char>(Special)) | ...) == 0) {
        i += 8;
        continue;
      }
    }
    const char c = value[i];
    if (((c == Special) || ...)) {
      out.append(value, run, i - run);
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
      }
      run = i + 1;
    }
    ++i;
  }
  out.append(value, run, value.size() - run);
}

void append_text(std::string& out, std::string_view value) { append_escaped<'&', '<', '>'>(out, value); }

void append_attribute_value(std::string& out, std::string_view value) { append_escaped<'&', '"'>(out, value); }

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
  // The html of a page is about as long as the page, which the root spans:
  // room for a quarter more makes growing rare.
  if (tree.position) out.reserve(tree.position->end.offset + tree.position->end.offset / 4);
  // Each entry is a node to write, or (with `close`) an element whose end
  // tag is due once its children are written.
  struct Entry {
    const hast::Node* node;
    bool close;
  };
  std::vector<Entry> pending{{&tree, false}};
  auto push_children = [&](const hast::Node& node) {
    for (std::size_t i = node.children.size(); i > 0; --i) pending.push_back({node.children[i - 1], false});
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
