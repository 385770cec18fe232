#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "compiler/compile_result.h"
#include "hast/hast.h"
#include "markdown/parser.h"
#include "utils/location_index.h"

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
CompileOutcome compileDocument(const CompileOptions& options, StageTimings* timings = nullptr);

// Where the generated code imports the components provider from.
inline constexpr std::string_view kProviderImportSource = "@mdx-js/react";

// What the script stages made of an HTML tree: the printed code and the
// rejections met on the way, which compileDocument reports.
struct ScriptOutput {
  std::string code;
  // hastToProgram rejected the tree; `code` comes from an empty root.
  std::optional<std::string> program_failure;
  // wrapDocument failed; `code` holds no statement of the page.
  std::optional<std::string> document_failure;
};
using ScriptOutcome = std::variant<ScriptOutput, CompileFailure>;

// The HTML tree → code half of compileDocument, in its order and with its
// fallbacks: the tree into a script program, document wrapping, component
// references through the provider, printing. `filepath` names the page in
// development checks; `location` (may be null) places references and
// messages. With `timings`, the time of each stage group is added to it.
ScriptOutcome hastToCode(const hast::Node& tree, std::optional<std::string> filepath, bool development,
                         const LocationIndex* location, StageTimings* timings = nullptr);

// True when `filepath` selects MDX syntax: its last four bytes are ".mdx".
bool is_mdx_path(std::string_view filepath);

// The parser options for a page of the given kind.
markdown::ParseOptions parse_options(bool mdx);

}  // namespace tavelle
