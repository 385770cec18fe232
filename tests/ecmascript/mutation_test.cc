// Mutated programs: the parser must never crash, and whatever it accepts
// must print to text that parses back to the same program.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ecmascript/parser.h"
#include "ecmascript/printer.h"
#include "same_tree.h"

namespace tavelle::ecmascript {
namespace {

// Starting points that together touch modules, classes, generators, async code, regular
// expressions, JSX and names such as `async` and `of`, so that a small edit lands near many
// grammar rules.
const char* const kSeeds[] = {
    "import a, {b as c} from 'd'; export const e = <f g=\"h\" {...i}>{j ? <k /> : `l${m}`}</f>;",
    "class A extends B { #x = 1; static { this.y = 2; } get z() { return this.#x ?? super.z; } }",
    "function* g(a = 1, ...[b, {c}]) { for (const [k, v] of Object.entries(a)) yield* v; }",
    "async () => { try { await x?.y?.(z); } catch { label: for (;;) break label; } finally {} }",
    "x = /a[b-c]+(?<n>d)\\k<n>/giu, y = 0x1F + 1_000n + .5e-3, z = '\\u{1F600}\\n';",
    "if (a) b(); else if (c) { let d = e => ({f: d, ...g}); } switch (h) { case 1: default: }",
    "<><a.b c:d='e &amp; f' {...g}>text &copy; {h}<i/></a.b>{/* c */}<j k={<l />} /></>",
    "let async = 1, of = [], yield_ = 2; for (async of of); x = async => async; new new A()().b`c${d}e`;",
};

TEST(Mutation, AcceptedProgramsPrintStably) {
  // A fixed seed, and `%` in place of a library distribution, give the same edits in each run, so
  // a failure can be repeated. Changing the seeds, alphabet or order of draws changes every later
  // program.
  std::mt19937 random(20251220);
  const std::string alphabet = "(){}[]<>/`'\"\\;,.=+-*!?:#@&|^~ \n\t$_aZ09";
  int accepted = 0;
  for (const char* seed : kSeeds) {
    for (int round = 0; round < 400; ++round) {
      std::string source = seed;
      int edits = 1 + static_cast<int>(random() % 3);
      for (int e = 0; e < edits; ++e) {
        // The range includes size() itself, so an insertion can also append. An erase at that
        // place has nothing to remove and is passed over.
        std::size_t at = random() % (source.size() + 1);
        switch (random() % 3) {
          case 0: source.insert(at, 1, alphabet[random() % alphabet.size()]); break;
          case 1: if (at < source.size()) source.erase(at, 1); break;
          // Repeats up to four bytes from elsewhere in the text. The size is never zero: at most
          // three edits are made, and the seeds are much longer than that.
          default: source.insert(at, source.substr(random() % source.size(), 4)); break;
        }
      }
      // Eight seeds, 400 rounds and three goals make 9600 parses. The expression goal may stop
      // early, so it accepts texts that the others refuse.
      for (Goal goal : {Goal::Module, Goal::Script, Goal::Expression}) {
        memory::Arena arena;
        ParseResult result = parse(source, goal, arena);
        if (!result.ok()) continue;
        ++accepted;
        std::string printed = print(result.root).value();
        memory::Arena again;
        ParseResult reparsed = parse(printed, goal, again);
        ASSERT_TRUE(reparsed.ok()) << "source: " << source << "\nprinted: " << printed << "\nerror: "
                                   << (reparsed.errors.empty() ? "" : reparsed.errors[0].message);
        EXPECT_EQ(print(reparsed.root), printed) << "source: " << source;
        // Equal text alone would not show that the first print kept the meaning; comparing the
        // trees does.
        EXPECT_EQ(testing::tree_difference(result.root, reparsed.root), "") << "source: " << source << "\nprinted: " << printed;
      }
    }
  }
  // Without this the test would pass with nothing checked if the parser refused everything.
  EXPECT_GT(accepted, 100);
}

}  // namespace
}  // namespace tavelle::ecmascript
