#pragma once

// The ECMAScript printer: a readable layout with four-space indentation and
// "\n" line endings, UTF-8 written as is, semicolons kept, strings quoted and
// escaped from their value, and parentheses decided from operator
// precedence (never from the source). JSX is printed as JSX. Comments are
// not part of the tree and so are never printed.

#include <string>

#include "ecmascript/ast.h"

namespace tavelle::ecmascript {

// Prints a Program, a statement or an expression.
std::string print(const Node* node);

}  // namespace tavelle::ecmascript
