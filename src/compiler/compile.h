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

// Compiles one page into its result.
CompileOutcome compileDocument(std::string_view value, std::string_view filepath, bool development,
                               std::string_view root);

// True when `filepath` selects MDX syntax: its last four bytes are ".mdx".
bool is_mdx_path(std::string_view filepath);

// The parser options for a page of the given kind.
markdown::ParseOptions parse_options(bool mdx);

}  // namespace tavelle
