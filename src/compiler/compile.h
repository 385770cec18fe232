#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "compiler/compile_result.h"
#include "markdown/parser.h"

namespace tavelle {

// A compilation that could not go on (a broken invariant, an unreadable
// frontmatter block). Page syntax errors are not failures: they are reported
// on standard error and the result comes from a fallback.
struct CompileFailure {
  std::string message;
};

using CompileOutcome = std::variant<CompileResult, CompileFailure>;

// Where the time of one compilation went, in seconds per stage group.
struct StageTimings {
  double parse = 0;          // Markdown parser
  double mdast_passes = 0;   // table of contents, frontmatter, code languages
  double to_hast = 0;        // mdast to hast
  double hast_passes = 0;    // anchors, containers, external links, link normalization
  double to_html = 0;        // html serialization
  double to_program = 0;     // hast to script program
  double script_passes = 0;  // document wrapping, component references
  double print = 0;          // printing the code
};

// Compiles one page into its result. With `timings`, the time of each stage
// group is added to it.
CompileOutcome compileDocument(std::string_view value, std::string_view filepath, bool development,
                               std::string_view root, StageTimings* timings = nullptr);

// True when `filepath` selects MDX syntax: its last four bytes are ".mdx".
bool is_mdx_path(std::string_view filepath);

// The parser options for a page of the given kind.
markdown::ParseOptions parse_options(bool mdx);

}  // namespace tavelle
