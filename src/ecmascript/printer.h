#pragma once

// The ECMAScript printer: a readable layout with four-space indentation and
// "\n" line endings, UTF-8 written as is, semicolons kept, strings quoted and
// escaped from their value, and parentheses decided from operator
// precedence (never from the source). JSX is printed as JSX. Comments are
// not part of the tree and so are never printed.

#include <optional>
#include <string>
#include <string_view>

#include "ecmascript/ast.h"

namespace tavelle::ecmascript {

// Prints a Program, a statement or an expression. Nothing when the tree is
// nested too deeply for the calling thread's stack (the printer recurses
// once per level of the tree); kPrintTooDeepMessage says so.
std::optional<std::string> print(const Node* node);

inline constexpr std::string_view kPrintTooDeepMessage =
    "Nesting too deep: the code is nested too deeply for the printer";

}  // namespace tavelle::ecmascript
