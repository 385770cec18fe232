#include "compiler/mdx_plugin_recma_document.h"

namespace tavelle {

std::optional<std::string> wrapDocument(ScriptProgram& program, const LocationIndex* location) {
  (void)program;
  (void)location;
  return std::nullopt;
}

}  // namespace tavelle
