#include "compiler/compile.h"

#include <chrono>
#include <exception>
#include <new>
#include <optional>

#include "code_languages/code_languages.h"
#include "compiler/embedded_code.h"
#include "compiler/jsx.h"
#include "utils/location_index.h"
#include "compiler/mdast_util_to_hast.h"
#include "compiler/mdx_plugin_recma_document.h"
#include "compiler/mdx_plugin_recma_jsx_rewrite.h"
#include "compiler/printer.h"
#include "utils/quote.h"
#include "compiler/script_utils.h"
#include "external_links/external_links.h"
#include "hast_to_html/hast_to_html.h"
#include "plugin_container/plugin_container.h"
#include "plugin_frontmatter/plugin_frontmatter.h"
#include "plugin_header_anchor/plugin_header_anchor.h"
#include "plugin_normalize_link/plugin_normalize_link.h"
#include "plugin_toc/plugin_toc.h"
#include "utils/internal_error.h"
#include "utils/output.h"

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

namespace {

void report_parse_failure(std::string_view filepath, std::string_view message) {
  std::string text = "File: ";
  text += quote(filepath);
  text += "\nError: ";
  text += quote(message);
  text += "\n";
  write_stderr(text);
}

void report_processing_failure(std::string_view filepath) {
  std::string text = "Failed to process file: ";
  text += filepath;
  text += "\n";
  write_stderr(text);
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
    last_ = now;
  }

 private:
  StageTimings* timings_;
  std::chrono::steady_clock::time_point last_;
};

// The script stages of one compilation, timed on the driver's clock.
ScriptOutput script_stages(const hast::Node& tree, std::optional<std::string> filepath, bool development,
                           const LocationIndex* location, Stopwatch& clock) {
  ScriptOutput output;
  const MdxOptions mdx_options{std::string(kProviderImportSource), development};
  auto converted = hastToProgram(tree, filepath, location);
  if (auto* message = std::get_if<std::string>(&converted)) {
    output.program_failure = std::move(*message);
    converted = hastToProgram(hast::make_root(), std::move(filepath), location);
    if (auto* again = std::get_if<std::string>(&converted)) {
      throw InternalError("internal error: the empty tree was rejected: " + *again);
    }
  }
  ScriptProgram& program = std::get<ScriptProgram>(converted);
  clock.lap(&StageTimings::to_program);

  output.document_failure = wrapDocument(program, location);
  rewriteComponentReferences(program, mdx_options, location);
  clock.lap(&StageTimings::script_passes);
  output.code = printProgram(program);
  clock.lap(&StageTimings::print);
  return output;
}

CompileOutcome run(const CompileOptions& options, StageTimings* timings) {
  const std::string_view value = options.value;
  const std::string_view filepath = options.filepath;
  Stopwatch clock(timings);
  const markdown::ParseOptions parse = parse_options(is_mdx_path(filepath));
  const LocationIndex location(value);

  markdown::ParseResult parsed = markdown::parse(value, parse);
  if (auto* error = std::get_if<markdown::ParseError>(&parsed)) {
    // The parser's message says what was found and expected; its place
    // goes in front, as for the messages of embedded code.
    report_parse_failure(filepath, formatErrorWithPoint(error->message, hast::Point{error->point.line,
                                                                                  error->point.column,
                                                                                  error->point.offset}));
    parsed = markdown::parse({}, parse);
    if (auto* again = std::get_if<markdown::ParseError>(&parsed)) {
      return CompileFailure{"internal error: the empty page was rejected: " + again->message};
    }
  }
  mdast::Document& document = std::get<mdast::Document>(parsed);
  clock.lap(&StageTimings::parse);

  CompileResult result;
  TocOutput toc = plugin_toc(document.root);
  result.title = std::move(toc.title);
  result.toc = std::move(toc.toc);

  auto frontmatter = plugin_frontmatter(document.root);
  if (auto* failure = std::get_if<FrontmatterError>(&frontmatter)) {
    return CompileFailure{std::move(failure->message)};
  }
  result.frontmatter = std::move(std::get<std::string>(frontmatter));
  result.languages = collectCodeLanguages(document.root);
  clock.lap(&StageTimings::mdast_passes);

  hast::Node tree = mdast_util_to_hast(document.root);
  clock.lap(&StageTimings::to_hast);
  plugin_header_anchor(tree);
  plugin_container(tree);
  external_links(tree);
  result.links = normalizeLinks(tree, options.root, filepath);
  clock.lap(&StageTimings::hast_passes);
  result.html = to_html(tree);
  clock.lap(&StageTimings::to_html);

  ScriptOutput script = script_stages(tree, std::string(filepath), options.development, &location, clock);
  if (script.program_failure) report_parse_failure(filepath, *script.program_failure);
  if (script.document_failure) report_processing_failure(filepath);
  result.code = std::move(script.code);
  return result;
}

// Runs `body`; a broken invariant or exhausted memory ends this compilation,
// never the host process.
template <typename Outcome, typename Body>
Outcome guarded(Body&& body) {
  try {
    return body();
  } catch (const InternalError& error) {
    return CompileFailure{error.what()};
  } catch (const std::bad_alloc&) {
    return CompileFailure{"internal error: out of memory"};
  } catch (const std::exception& error) {
    return CompileFailure{std::string("internal error: ") + error.what()};
  } catch (...) {
    return CompileFailure{"internal error: unknown failure"};
  }
}

}  // namespace

CompileOutcome compileDocument(const CompileOptions& options, StageTimings* timings) {
  return guarded<CompileOutcome>([&] { return run(options, timings); });
}

ScriptOutcome hastToCode(const hast::Node& tree, std::optional<std::string> filepath, bool development,
                         const LocationIndex* location, StageTimings* timings) {
  return guarded<ScriptOutcome>([&] {
    Stopwatch clock(timings);
    return script_stages(tree, std::move(filepath), development, location, clock);
  });
}

}  // namespace tavelle
