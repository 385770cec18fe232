#pragma once

#include <string>

#include "utils/location_index.h"
#include "compiler/script_program.h"

namespace tavelle {

struct MdxOptions {
  std::string providerImportSource;
  bool development = false;
};

// Routes component references through the run-time components object.
void rewriteComponentReferences(ScriptProgram& program, const MdxOptions& options, const LocationIndex* location);

}  // namespace tavelle
