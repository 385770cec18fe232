#include "compiler/mdx_plugin_recma_jsx_rewrite.h"

namespace tavelle {

void rewriteComponentReferences(ScriptProgram& program, const MdxOptions& options, const LocationIndex* location) {
  (void)program;
  (void)options;
  (void)location;
}

}  // namespace tavelle
