#pragma once

#include <optional>
#include <string>

#include "compiler/script_program.h"

namespace tavelle {

// Prints the program's module as ECMAScript with JSX: four-space
// indentation, "\n" line endings, UTF-8 as is, strings quoted and escaped
// from their values. The output does not depend on spans; printing leaves
// them as they are, so what was printed can still be traced to the page.
// Nothing when the module is nested too deeply to print on the calling
// thread's stack (ecmascript::kPrintTooDeepMessage).
std::optional<std::string> printProgram(ScriptProgram& program);

}  // namespace tavelle
