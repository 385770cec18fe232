#pragma once

// The ECMAScript printer: a readable layout with four-space indentation and
// "\n" line endings, UTF-8 written as is, semicolons kept, strings quoted and
// escaped from their value, and parentheses decided from operator
// precedence (never from the source). JSX is printed as JSX. Comments are
// not part of the tree and so are never printed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecmascript/ast.h"

namespace tavelle {
class TextWriter;
}

namespace tavelle::ecmascript {

// Where printed text comes from: from byte `generated` of the output on
// (up to the next mapping), the text was printed for the node whose span
// starts at `source` (a span start: source offset + 1), or for no node of
// the source when `source` is 0. `name` is the identifier printed there
// when the node is one, kept as written.
struct Mapping {
  std::size_t generated = 0;
  std::uint32_t source = 0;
  std::string_view name;
};

// Appends a mapping, ascending in `generated`: one at the same output byte
// as the last replaces it, and one that would not change where the text
// comes from is left out. Inline: the printers call it twice for every
// node they map.
inline void add_mapping(std::vector<Mapping>& mappings, const Mapping& mapping) {
  if (!mappings.empty() && mappings.back().generated == mapping.generated) mappings.pop_back();
  const bool same = mappings.empty() ? mapping.source == 0 && mapping.name.empty()
                                     : mappings.back().source == mapping.source && mappings.back().name == mapping.name;
  if (!same) mappings.push_back(mapping);
}

// Prints a Program, a statement or an expression. Nothing when the tree is
// nested too deeply for the calling thread's stack (the printer recurses
// once per level of the tree); kPrintTooDeepMessage says so.
//
// With `mappings`, the printer also records there, in output order, where
// the text of every node with a span begins and where the text of its
// parent resumes after it. Without, it records nothing and costs nothing
// more. `expected_size` is room for the text made up front (a guess; the
// text grows past it as needed); with it, the text is written in the
// thread's spare buffer and copied out at its exact length (see TextWriter).
std::optional<std::string> print(const Node* node, std::vector<Mapping>* mappings = nullptr,
                                 std::size_t expected_size = 0);

// The pieces of printed code that writers of code without a tree share with
// the printer, so both write the same bytes:
// a string literal of `value`, quoted and escaped;
void append_quoted(TextWriter& out, std::string_view value);
// a JSX attribute string of `value`, quotes included.
void append_jsx_attribute_string(TextWriter& out, std::string_view value);

inline constexpr std::string_view kPrintTooDeepMessage =
    "Nesting too deep: the code is nested too deeply for the printer";

}  // namespace tavelle::ecmascript
