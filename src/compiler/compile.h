#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compile_result.h"
#include "compiler/jsx_writer.h"
#include "hast/hast.h"
#include "markdown/parser.h"
#include "utils/diagnostic.h"
#include "plugin_normalize_link/plugin_normalize_link.h"
#include "utils/location_index.h"

namespace tavelle {

// What one compilation gives: the result, and the problems met on the way,
// in the order found. Page syntax errors do not stop a compilation: the
// result then comes from a fallback. A problem that does stop it (a broken
// invariant, an unreadable frontmatter block) is the last diagnostic, marked
// fatal, and there is no result.
struct CompileOutcome {
  std::optional<CompileResult> result;
  std::vector<Diagnostic> diagnostics;
};

// Where the time of one compilation went, in seconds per stage group.
struct StageTimings {
  double parse = 0;          // Markdown parser
  double mdast_passes = 0;   // table of contents, frontmatter, code languages
  double to_hast = 0;        // mdast to hast
  double hast_passes = 0;    // anchors, containers, external links, link normalization
  double to_html = 0;        // html serialization
  double to_program = 0;     // hast to script program
  double script_passes = 0;  // document wrapping, component references
  double print = 0;          // printing the code, or writing it straight from the HTML tree
  // The pages whose code was written straight from the HTML tree (at
  // WriterFallback::none) and those left to the general path, by reason.
  std::array<std::size_t, kWriterFallbacks> code_paths{};
  // When set, called at the end of each stage group with its field
  // (benchmarks measure the memory of each stage with it).
  void (*after_stage)(double StageTimings::*stage) = nullptr;
};

// Compiles one page into its result; writes nothing anywhere. With `timings`, the time of each stage
// group is added to it; with `references`, it receives the places of the
// page's links and images and the ids of its elements.
CompileOutcome compileDocument(const CompileOptions& options, StageTimings* timings = nullptr,
                               PageReferences* references = nullptr);

// Where the generated code imports the components provider from.
inline constexpr std::string_view kProviderImportSource = "@mdx-js/react";

// What the script stages made of an HTML tree: the printed code (absent
// when a broken invariant stopped them) and the rejections met on the way,
// in the form of CompileOutcome. A tree that hastToProgram rejects gives the
// code of an empty root; a failed document wrapping, code without the page's
// statements.
struct ScriptOutcome {
  std::optional<std::string> code;
  std::vector<Diagnostic> diagnostics;
};

// The HTML tree → code half of compileDocument, in its order and with its
// fallbacks: the tree into a script program, document wrapping, component
// references through the provider, printing. `filepath` names the page in
// development checks; `location` (may be null) places references and
// messages. With `timings`, the time of each stage group is added to it.
ScriptOutcome hastToCode(const hast::Node& tree, std::optional<std::string> filepath, bool development,
                         const LocationIndex* location, StageTimings* timings = nullptr);

// True when `filepath` selects MDX syntax: its last four bytes are ".mdx".
bool is_mdx_path(std::string_view filepath);

// One diagnostic as `compile` and `compileSync` report it: the whole message
// and whether it goes to standard output (the link warning) rather than to
// standard error. Fatal diagnostics are thrown, not written.
struct DiagnosticReport {
  std::string text;
  bool to_stdout = false;
};
DiagnosticReport report_of(const Diagnostic& diagnostic, std::string_view filepath);

// The parser options for a page of the given kind.
markdown::ParseOptions parse_options(bool mdx);

}  // namespace tavelle
