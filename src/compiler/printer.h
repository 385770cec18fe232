#pragma once

#include <string>

#include "compiler/script_program.h"

namespace tavelle {

// Prints the program's module as ECMAScript with JSX.
std::string printProgram(const ScriptProgram& program);

}  // namespace tavelle
