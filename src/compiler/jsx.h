#pragma once

#include <optional>
#include <string>
#include <variant>

#include "compiler/hast.h"
#include "compiler/location_index.h"
#include "compiler/script_program.h"

namespace tavelle {

// Turns the finished HTML tree into the page's script program, or a message.
std::variant<ScriptProgram, std::string> hastToProgram(const hast::Node& tree, std::optional<std::string> path,
                                                       const LocationIndex* location);

}  // namespace tavelle
