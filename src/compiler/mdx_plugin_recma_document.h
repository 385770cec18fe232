#pragma once

#include <optional>
#include <string>

#include "utils/location_index.h"
#include "compiler/script_program.h"

namespace tavelle {

// Wraps the page's content into the MDX document module. Returns a message
// on failure.
std::optional<std::string> wrapDocument(ScriptProgram& program, const LocationIndex* location);

}  // namespace tavelle
