#pragma once

#include <optional>
#include <string>

#include "ecmascript/ast.h"
#include "memory/arena.h"

namespace tavelle {

// The page as a script tree with its file path. Every node of `module` lives
// in `arena`, which the program owns; moving the program keeps the nodes.
struct ScriptProgram {
  std::optional<std::string> path;
  ecmascript::Node* module = nullptr;  // Program in module form
  memory::Arena arena;
};

}  // namespace tavelle
