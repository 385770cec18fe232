#pragma once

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

// Span of a hast position: offsets plus one, or the empty span.
ecmascript::SourceSpan positionToSpan(const std::optional<hast::Position>& position);

// Elements of the table model, in which HTML allows no text: white space
// inside them is not content (React rejects it as a child of a row), so
// their white-space texts are left out.
bool allowsNoText(std::string_view name);

// Inter-element white space: only tab, line feed, form feed, carriage return
// and space (the empty text included).
bool isInterElementWhitespace(std::string_view text);

}  // namespace tavelle
