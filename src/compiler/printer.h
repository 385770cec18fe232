#pragma once

#include <string>

#include "compiler/script_program.h"

namespace tavelle {

// Prints the program's module as ECMAScript with JSX: four-space
// indentation, "\n" line endings, UTF-8 as is, strings quoted and escaped
// from their values. The output does not depend on spans; printing leaves
// them as they are, so what was printed can still be traced to the page.
std::string printProgram(ScriptProgram& program);

}  // namespace tavelle
