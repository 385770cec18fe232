#pragma once

// Helpers for the script-stage tests and tools: hast with MDX nodes placed
// in a page source, and the driver's script stages run over it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "compiler/compile.h"
#include "compiler/jsx.h"
#include "compiler/printer.h"
#include "compiler/script_utils.h"
#include "compiler/script_program.h"
#include "hast/hast.h"
#include "support/hast_build.h"
#include "utils/location_index.h"

namespace tavelle::testing {

// A page source and the hast nodes of its MDX pieces: each piece is found in
// the source and gets its position and an offset map to it.
class Page {
 public:
  explicit Page(std::string source) : source(std::move(source)), index(this->source) {}

  // The offset map of `text`, found at or after `from` in the source.
  hast::OffsetMap map_of(std::string_view text, std::size_t from = 0) const {
    std::size_t at = source.find(text, from);
    if (at == std::string::npos) return {};
    return offsets({{0, at}});
  }
  hast::Span position_of(std::string_view text, std::size_t from = 0) const {
    std::size_t at = source.find(text, from);
    if (at == std::string::npos) return {};
    return span(at, at + text.size());
  }
  hast::Span span(std::size_t start, std::size_t end) const { return hast::Span::of(start, end); }
  hast::Node* esm(std::string_view text) const {
    return hast::make_mdxjs_esm(test_arena(), kept(text), map_of(text), position_of(text));
  }
  // An expression written as "{text}" in the source.
  hast::Node* expression(std::string_view text) const {
    std::string braced(1, '{');
    braced += text;
    braced += '}';
    std::size_t at = source.find(braced);
    hast::OffsetMap map;
    hast::Span position;
    if (at != std::string::npos) {
      map = offsets({{0, at + 1}});
      position = span(at, at + braced.size());
    }
    return hast::make_mdx_expression(test_arena(), kept(text), map, position);
  }

  std::string source;
  LocationIndex index;
};

inline hast::JsxAttribute literal_attribute(std::string_view name, std::string_view value) {
  hast::JsxAttribute a;
  a.name = kept(name);
  a.value_kind = hast::JsxAttribute::ValueKind::String;
  a.value = kept(value);
  return a;
}
inline hast::JsxAttribute bare_attribute(std::string_view name) {
  hast::JsxAttribute a;
  a.name = kept(name);
  return a;
}
inline hast::JsxAttribute expression_attribute(std::string_view name, std::string_view value,
                                               hast::OffsetMap map = {}) {
  hast::JsxAttribute a;
  a.name = kept(name);
  a.value_kind = hast::JsxAttribute::ValueKind::Expression;
  a.value = kept(value);
  a.offset_map = map;
  return a;
}
inline hast::JsxAttribute spread_attribute(std::string_view value, hast::OffsetMap map = {}) {
  hast::JsxAttribute a;
  a.kind = hast::JsxAttribute::Kind::ExpressionAttribute;
  a.value = kept(value);
  a.offset_map = map;
  return a;
}

struct Compiled {
  std::string code;
  std::optional<std::string> failure;  // of hastToProgram or wrapDocument
};

// A page made of pieces, one per paragraph of the source: "#text" is a
// Markdown heading, "<Name" an element the author wrote (no children), any
// other piece an ESM block.
struct PiecePage {
  explicit PiecePage(const std::vector<std::string>& pieces) : page(join(pieces)) {
    std::vector<hast::Node*> children;
    std::size_t from = 0;
    for (const std::string& piece : pieces) {
      std::size_t at = page.source.find(piece, from);
      from = at + piece.size();
      if (piece[0] == '#') {
        children.push_back(element("h1", nodes(t(piece.substr(1))), page.span(at, from)));
      } else if (piece[0] == '<') {
        children.push_back(jsx(piece.substr(1), {}, {}, page.span(at, from)));
      } else {
        children.push_back(hast::make_mdxjs_esm(test_arena(), kept(piece), offsets({{0, at}}), page.span(at, from)));
      }
      children.push_back(nl());
    }
    tree = hast::make_root(test_arena(), children);
  }
  static std::string join(const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& piece : pieces) {
      out += piece;
      out += "\n\n";
    }
    return out;
  }

  Page page;
  hast::Node* tree;
};

// The script stages as the driver runs them.
inline Compiled compile_tree(const hast::Node* tree, const LocationIndex* index, bool development = false,
                             std::optional<std::string> path = std::string("/docs/page.mdx")) {
  ScriptOutcome outcome = hastToCode(*tree, std::move(path), development, index);
  Compiled out{outcome.code.value_or(""), std::nullopt};
  // The first rejection, as the driver's messages place it.
  if (!outcome.diagnostics.empty()) out.failure = formatDiagnostic(outcome.diagnostics.front());
  return out;
}

// The printed program straight from hastToProgram.
inline std::string converted_code(const hast::Node* tree, const LocationIndex* index = nullptr) {
  auto converted = hastToProgram(*tree, std::nullopt, index);
  if (auto* failure = std::get_if<Diagnostic>(&converted)) return "failure: " + formatDiagnostic(*failure);
  return printProgram(std::get<ScriptProgram>(converted)).value();
}

}  // namespace tavelle::testing
