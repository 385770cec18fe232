#pragma once

#include <optional>
#include <string>

#include "utils/location_index.h"
#include "compiler/script_program.h"
#include "utils/diagnostic.h"

namespace tavelle {

// Wraps the page's content into the MDX document module. Returns the fault
// on failure, with the module body left empty.
std::optional<Diagnostic> wrapDocument(ScriptProgram& program, const LocationIndex* location);

}  // namespace tavelle
