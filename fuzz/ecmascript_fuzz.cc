// The ECMAScript parser and printer. The first byte chooses the goal (module,
// script or expression). An accepted program must print to text that parses
// again and prints to the same text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "ecmascript/parser.h"
#include "ecmascript/printer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavelle::ecmascript;
  if (size == 0) return 0;
  static constexpr Goal kGoals[] = {Goal::Module, Goal::Script, Goal::Expression};
  const Goal goal = kGoals[data[0] % 3];
  std::string_view source(reinterpret_cast<const char*>(data) + 1, size - 1);

  tavelle::memory::Arena arena;
  ParseResult first = parse(source, goal, arena);
  if (!first.ok()) return 0;
  std::optional<std::string> first_print = print(first.root);
  if (!first_print) return 0;  // too deep for this thread's stack: refused, not a fault
  const std::string& printed = *first_print;

  tavelle::memory::Arena again_arena;
  ParseResult again = parse(printed, goal, again_arena);
  if (tavelle::fuzz::too_deep(again.errors)) return 0;
  if (!again.ok()) {
    std::string why = again.errors.empty() ? "no tree" : again.errors.front().message;
    tavelle::fuzz::fail("the printed program does not parse: " + why, printed);
  }
  if (goal == Goal::Expression && again.end != printed.size()) {
    tavelle::fuzz::fail("the printed expression is read as a shorter one", printed);
  }
  std::optional<std::string> reprinted = print(again.root);
  if (!reprinted) return 0;
  if (*reprinted != printed) tavelle::fuzz::fail("printing the printed program changes it", printed + "\n----\n" + *reprinted);
  return 0;
}
