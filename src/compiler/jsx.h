#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "hast/hast.h"
#include "utils/location_index.h"
#include "compiler/script_program.h"
#include "utils/diagnostic.h"

namespace tavelle {

// Turns the finished HTML tree into the page's script program: the items of
// its ESM blocks followed by one expression statement holding the content as
// JSX. Fails with the fault of the first faulty piece of embedded code in
// document order. The tree is only read.
std::variant<ScriptProgram, Diagnostic> hastToProgram(const hast::Node& tree, std::optional<std::string> path,
                                                      const LocationIndex* location);

// The script span of a page span: offsets plus one, or the empty span.
// (A set offset is below Span::kNone, so one more fits; an unset end gives
// 0, as an empty span's.)
inline ecmascript::SourceSpan sourceSpan(hast::Span span) {
  if (!span) return {};
  return {span.start + 1u, span.end + 1u};
}

// Whether a text holds byte 1, which the printer moves out of raw JSX text
// and attribute strings; and whether parsed code may give such a string
// (the byte itself, or a numeric character reference that decodes to it).
bool holdsByte1(std::string_view text);
bool codeMayHoldByte1(std::string_view code);

// A bound on how deep the JSX made of a tree nests: each level of the tree
// is one JSX element at most, and the code parsed from the page nests at
// most half its length; the page frame adds a few. `deepest_level` counts
// the root as 1.
std::size_t jsxDepthBound(std::size_t deepest_level, std::size_t longest_code);

// Elements of the table model, in which HTML allows no text: white space
// inside them is not content (React rejects it as a child of a row), so
// their white-space texts are left out.
bool allowsNoText(std::string_view name);

// Inter-element white space: only tab, line feed, form feed, carriage return
// and space (the empty text included).
bool isInterElementWhitespace(std::string_view text);

}  // namespace tavelle
