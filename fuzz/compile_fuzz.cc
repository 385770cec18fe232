// The whole compile of one page. The first byte chooses the mode (bit 0:
// MDX) and development output (bit 1); the rest is the page. The generated
// code must parse as a module, and the frontmatter must be JSON.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "compiler/compile.h"
#include "ecmascript/parser.h"
#include "support/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavelle;
  if (size == 0) return 0;
  const bool mdx = (data[0] & 1) != 0;
  const bool development = (data[0] & 2) != 0;
  std::string_view page(reinterpret_cast<const char*>(data) + 1, size - 1);

  CompileOutcome outcome =
      compileDocument({std::string(page), mdx ? "docs/page.mdx" : "docs/page.md", development, "docs"});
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
