#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "utils/location_index.h"

namespace tavelle {

// A problem that a compilation met in a page, as data: the stages return
// these and never write them anywhere; the caller decides what reaches a
// stream.

enum class Severity : std::uint8_t { error, warning };

// The stage that found the problem.
enum class DiagnosticSource : std::uint8_t {
  markdown,     // Markdown or MDX syntax
  esm,          // an import or export block
  expression,   // an expression in braces, or an attribute in braces
  layout,       // the page's default exports (more than one layout)
  frontmatter,  // the YAML frontmatter block
  link,         // a link between pages
  internal,     // a broken invariant or exhausted memory
};

struct Diagnostic {
  Severity severity = Severity::error;
  DiagnosticSource source = DiagnosticSource::markdown;
  // What went wrong, without a place in front of it.
  std::string reason;
  std::optional<Point> start;
  std::optional<Point> end;
  // The compilation stopped here: there is no result.
  bool fatal = false;
};

// The name of a source as the JavaScript side spells it ("markdown", "esm", ...).
const char* source_name(DiagnosticSource source);

}  // namespace tavelle
