// The whole compile of one page. The first byte chooses the mode (bit 0:
// MDX), development output (bit 1) and a source map (bit 2); the rest is the
// page. The generated code must parse as a module, and the frontmatter must
// be JSON. Pages whose code is written straight from their HTML tree must
// get the same result through the general script path.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "compiler/compile.h"
#include "ecmascript/parser.h"
#include "support/json_reader.h"
#include "support/same_script_result.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavelle;
  if (size == 0) return 0;
  const bool mdx = (data[0] & 1) != 0;
  const bool development = (data[0] & 2) != 0;
  const bool source_map = (data[0] & 4) != 0;
  std::string_view page(reinterpret_cast<const char*>(data) + 1, size - 1);

  CompileOptions options{std::string(page), mdx ? "docs/page.mdx" : "docs/page.md", development, "docs",
                         source_map};
  StageTimings timings;
  CompileOutcome outcome = compileDocument(options, &timings);
  if (timings.code_paths[0] != 0) {
    options.general_script_path = true;
    const CompileOutcome general = compileDocument(options);
    if (!testing::same_script_result(outcome, general))
      fuzz::fail("the code written from the HTML tree differs from the general path's", page);
  }
  if (!outcome.result) return 0;  // an unreadable frontmatter block: a reported failure
  const CompileResult* result = &*outcome.result;

  memory::Arena arena;
  ecmascript::ParseResult code = ecmascript::parse(result->code, ecmascript::Goal::Module, arena);
  if (!code.ok() && !fuzz::too_deep(code.errors)) {
    std::string why = code.errors.empty() ? "no tree" : code.errors.front().message;
    fuzz::fail("the generated code does not parse: " + why, result->code);
  }
  json::ParseFailure failure;
  fuzz::check(json::parse(result->frontmatter, &failure).has_value(),
              "the frontmatter is not JSON: " + failure.message, result->frontmatter);
  return 0;
}
