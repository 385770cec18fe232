/*
 * Maps each diagnostic source to a fixed string literal, which callers need not free.
 */
#include "utils/diagnostic.h"

namespace tavelle {

const char* source_name(DiagnosticSource source) {
  switch (source) {
    case DiagnosticSource::markdown: return "markdown";
    case DiagnosticSource::esm: return "esm";
    case DiagnosticSource::expression: return "expression";
    case DiagnosticSource::layout: return "layout";
    case DiagnosticSource::frontmatter: return "frontmatter";
    case DiagnosticSource::link: return "link";
    case DiagnosticSource::internal: return "internal";
  }
  // Reached only by a value outside the enumerators, which is reported as internal.
  return "internal";
}

}  // namespace tavelle
