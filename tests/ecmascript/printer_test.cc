/*
 * Compares the printer's text, down to spaces and newlines, with the expected text. Parsed cases
 * go from source through parse to print in one helper, and a second pass over the result shows
 * that it is stable. Trees made with Builder cover what parsing cannot supply: strings not yet
 * escaped, any byte at any place, and a depth that no parser has limited. A program prints with a
 * newline after each statement, while a node printed on its own has none at its end.
 */
#include <gtest/gtest.h>

#include <string>

#include "ecmascript/parser.h"
#include "ecmascript/printer.h"
#include "support/small_stack.h"

namespace tavelle::ecmascript {
namespace {

// A rejected source comes back as "error: " and the message, so a table row fails with a readable
// difference. The check for that prefix in the precedence test depends on this wording.
std::string reprint(const std::string& source, Goal goal = Goal::Module) {
  memory::Arena arena;
  ParseResult result = parse(source, goal, arena);
  if (!result.ok()) return "error: " + (result.errors.empty() ? std::string("?") : result.errors[0].message);
  return print(result.root).value();
}

// Prints, parses the printed text again and checks that nothing moved.
void expect_round_trip(const std::string& source, const std::string& expected) {
  // Both checks are needed: the first fixes the layout, the second shows that the parser accepts
  // this text and that printing it again changes nothing. Sources are read as modules.
  std::string printed = reprint(source);
  EXPECT_EQ(printed, expected) << "source: " << source;
  EXPECT_EQ(reprint(printed), printed) << "printed text does not re-parse to the same program: " << printed;
}

TEST(Printer, JsxForms) {
  // Entities come back as they were written, `&#123;` and `&unknown;` included. A single-quoted
  // value turns to double quotes unless it holds a double quote itself: d='x' becomes d="x", but
  // 'say "hi"' stays. A comment in braces is lost and leaves `{}`.
  struct Case {
    const char* source;
    const char* printed;
  } cases[] = {
      {"<a><b><c /></b></a>", "<a><b><c /></b></a>;\n"},
      {"<></>", "<></>;\n"},
      {"<><a /><>x</></>", "<><a /><>x</></>;\n"},
      {"<a.b.c></a.b.c>", "<a.b.c></a.b.c>;\n"},
      {"<svg:rect xlink:href=\"#x\" />", "<svg:rect xlink:href=\"#x\" />;\n"},
      {"<a {...b} c {...{d}} />", "<a {...b} c {...{\n    d\n}} />;\n"},
      {"<a b=\"it's\" c='say \"hi\"' d='x' />", "<a b=\"it's\" c='say \"hi\"' d=\"x\" />;\n"},
      {"<a b='both \" and &apos;' />", "<a b='both \" and &apos;' />;\n"},
      {"<p>a &amp; b &lt; c &#123; &#x7D; &copy; &unknown;</p>", "<p>a &amp; b &lt; c &#123; &#x7D; &copy; &unknown;</p>;\n"},
      {"<p>\n  text on\n  lines\n</p>", "<p>\n  text on\n  lines\n</p>;\n"},
      {"<a>{b ? <c /> : <d>{e}</d>}</a>", "<a>{b ? <c /> : <d>{e}</d>}</a>;\n"},
      {"<a>{/* empty */}{}</a>", "<a>{}{}</a>;\n"},
      {"<a b={<c />} d=<e /> />", "<a b={<c />} d=<e /> />;\n"},
      {"<a>{...children}</a>", "<a>{...children}</a>;\n"},
      {"<custom-element data-x=\"1\" />", "<custom-element data-x=\"1\" />;\n"},
      {"x = <a>{[1, 2].map((i) => <b key={i}>{i}</b>)}</a>",
       "x = <a>{[1, 2].map((i) => <b key={i}>{i}</b>)}</a>;\n"},
      {"<a>é中文</a>", "<a>é中文</a>;\n"},
  };
  for (const Case& c : cases) expect_round_trip(c.source, c.printed);
}

TEST(Printer, JsxEntitiesAreDecodedAndBuiltTextIsEscaped) {
  memory::Arena arena;
  ParseResult result = parse("<p title=\"&quot;&Aacute;&#x41;\">&copy; &CounterClockwiseContourIntegral; &#125; &unknown; &amp</p>",
                             Goal::Module, arena);
  ASSERT_TRUE(result.ok());
  Node* element = result.root->list[0]->a;
  // The tree holds decoded text: `&quot;`, `&Aacute;` and `&#x41;` become three characters.
  EXPECT_EQ(element->a->list[0]->b->str, "\"ÁA");
  // Only a known name closed by a semicolon is decoded. `&unknown;` and the final `&amp` without
  // its semicolon stay as written.
  EXPECT_EQ(element->list[0]->str, "© ∳ } &unknown; &amp");
  Builder b(arena);
  // Builder takes plain text, so these strings hold raw characters that the printer has to escape.
  Node* built = b.jsx_element(b.jsx_name("p"), {b.jsx_attribute("title", b.string_literal("say \"<&>\""))},
                              {b.jsx_text("1 < 2 & {x} > 0")}, false);
  std::string printed = print(built).value();
  // The two places have different rules. In the attribute only `&` is escaped, and the double
  // quotes inside are met by using single quotes around the value; in text `<`, `>`, `&` and both
  // braces are escaped, as a brace would open an expression.
  EXPECT_EQ(printed, "<p title='say \"<&amp;>\"'>1 &lt; 2 &amp; &#123;x&#125; &gt; 0</p>");
  memory::Arena again;
  // With the expression goal the root is the element itself, whereas the module parsed above has
  // it inside a statement.
  ParseResult reparsed = parse(printed, Goal::Expression, again);
  ASSERT_TRUE(reparsed.ok());
  // Reading the printed text gives back the strings handed to Builder, so escaping and decoding
  // undo each other.
  EXPECT_EQ(reparsed.root->list[0]->str, "1 < 2 & {x} > 0");
  EXPECT_EQ(reparsed.root->a->list[0]->b->str, "say \"<&>\"");
}

// Each byte a string literal escapes, at every place of texts around the
// scan's 16-byte blocks: the runs before and after it are copied whole.
TEST(Printer, StringLiteralsEscapeEveryStopWhereverItStands) {
  struct Stop {
    std::string text;
    std::string printed;
  };
  // U+2014 is here because it must not be escaped: its first two bytes, E2 80, are those of U+2028
  // and U+2029, so a scan has to look at the third. The last row is a lone surrogate in three
  // bytes, which has no valid UTF-8 form and is printed as an escape.
  const Stop stops[] = {
      {"\"", "\\\""},     {"\\", "\\\\"},     {"\n", "\\n"},           {"\x01", "\\x01"},
      {"\x7F", "\\x7F"},   {"\u2028", "\\u2028"}, {"\u2029", "\\u2029"},   {"\u2014", "\u2014"},
      {"\xED\xA0\x80", "\\uD800"},
  };
  for (const Stop& stop : stops) {
    // Up to 36 other bytes make two blocks of 16 and a rest of four, with the stop at each place
    // from before the first byte to after the last. That is 703 texts for each stop.
    for (std::size_t size = 0; size <= 36; ++size) {
      for (std::size_t place = 0; place <= size; ++place) {
        memory::Arena arena;
        Builder b(arena);
        std::string text(place, 'a');
        // With size 2 and place 1 the stop stands between one `a` and one `b`. Different letters
        // on the two sides show which run was copied wrongly.
        text.append(stop.text).append(size - place, 'b');
        // A statement of a string alone is put in parentheses: it would be
        // a directive otherwise.
        std::string expected = "(\"";
        expected.append(place, 'a').append(stop.printed).append(size - place, 'b').append("\");");
        EXPECT_EQ(print(b.expression_statement(b.string_literal(text))).value(), expected)
            << "size " << size << ", place " << place;
      }
    }
  }
  // All of them one after the other, several to a block and across blocks.
  for (std::size_t shift = 0; shift <= 17; ++shift) {
    // Shifts from 0 to 17 move the sequence through each position in a block and past its end.
    std::string text(shift, 'a');
    // Has to be taken while `text` holds nothing but the letters, since the stops are added to the
    // two strings in different forms.
    std::string expected = "(\"" + text;
    // One round is 17 bytes, five stops of one byte and four of three, so each round starts one
    // byte later within a block than the round before.
    for (int round = 0; round < 3; ++round) {
      for (const Stop& stop : stops) {
        text += stop.text;
        expected += stop.printed;
      }
    }
    expected += "\");";
    memory::Arena arena;
    Builder b(arena);
    EXPECT_EQ(print(b.expression_statement(b.string_literal(text))).value(), expected) << "shift " << shift;
  }
}

TEST(Printer, ParenthesesComeFromPrecedence) {
  // Parentheses are not copied from the source but worked out from the tree: (a - b) - c loses
  // them, a - (b - c) keeps them. Numbers are printed from their value, so 0x10 becomes 16. 1e400
  // overflows to infinity and is written 1e999, which reads back as infinity, while 1e-400 becomes
  // 0.
  struct Case {
    const char* source;
    const char* printed;
  } cases[] = {
      {"(a + b) * c", "(a + b) * c;\n"},
      {"a + (b * c)", "a + b * c;\n"},
      {"a - (b - c)", "a - (b - c);\n"},
      {"(a - b) - c", "a - b - c;\n"},
      {"(-a) ** b", "(-a) ** b;\n"},
      {"(a ** b) ** c", "(a ** b) ** c;\n"},
      {"a ** b ** c", "a ** b ** c;\n"},
      {"(a ?? b) || c", "(a ?? b) || c;\n"},
      {"a ?? (b && c)", "a ?? (b && c);\n"},
      {"(a, b) ? c : d", "(a, b) ? c : d;\n"},
      {"a = (b, c)", "a = (b, c);\n"},
      {"f((a, b))", "f((a, b));\n"},
      {"new (a())()", "new (a())();\n"},
      {"new (a.b().c)", "new (a.b()).c();\n"},
      {"new a.b()", "new a.b();\n"},
      // `async` before `(` is a call or an arrow, but never as the callee of
      // `new`, which takes the arguments itself
      {"new async()", "new async();\n"},
      {"new async(1).x", "new async(1).x;\n"},
      {"new (async())()", "new (async())();\n"},
      {"(a?.b).c", "(a?.b).c;\n"},
      {"new (a?.b)()", "new (a?.b)();\n"},
      {"a?.b.c", "a?.b.c;\n"},
      {"(function () {})()", "(function () {}());\n"},
      {"({}).x", "({}.x);\n"},
      {"({a} = b)", "({ a } = b);\n"},
      {"() => ({})", "() => ({});\n"},
      {"(1).toString(); 1.5.toString()", "(1).toString();\n1.5.toString();\n"},
      {"x = [1e400, 1e-400, 2e308]", "x = [1e999, 0, 1e999];\n"},
      {"({2e308: 1})", "({\n    Infinity: 1\n});\n"},
      {"- -a; + +a; - --a; -(-1)", "- -a;\n+ +a;\n- --a;\n- -1;\n"},
      {"typeof (() => {})", "typeof (() => {});\n"},
      {"for (var i = (a in b); ;) ;", "for (var i = (a in b);;);\n"},
      {"for ((a in b);;);", "for ((a in b);;);\n"},
      {"(async function () {})", "(async function () {});\n"},
      {"export default (function () {})", "export default (function () {});\n"},
      {"export default (class {})", "export default (class {});\n"},
      {"(\"not a directive\")", "(\"not a directive\");\n"},
      {"if (a) { if (b) c(); } else d();", "if (a) {\n    if (b)\n        c();\n} else\n    d();\n"},
      {"a = 0x10 + 1e21 + .5 + 1_000 + 0.000001 + 1e-7", "a = 16 + 1e+21 + 0.5 + 1000 + 0.000001 + 1e-7;\n"},
      {"a = 'it\\'s \"q\" \\u2028 \\0 \\x01 é'", "a = \"it's \\\"q\\\" \\u2028 \\x00 \\x01 é\";\n"},
      {"a = '\\uD800'", "a = \"\\uD800\";\n"},
      {"x = {'a-b': 1, 'c': 2, 3: 4, [d]: 5, get e() { return 1; }}",
       "x = {\n    \"a-b\": 1,\n    c: 2,\n    3: 4,\n    [d]: 5,\n    get e() {\n        return 1;\n    }\n};\n"},
  };
  for (const Case& c : cases) {
    std::string printed = reprint(c.source);
    EXPECT_EQ(printed, c.printed) << "source: " << c.source;
    // rfind with position 0 tests for a prefix. An error message is not a program, so printing it
    // again would only add a second, misleading failure.
    if (printed.rfind("error:", 0) != 0) {
      EXPECT_EQ(reprint(printed), printed) << printed;
    }
  }
}

// The source pieces are joined without line breaks, so all the layout in the expected text is the
// printer's own. Each level is four spaces, and a body that is not a block goes on its own line
// one level deeper. Import and export lists have no spaces inside their braces, but patterns and
// the `with` attributes do.
TEST(Printer, LayoutOfStatements) {
  expect_round_trip(
      "import a, {b as c, d} from 'm' with {type: 'json'}; export {c as default, d}; export * as e from \"n\";"
      "class F extends G { static #x = 1; constructor() { super(); } static { this.y = 2; } get z() { return this.#x; } }"
      "function* h(a = 1, ...rest) { yield* rest; } async function i() { for await (const x of y) await x; }"
      "switch (j) { case 1: k(); break; default: l(); }"
      "try { m() } catch ({n}) { o() } finally { p() }"
      "label: for (let q = 0; q < 1; q++) continue label;",
      "import a, {b as c, d} from \"m\" with { type: \"json\" };\n"
      "export {c as default, d};\n"
      "export * as e from \"n\";\n"
      "class F extends G {\n"
      "    static #x = 1;\n"
      "    constructor() {\n"
      "        super();\n"
      "    }\n"
      "    static {\n"
      "        this.y = 2;\n"
      "    }\n"
      "    get z() {\n"
      "        return this.#x;\n"
      "    }\n"
      "}\n"
      "function* h(a = 1, ...rest) {\n"
      "    yield* rest;\n"
      "}\n"
      "async function i() {\n"
      "    for await (const x of y)\n"
      "        await x;\n"
      "}\n"
      "switch (j) {\n"
      "    case 1:\n"
      "        k();\n"
      "        break;\n"
      "    default:\n"
      "        l();\n"
      "}\n"
      "try {\n"
      "    m();\n"
      "} catch ({ n }) {\n"
      "    o();\n"
      "} finally {\n"
      "    p();\n"
      "}\n"
      "label: for (let q = 0; q < 1; q++)\n"
      "    continue label;\n");
}

TEST(Printer, TheFirstPrintIsTheStableForm) {
  // Printing the printed text gives the same text: keys and names that print
  // in a shorter form take it at once.
  struct Case {
    // A quoted key loses its quotes where it can stand bare: '1' becomes 1 and 'if' becomes if,
    // but "a-b" keeps them. If the shorthand were found only on reparsing, 'decode' would print
    // first as a pair and then as one name, and the second print would differ.
    const char* source;
    const char* printed;
  } cases[] = {
      {"x = {'decode': decode}", "x = {\n    decode\n};\n"},
      {"x = {\"a\": a, 'b': c, '1': 3, 'a-b': d, 'if': e}",
       "x = {\n    a,\n    b: c,\n    1: 3,\n    \"a-b\": d,\n    if: e\n};\n"},
      {"({'a': a = 1, 'b': [c] = d} = x)", "({ a = 1, b: [c] = d } = x);\n"},
      {"let {'p': p, 'q': {'r': r}} = s", "let { p, q: { r } } = s;\n"},
      // A string `__proto__` key sets the prototype, which the shorthand would not.
      {"x = {'__proto__': __proto__}", "x = {\n    __proto__: __proto__\n};\n"},
      {"x = {__proto__}", "x = {\n    __proto__\n};\n"},
      {"class A { 'constructor'() {} 'm'() {} static 'n' = 1 }",
       "class A {\n    constructor() {}\n    m() {}\n    static n = 1;\n}\n"},
      {"export {'a' as a} from 'm'; import {'b' as b} from 'n'",
       "export {\"a\" as a} from \"m\";\nimport {\"b\" as b} from \"n\";\n"},
  };
  // The second print inside the helper is what proves the point of this test; the expected text
  // alone would not.
  for (const Case& c : cases) expect_round_trip(c.source, c.printed);
}

TEST(Printer, TreesTooDeepForTheStackPrintNothing) {
  // A built tree has no parser to bound its depth: the printer stops where
  // the thread's stack would run out, on the smallest stack as on a larger one.
  auto deep_trees = [](memory::Arena& arena, int depth, bool blocks) {
    // The trees stay in the caller's arena after this local builder is gone, so the returned
    // pointers last as long as that arena.
    Builder b(arena);
    Node* unary = b.identifier("a");
    Node* array = b.identifier("a");
    Node* element = b.jsx_text("a");
    Node* block = b.expression_statement(b.identifier("a"));
    // Each pass puts one more layer around all the trees. Building from the inside out in a loop
    // keeps the stack free, so only printing is put to the test.
    for (int i = 0; i < depth; ++i) {
      unary = b.unary(UnaryOp::Not, unary);
      array = b.array({array});
      element = b.jsx_element(b.jsx_name("a"), {}, {element}, false);
      if (blocks) block = b.block({block});
    }
    std::vector<Node*> trees{unary, array, element};
    if (blocks) trees.push_back(block);
    return trees;
  };
  auto check = [&](int too_deep, bool blocks) {
    memory::Arena arena;
    // The result must be an empty optional, not a shortened text. The kinds differ because each
    // goes through its own printing code, and a missing depth check in one would crash only there.
    for (Node* tree : deep_trees(arena, too_deep, blocks))
      EXPECT_FALSE(print(tree).has_value()) << node_kind_name(tree->kind);
    // Shows that these shapes do print when shallow, so the refusal above comes from the depth
    // alone.
    for (Node* tree : deep_trees(arena, 5, blocks)) EXPECT_TRUE(print(tree).has_value()) << node_kind_name(tree->kind);
  };
  // Not nested blocks on the larger stack: their indentation grows with the
  // depth, so the text printed before the stack runs out is quadratic in it.
  testing::run_on_small_stack([&] { check(200000, false); }, 1024 * 1024);
  // Blocks are included here because the small stack ends after few levels, which keeps the
  // indented text short.
  testing::run_on_small_stack([&] { check(100000, true); }, 64 * 1024);
}

TEST(Printer, ScriptOnlyForms) {
  // `let` is a name only outside strict mode, hence the script goal. Printed bare, `let[0] = 1` at
  // the start of a statement would read as a declaration, so the whole assignment is put in
  // parentheses.
  EXPECT_EQ(reprint("(let)[0] = 1; (let); for ((let) in a);", Goal::Script), "(let[0] = 1);\n(let);\nfor ((let) in a);\n");
  // The old octal forms are printed from their value: 010 becomes 8 and '\01' becomes \x01, both
  // of which are valid in strict mode too.
  EXPECT_EQ(reprint("with (a) b; 010; '\\01'", Goal::Script), "with (a)\n    b;\n8;\n(\"\\x01\");\n");
}

TEST(Printer, CommentsAreDropped) {
  // Covers a comment before, inside and after the statement; none leaves a gap or an extra space
  // in the text.
  EXPECT_EQ(reprint("/* a */ x /* b */ = 1; // c\n"), "x = 1;\n");
}

}  // namespace
}  // namespace tavelle::ecmascript
