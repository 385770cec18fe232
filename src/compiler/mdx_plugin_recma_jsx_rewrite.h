#pragma once

#include <string>
#include <string_view>

#include "utils/location_index.h"
#include "compiler/script_program.h"

namespace tavelle {

struct MdxOptions {
  std::string providerImportSource;
  bool development = false;
};

// Whether an element made from Markdown is read from the components object
// (as `_components.` and its tag name): a plain tag name that is an
// identifier. Other plain names go through an alias.
bool takesComponentsMember(std::string_view tag);
inline constexpr std::string_view kComponentsMemberPrefix = "_components.";

// Routes component references through the run-time components object.
void rewriteComponentReferences(ScriptProgram& program, const MdxOptions& options, const LocationIndex* location);

}  // namespace tavelle
