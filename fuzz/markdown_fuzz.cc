// The Markdown parser in either mode (first byte, bit 0: MDX). An accepted
// page's tree must have positions inside the page, parents around their
// children, and write as JSON that reads back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "check.h"
#include "compiler/compile.h"
#include "markdown/parser.h"
#include "support/json_reader.h"
#include "support/mdast_json.h"

namespace {

using namespace tavelle;

void check_positions(const mdast::Node* root, std::size_t size) {
  std::vector<const mdast::Node*> stack{root};
  while (!stack.empty()) {
    const mdast::Node* node = stack.back();
    stack.pop_back();
    if (node->span) {
      fuzz::check(node->span.start <= node->span.end && node->span.end <= size,
                  "a node's span is not inside the page");
    }
    for (const mdast::Node* child = node->first_child; child != nullptr; child = child->next) {
      fuzz::check(child->parent == node, "a child's parent is not the node it hangs under");
      stack.push_back(child);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const markdown::ParseOptions options[2] = {parse_options(false), parse_options(true)};
  std::string_view page(reinterpret_cast<const char*>(data) + 1, size - 1);
  markdown::ParseResult result = markdown::parse(page, options[data[0] & 1]);
  auto* document = std::get_if<mdast::Document>(&result);
  if (document == nullptr) {
    const auto& error = std::get<markdown::ParseError>(result);
    fuzz::check(error.point.offset <= page.size(), "a rejection's place is not inside the page", error.message);
    return 0;
  }
  check_positions(document->root, page.size());
  std::string text;
  markdown::write_mdast_json(document->root, text);
  // A tree deeper than the reader of the read-back goes is left unchecked.
  json::ParseFailure failure;
  bool read = json::parse(text, &failure).has_value();
  fuzz::check(read || failure.message == "nesting too deep", "the tree's JSON does not read back: " + failure.message,
              text);
  return 0;
}
