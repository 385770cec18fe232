#include "compiler/jsx.h"

namespace tavelle {

std::variant<ScriptProgram, std::string> hastToProgram(const hast::Node& tree, std::optional<std::string> path,
                                                       const LocationIndex* location) {
  (void)tree;
  (void)location;
  ScriptProgram program;
  program.path = std::move(path);
  return program;
}

}  // namespace tavelle
