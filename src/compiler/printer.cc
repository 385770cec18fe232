#include "compiler/printer.h"

namespace tavelle {

std::string printProgram(const ScriptProgram& program) {
  (void)program;
  return {};
}

}  // namespace tavelle
