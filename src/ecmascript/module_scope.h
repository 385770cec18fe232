#pragma once

// The checks that span a whole module, for a module parsed in pieces. Each
// piece parsed as a module of its own cannot see the others, so its parse
// leaves these to the caller (it drops the errors of kinds UndefinedExport
// and DuplicateDefaultExport): the pieces' top-level items, taken together,
// must not declare a name twice (imports included), must not export a name
// twice, and may export with `export {x}` only names that some piece
// declares or imports.

#include <span>
#include <string_view>
#include <vector>

#include "ecmascript/ast.h"
#include "ecmascript/lexer.h"

namespace tavelle::ecmascript {

// The errors of the module made of `items` (import and export declarations
// and other top-level statements, in module order), at the spans of the
// names concerned, in the order found: a second declaration or export where
// it stands, exports of undeclared names after that. Exports named default
// are left out: for a page they are its layout, which the caller checks and
// turns into a declaration of its own. `generated` names the top-level
// bindings the caller adds to the module itself: the items may not declare
// them, and `export {x}` may name them.
std::vector<SyntaxError> check_module_items(const std::vector<Node*>& items,
                                            std::span<const std::string_view> generated = {});

}  // namespace tavelle::ecmascript
