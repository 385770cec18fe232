#pragma once

#include <string>

#include "compiler/script_program.h"

namespace tavelle {

// Prints the program's module as ECMAScript with JSX: four-space
// indentation, "\n" line endings, UTF-8 as is, strings quoted and escaped
// from their values. Clears every span of the module first, so the output
// does not depend on where the nodes came from.
std::string printProgram(ScriptProgram& program);

}  // namespace tavelle
