// What the bytes of a page's HTML tree are: its nodes, lists and texts, by
// kind, after the conversion from the Markdown tree and after each pass, as
// a Markdown page compiles. Reads pages as compile_bench does (JSON lines
// with a "source"), compiles them in Markdown mode and prints one table per
// file, in bytes per page byte.
// Usage: hast_memory_bench <pages.jsonl>...

#include <cstdio>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "compiler/compile.h"
#include "compiler/mdast_util_to_hast.h"
#include "hast/hast.h"
#include "markdown/parser.h"
#include "plugin_container/plugin_container.h"
#include "plugin_header_anchor/plugin_header_anchor.h"
#include "plugin_normalize_link/plugin_normalize_link.h"
#include "support/json_reader.h"
#include "utils/location_index.h"

namespace {

using namespace tavelle;

// Bytes of one tree, by what holds them. Texts are counted once per place
// that holds them, a text several places share once per place.
struct Composition {
  // These four are counts, not bytes: print_row multiplies their sum by sizeof(hast::Node). A node
  // adds to exactly one of them, so the sum is the number of distinct nodes.
  std::size_t elements = 0, texts = 0, separators = 0, other_nodes = 0;
  std::size_t children_used = 0, children_spare = 0;
  std::size_t properties = 0, properties_spare = 0;
  std::size_t property_lists = 0;  // the items of comma- and space-separated values
  std::size_t text_in_page = 0, text_copied = 0, text_constant = 0;
  std::size_t whitespace_texts = 0;  // texts of white space only, separators aside
  std::size_t arena_used = 0, arena_reserved = 0;
};

// Sorts a text by where its bytes live, going by its address alone. The page is tested first, then
// the arena, and whatever lies in neither counts as constant. With a 100-byte page, offsets 0 to
// 99 are inside and offset 100 is not.
void count_text(const hast::Tree& tree, std::string_view page, std::string_view text, Composition& c) {
  if (text.empty()) return;
  // Compared as integers, because C++ does not specify the order of pointers into unrelated
  // buffers.
  const auto at = reinterpret_cast<std::uintptr_t>(text.data());
  const auto start = reinterpret_cast<std::uintptr_t>(page.data());
  if (at >= start && at < start + page.size()) {
    c.text_in_page += text.size();
  } else if (tree.arena.owns(text.data())) {
    c.text_copied += text.size();
  } else {
    c.text_constant += text.size();
  }
}

Composition measure(const hast::Tree& tree, std::string_view page) {
  Composition c;
  std::unordered_set<const hast::Node*> seen;
  hast::for_each(*tree.root, [&](const hast::Node& node) {
    // A node reached a second time is not counted again, which keeps shared nodes from inflating
    // the node and list totals.
    if (!seen.insert(&node).second) return false;
    switch (node.kind) {
      case hast::Kind::Element:
        ++c.elements;
        count_text(tree, page, node.tag_name, c);
        // A list with entries is charged 8 bytes on top of them and an empty one nothing, so three
        // properties cost 3 * sizeof(hast::Property) + 8.
        c.properties += node.properties.size() * sizeof(hast::Property) + (node.properties.empty() ? 0 : 8);
        c.properties_spare += (node.properties.capacity() - node.properties.size()) * sizeof(hast::Property);
        for (const hast::Property& p : node.properties) {
          count_text(tree, page, p.name, c);
          if (p.value.kind == hast::PropertyValue::Kind::String) {
            count_text(tree, page, p.value.string, c);
          } else if (p.value.kind != hast::PropertyValue::Kind::Boolean) {
            // The item array counts only when the arena holds it, as print_row subtracts this
            // figure from the arena's use. The texts of the items are sorted one by one, wherever
            // the array is.
            if (tree.arena.owns(p.value.list.data())) c.property_lists += p.value.list.size_bytes();
            for (std::string_view item : p.value.list) count_text(tree, page, item, c);
          }
        }
        break;
      case hast::Kind::Text: {
        // A line break without a source span is a separator; one with a span counts as a text, and
        // below as a white-space text too.
        const bool separator = node.value == "\n" && !node.span;
        ++(separator ? c.separators : c.texts);
        // An empty value also passes this test, since it has no character outside the set.
        if (!separator && node.value.view().find_first_not_of(" \t\r\n") == std::string_view::npos) ++c.whitespace_texts;
        count_text(tree, page, node.value, c);
        break;
      }
      default: ++c.other_nodes; break;
    }
    if (node.has_children_list()) {
      c.children_used += node.children.size() * sizeof(hast::Node*) + (node.children.empty() ? 0 : 8);
      c.children_spare += (node.children.capacity() - node.children.size()) * sizeof(hast::Node*);
    }
    return true;
  });
  c.arena_used = tree.arena.bytes_used();
  c.arena_reserved = tree.arena.bytes_reserved();
  return c;
}

void print_row(const char* file, const char* stage, const Composition& c, double page) {
  const std::size_t nodes = (c.elements + c.texts + c.separators + c.other_nodes) * sizeof(hast::Node);
  // text_in_page and text_constant stay out of this sum because count_text found them outside the
  // arena. What is left of arena_used after subtracting it becomes the "other arena" column.
  const std::size_t counted = nodes + c.children_used + c.children_spare + c.properties + c.properties_spare +
                              c.property_lists + c.text_copied;
  auto r = [page](std::size_t bytes) { return static_cast<double>(bytes) / page; };
  std::printf("| %s | %s | %zu / %zu / %zu | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %zu |\n",
              file, stage, c.elements, c.texts, c.whitespace_texts, r(nodes), r(c.children_used), r(c.children_spare),
              r(c.properties), r(c.properties_spare), r(c.property_lists), r(c.text_copied), r(c.text_in_page),
              r(c.arena_used - counted), r(c.arena_reserved - c.arena_used), c.arena_reserved / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hast_memory_bench <pages.jsonl>...\n");
    return 1;
  }
  std::printf("Bytes per page byte. elements / texts / white-space texts: counts; nodes: %zu B each; "
              "other arena: what the arena holds beyond the counted parts (alignment, lists left behind as they "
              "grew); spare arena: reserved, not used.\n\n",
              sizeof(hast::Node));
  std::printf("| file | after | elements / texts / white-space texts | nodes | children | children spare | "
              "properties | properties spare | value lists | copied text | text in page (views) | other arena | "
              "spare arena | arena KB |\n|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (int a = 1; a < argc; ++a) {
    std::ifstream in(argv[a]);
    std::string line;
    std::string all;
    while (std::getline(in, line)) {
      const std::optional<json::Value> record = json::parse(line);
      const json::Value* source = record ? record->find("source") : nullptr;
      if (source == nullptr) continue;
      all += source->text;
      // The blank line keeps the last paragraph of one page from running into the first paragraph
      // of the next.
      all += "\n\n";
    }
    std::string name = argv[a];
    name = name.substr(name.find_last_of('/') + 1);
    // count_text recognises page text by its address, so `all` must keep its buffer from here
    // until the last measure. Appending to it now could move the bytes and leave this view
    // dangling.
    const std::string_view page = all;
    const double size = static_cast<double>(page.size());
    const LocationIndex location(page);
    markdown::ParseResult parsed = markdown::parse(page, parse_options(false), &location);
    auto* document = std::get_if<mdast::Document>(&parsed);
    // Any result but a document ends the whole run, so files later on the command line get no
    // rows.
    if (document == nullptr) {
      std::fprintf(stderr, "%s: the page does not parse\n", name.c_str());
      return 1;
    }
    hast::Tree tree = mdast_util_to_hast(document->root, page);
    print_row(name.c_str(), "to hast", measure(tree, page), size);
    // The passes edit one tree in turn, so a row includes the effects of the passes before it.
    // What a single pass adds is the difference between its row and the one above.
    plugin_header_anchor(tree);
    print_row(name.c_str(), "header anchors", measure(tree, page), size);
    plugin_container(tree);
    print_row(name.c_str(), "containers", measure(tree, page), size);
    normalizeLinks(tree, "docs", "docs/guide/page.md", nullptr, true, &location);
    print_row(name.c_str(), "links", measure(tree, page), size);
  }
  return 0;
}
