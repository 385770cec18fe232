#pragma once

// Pure helpers over names and messages shared by the script stages.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/hast.h"

namespace tavelle {

// A name split at its dots: one part for a plain name, two or more parts
// (possibly empty) for a member name.
struct SplitName {
  bool member = false;
  std::vector<std::string_view> parts;
};
SplitName splitJsName(std::string_view name);

// Whether `text` is an ECMAScript identifier name (the empty text counts).
bool isIdentifierName(std::string_view text);

// Whether an element name is a plain tag name rather than a component
// reference: a lower-case ASCII first letter, or not an identifier at all.
bool isLiteralName(std::string_view name);

// "line:column: message", or "0:0: message" without a point.
std::string formatErrorWithPoint(std::string_view message, const std::optional<hast::Point>& point);

// "startLine:startColumn-endLine:endColumn".
std::string positionToString(const hast::Position& position);

// The JSX attribute name of a hast property name ("dataFootnoteRef" →
// "data-footnote-ref", "ariaDescribedBy" → "aria-describedby", …).
std::string propertyToAttributeName(std::string_view name);

}  // namespace tavelle
