#include "compiler/compile.h"

#include <array>
#include <chrono>
#include <exception>
#include <new>
#include <optional>

#include "code_languages/code_languages.h"
#include "compiler/embedded_code.h"
#include "compiler/export_names.h"
#include "compiler/jsx.h"
#include "compiler/jsx_writer.h"
#include "utils/location_index.h"
#include "compiler/mdast_util_to_hast.h"
#include "compiler/mdx_plugin_recma_document.h"
#include "compiler/mdx_plugin_recma_jsx_rewrite.h"
#include "compiler/printer.h"
#include "compiler/source_map.h"
#include "utils/quote.h"
#include "compiler/script_utils.h"
#include "ecmascript/printer.h"
#include "hast_to_html/hast_to_html.h"
#include "memory/spare_vector.h"
#include "plugin_container/plugin_container.h"
#include "plugin_frontmatter/plugin_frontmatter.h"
#include "plugin_header_anchor/plugin_header_anchor.h"
#include "plugin_normalize_link/plugin_normalize_link.h"
#include "plugin_toc/plugin_toc.h"
#include "utils/internal_error.h"

namespace tavelle {

bool is_mdx_path(std::string_view filepath) {
  return filepath.size() > 3 && filepath.substr(filepath.size() - 4) == ".mdx";
}

markdown::ParseOptions parse_options(bool mdx) {
  markdown::ParseOptions options;
  markdown::Constructs& c = options.constructs;
  c.attention = true;
  c.autolink = !mdx;
  c.block_quote = true;
  c.character_escape = true;
  c.character_reference = true;
  c.code_indented = !mdx;
  c.code_fenced = true;
  c.code_text = true;
  c.definition = true;
  c.frontmatter = true;
  c.gfm_autolink_literal = true;
  c.gfm_footnote_definition = true;
  c.gfm_label_start_footnote = true;
  c.gfm_strikethrough = true;
  c.gfm_table = true;
  c.gfm_task_list_item = true;
  c.hard_break_escape = true;
  c.hard_break_trailing = true;
  c.heading_atx = true;
  c.heading_setext = true;
  c.html_flow = !mdx;
  c.html_text = !mdx;
  c.label_start_image = true;
  c.label_start_link = true;
  c.label_end = true;
  c.list_item = true;
  c.math_flow = false;
  c.math_text = false;
  c.mdx_esm = mdx;
  c.mdx_expression_flow = mdx;
  c.mdx_expression_text = mdx;
  c.mdx_jsx_flow = mdx;
  c.mdx_jsx_text = mdx;
  c.thematic_break = true;
  options.single_tilde = false;
  if (mdx) options.check_esm = checkEsm;
  return options;
}

DiagnosticReport report_of(const Diagnostic& diagnostic, std::string_view filepath) {
  DiagnosticReport report;
  switch (diagnostic.source) {
    case DiagnosticSource::link:
      report.text = "Warning: " + diagnostic.reason + "\n";
      report.to_stdout = true;
      break;
    case DiagnosticSource::layout:
      report.text = "Failed to process file: ";
      report.text += filepath;
      report.text += "\n";
      break;
    default:
      report.text = "File: ";
      report.text += quote(filepath);
      report.text += "\nError: ";
      report.text += quote(formatDiagnostic(diagnostic));
      report.text += "\n";
  }
  return report;
}

namespace {

Diagnostic fatal(DiagnosticSource source, std::string reason) {
  Diagnostic diagnostic;
  diagnostic.source = source;
  diagnostic.reason = std::move(reason);
  diagnostic.fatal = true;
  return diagnostic;
}

// The page point of a line and column (counted from 1), when the page has it.
std::optional<Point> page_point(const LocationIndex& location, std::size_t line, std::size_t column) {
  const std::vector<std::uint32_t>& entries = location.entries();
  if (line == 0 || column == 0 || line > entries.size()) return std::nullopt;
  const std::size_t line_start = line == 1 ? 0 : entries[line - 2];
  return Point{line, column, line_start + column - 1};
}

// Adds the time since the last lap to one stage's total, when timing.
class Stopwatch {
 public:
  explicit Stopwatch(StageTimings* timings) : timings_(timings) {
    if (timings_) last_ = std::chrono::steady_clock::now();
  }
  void lap(double StageTimings::*stage) {
    if (!timings_) return;
    auto now = std::chrono::steady_clock::now();
    timings_->*stage += std::chrono::duration<double>(now - last_).count();
    if (timings_->after_stage != nullptr) {
      timings_->after_stage(stage);
      now = std::chrono::steady_clock::now();
    }
    last_ = now;
  }

 private:
  StageTimings* timings_;
  std::chrono::steady_clock::time_point last_;
};

struct ScriptCode {
  std::string code;
  std::vector<std::string> exports;
  std::optional<SourceMap> map;
};

// The script stages of one compilation, timed on the driver's clock. Their
// rejections go to `diagnostics`; a broken invariant is thrown.
// With `map_page` (the page whose line index `location` is), the code's
// source map back to it is made too.
// With `release`, the caller's tree (the one `tree` belongs to) is freed once
// the script program has been made from it.
ScriptCode script_stages(const hast::Node& tree, std::optional<std::string> filepath, bool development,
                          const LocationIndex* location, Stopwatch& clock, std::vector<Diagnostic>& diagnostics,
                          std::optional<std::string_view> map_page = std::nullopt, hast::Tree* release = nullptr) {
  const MdxOptions mdx_options{std::string(kProviderImportSource), development};
  // A node as made is a root without children.
  const hast::Node empty_root;
  auto converted = hastToProgram(tree, filepath, location);
  if (release != nullptr) *release = hast::Tree();
  if (auto* failure = std::get_if<Diagnostic>(&converted)) {
    diagnostics.push_back(std::move(*failure));
    converted = hastToProgram(empty_root, filepath, location);
    if (auto* again = std::get_if<Diagnostic>(&converted)) {
      throw InternalError("internal error: the empty tree was rejected: " + again->reason);
    }
  }
  ScriptProgram& program = std::get<ScriptProgram>(converted);
  clock.lap(&StageTimings::to_program);

  if (auto failure = wrapDocument(program, location)) diagnostics.push_back(std::move(*failure));
  rewriteComponentReferences(program, mdx_options, location);
  ScriptCode out;
  out.exports = exportedNames(program.module);
  clock.lap(&StageTimings::script_passes);
  const bool mapped = map_page && location != nullptr;
  // Recorded in the storage the last page left on this thread.
  std::vector<ecmascript::Mapping> mappings;
  if (mapped) mappings = memory::take_spare<ecmascript::Mapping>();
  memory::KeepSpare<ecmascript::Mapping> keep_mappings(mappings);
  // The code of a page is about twice as long as the page, plus the
  // module's frame.
  const std::size_t expected_size = location != nullptr ? 2 * location->source().size() + 1024 : 0;
  std::optional<std::string> code = printProgram(program, mapped ? &mappings : nullptr, expected_size);
  if (!code) {
    // Too deep to print on this thread's stack: the page is rejected as a
    // tree that hastToProgram rejects, and gets the code of an empty page.
    Diagnostic too_deep;
    too_deep.source = DiagnosticSource::expression;
    too_deep.reason = std::string(ecmascript::kPrintTooDeepMessage);
    diagnostics.push_back(std::move(too_deep));
    return script_stages(empty_root, std::move(filepath), development, location, clock, diagnostics, map_page);
  }
  if (mapped) out.map = buildSourceMap(*code, mappings, *map_page, *location);
  out.code = std::move(*code);
  clock.lap(&StageTimings::print);
  return out;
}

// The frame of a page's code as the general path prints it, taken once from
// the code of two sample trees; null if that code was not in the expected
// form.
const PageFrame* page_frame(bool development) {
  static const std::array<std::optional<PageFrame>, 2> frames = [] {
    std::array<std::optional<PageFrame>, 2> made;
    for (const bool with_development : {false, true}) {
      const hast::Tree with_tags = frameSampleTree(true), without_tags = frameSampleTree(false);
      const ScriptOutcome with = hastToCode(*with_tags.root, std::nullopt, with_development, nullptr);
      const ScriptOutcome without = hastToCode(*without_tags.root, std::nullopt, with_development, nullptr);
      if (with.code && without.code && with.diagnostics.empty() && without.diagnostics.empty())
        made[with_development] = pageFrameOf(*with.code, *without.code);
    }
    return made;
  }();
  const std::optional<PageFrame>& frame = frames[development ? 1 : 0];
  return frame ? &*frame : nullptr;
}

void run(const CompileOptions& options, StageTimings* timings, PageReferences* references,
         CompileOutcome& outcome) {
  std::vector<Diagnostic>& diagnostics = outcome.diagnostics;
  const std::string_view value = options.value;
  const std::string_view filepath = options.filepath;
  Stopwatch clock(timings);
  const markdown::ParseOptions parse = parse_options(is_mdx_path(filepath));
  const LocationIndex location(value);

  markdown::ParseResult parsed = markdown::parse(value, parse, &location);
  if (auto* error = std::get_if<markdown::ParseError>(&parsed)) {
    Diagnostic diagnostic;
    diagnostic.source = error->esm ? DiagnosticSource::esm : DiagnosticSource::markdown;
    diagnostic.reason = std::move(error->message);
    diagnostic.start = error->point;
    diagnostics.push_back(std::move(diagnostic));
    parsed = markdown::parse({}, parse);
    if (auto* again = std::get_if<markdown::ParseError>(&parsed)) {
      throw InternalError("internal error: the empty page was rejected: " + again->message);
    }
  }
  mdast::Document& document = std::get<mdast::Document>(parsed);
  clock.lap(&StageTimings::parse);

  CompileResult result;
  TocOutput toc = plugin_toc(document.root);
  result.title = std::move(toc.title);

  auto frontmatter = plugin_frontmatter(document.root);
  if (auto* failure = std::get_if<FrontmatterError>(&frontmatter)) {
    Diagnostic diagnostic = fatal(DiagnosticSource::frontmatter, std::move(failure->message));
    diagnostic.start = page_point(location, failure->line, failure->column);
    diagnostics.push_back(std::move(diagnostic));
    return;
  }
  result.frontmatter = std::move(std::get<std::string>(frontmatter));
  result.languages = collectCodeLanguages(document.root);
  clock.lap(&StageTimings::mdast_passes);

  hast::Tree tree = mdast_util_to_hast(document.root, value);
  // The HTML tree holds views of the page and copies of the rest: the
  // syntax tree goes now, so the two are never both alive beside the script
  // tree.
  document = mdast::Document{};
  clock.lap(&StageTimings::to_hast);
  // The entries link to the ids the anchor pass gives their headings.
  useHeadingIds(toc, plugin_header_anchor(tree));
  result.toc = std::move(toc.toc);
  plugin_container(tree);
  // External links are marked in the normalization's walk.
  NormalizedLinks links = normalizeLinks(tree, options.root, filepath, references, true, &location);
  result.links = std::move(links.links);
  for (Diagnostic& warning : links.warnings) diagnostics.push_back(std::move(warning));
  clock.lap(&StageTimings::hast_passes);
  result.html = to_html(*tree.root);
  clock.lap(&StageTimings::to_html);

  // A tree of nothing but what Markdown makes has its code written straight
  // from it, the same code the general path gives; the tree is freed once
  // the code is written, before it is put together.
  if (const PageFrame* frame = options.general_script_path ? nullptr : page_frame(options.development)) {
    WriterFallback fallback = WriterFallback::none;
    auto written = writeMarkdownCode(*tree.root, *frame, options.source_map, 2 * value.size(), &fallback, &tree);
    if (timings != nullptr) ++timings->code_paths[static_cast<std::size_t>(fallback)];
    if (written) {
      if (options.source_map) {
        result.map = buildSourceMap(written->code, written->mappings, value, location);
        memory::keep_spare(written->mappings);
      }
      result.code = std::move(written->code);
      clock.lap(&StageTimings::print);
      outcome.result = std::move(result);
      return;
    }
  }
  const std::optional<std::string_view> map_page =
      options.source_map ? std::optional<std::string_view>(value) : std::nullopt;
  ScriptCode script = script_stages(*tree.root, std::string(filepath), options.development, &location, clock,
                                    diagnostics, map_page, &tree);
  result.code = std::move(script.code);
  result.map = std::move(script.map);
  result.exports = std::move(script.exports);
  outcome.result = std::move(result);
}

// Runs `body`, which fills `outcome`; a broken invariant or exhausted memory
// ends this compilation (`stopped` clears what it had made), never the host
// process.
template <typename Outcome, typename Body, typename Stop>
Outcome guarded(Body&& body, Stop&& stopped) {
  Outcome outcome;
  std::optional<std::string> failure;
  try {
    body(outcome);
    return outcome;
  } catch (const InternalError& error) {
    failure = error.what();
  } catch (const std::bad_alloc&) {
    failure = "internal error: out of memory";
  } catch (const std::exception& error) {
    failure = std::string("internal error: ") + error.what();
  } catch (...) {
    failure = "internal error: unknown failure";
  }
  stopped(outcome);
  outcome.diagnostics.push_back(fatal(DiagnosticSource::internal, std::move(*failure)));
  return outcome;
}

}  // namespace

CompileOutcome compileDocument(const CompileOptions& options, StageTimings* timings, PageReferences* references) {
  return guarded<CompileOutcome>([&](CompileOutcome& outcome) { run(options, timings, references, outcome); },
                                 [](CompileOutcome& outcome) { outcome.result.reset(); });
}

ScriptOutcome hastToCode(const hast::Node& tree, std::optional<std::string> filepath, bool development,
                         const LocationIndex* location, StageTimings* timings) {
  return guarded<ScriptOutcome>(
      [&](ScriptOutcome& outcome) {
        Stopwatch clock(timings);
        outcome.code = script_stages(tree, std::move(filepath), development, location, clock, outcome.diagnostics).code;
      },
      [](ScriptOutcome& outcome) { outcome.code.reset(); });
}

}  // namespace tavelle
