#pragma once

#include <optional>
#include <string>

namespace tavelle {

// The page as a script tree with its file path. The module body comes with
// the ECMAScript tree; until then the program carries only its path.
struct ScriptProgram {
  std::optional<std::string> path;
};

}  // namespace tavelle
