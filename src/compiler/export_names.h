#pragma once

#include <string>
#include <vector>

#include "ecmascript/ast.h"

namespace tavelle {

// The names that a module exports itself, other than `default`, in source
// order: declared names (with every binding of a destructuring pattern),
// specifiers' exported names and `export * as name`. Names that a plain
// `export * from` passes on are not known here.
std::vector<std::string> exportedNames(const ecmascript::Node* module);

}  // namespace tavelle
