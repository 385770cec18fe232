#include "hast_to_html/hast_to_html.h"

#include <string_view>
#include <vector>

#include "memory/spare_vector.h"
#include "utils/byte_scan.h"
#include "utils/text_writer.h"

namespace tavelle {

namespace {

// Appends `value` with each of the bytes `Special...` replaced by its
// character reference; the runs between them are copied whole, and found
// sixteen bytes at a time.
template <char... Special>
void append_escaped(TextWriter& out, std::string_view value) {
  std::size_t run = 0;
  for (std::size_t i = find_first_of_bytes<Special...>(value, 0); i < value.size();
       i = find_first_of_bytes<Special...>(value, i + 1)) {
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

void append_text(TextWriter& out, std::string_view value) { append_escaped<'&', '<', '>'>(out, value); }

void append_attribute_value(TextWriter& out, std::string_view value) { append_escaped<'&', '"'>(out, value); }

void append_start_tag(TextWriter& out, const hast::Node& element) {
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
  // The html of a page is about as long as the page, which the root spans:
  // room for half as much again makes growing rare. It is written in the
  // thread's spare buffer, and the result holds just the html.
  TextWriter out(tree.position ? tree.position->end.offset + tree.position->end.offset / 2 : 0, true);
  // Each entry is a node to write, or (with `close`) an element whose end
  // tag is due once its children are written.
  struct Entry {
    const hast::Node* node;
    bool close;
  };
  std::vector<Entry> pending = memory::take_spare<Entry>();  // the last page's, on this thread
  pending.reserve(64);
  pending.push_back({&tree, false});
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
  memory::keep_spare(pending);
  return out.take();
}

}  // namespace tavelle
