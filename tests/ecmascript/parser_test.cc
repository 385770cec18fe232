/*
 * Feeds source texts to the parser and checks what comes back: exact messages and positions, error
 * kinds, spans, the place where an embedded expression ends, and behavior at great depth. Tables
 * of short cases go through first_error, which turns a result into one string to compare. The
 * depth tests build their input from a table of repeated shapes and run on threads with a fixed
 * stack size, so that the outcome does not hang on the main thread's stack. Trees live in an arena
 * and keep views into the source, so both must outlive any use of the tree.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ecmascript/parser.h"
#include "ecmascript/printer.h"
#include "utils/location_index.h"
#include "ecmascript/walker.h"
#include "support/small_stack.h"

namespace tavelle::ecmascript {
namespace {

// Gives "ok" or the first error as "line:column: message"; later errors are ignored. A null root
// without any error has a text of its own, so that a silent failure cannot pass for success. The
// default goal is a module, and therefore strict mode.
std::string first_error(const std::string& source, Goal goal = Goal::Module) {
  memory::Arena arena;
  ParseResult result = parse(source, goal, arena);
  if (result.errors.empty()) return result.root != nullptr ? "ok" : "failed without an error";
  const SyntaxError& e = result.errors.front();
  // In "x = 010" the number stands at offset 4, so its span starts at 5 and the result reads 1:5.
  const Point at = LocationIndex(source, LineEndings::Ecmascript).point(e.start - 1).value_or(Point{});
  return std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + e.message;
}

// Messages are compared whole, so rewording one in the parser means changing its row here. The
// goal is part of each case: `with (a) {}` is an error in a module but is accepted in a script.
TEST(Parser, ReportsErrorsWithPositions) {
  struct Case {
    const char* source;
    Goal goal;
    const char* error;
  } cases[] = {
      {"let a;\nlet a;", Goal::Module, "2:5: Identifier 'a' has already been declared"},
      {"var a; let a;", Goal::Script, "1:12: Identifier 'a' has already been declared"},
      {"{ let a; { var a; } }", Goal::Script, "1:16: Identifier 'a' has already been declared"},
      {"a + 1 = 2", Goal::Module, "1:1: Invalid assignment target"},
      {"[a + 1] = 2", Goal::Module, "1:2: Invalid assignment target"},
      {"({a = 1})", Goal::Module, "1:5: Shorthand property assignments are only valid in destructuring patterns"},
      {"({if = 1})", Goal::Module, "1:3: Unexpected keyword 'if'"},
      {"({export})", Goal::Module, "1:3: Unexpected keyword 'export'"},
      {"function f() { await x; }", Goal::Module, "1:16: 'await' is not a valid identifier here"},
      {"function* g() { var yield; }", Goal::Script, "1:21: 'yield' is not a valid identifier here"},
      {"with (a) {}", Goal::Module, "1:1: 'with' is not allowed in strict mode"},
      {"x = 010", Goal::Module, "1:5: Octal literals are not allowed in strict mode"},
      {"/a/gg", Goal::Module, "1:1: Duplicate regular expression flag 'g'"},
      {"/(/u", Goal::Module, "1:1: Invalid regular expression: /(/: Unterminated group"},
      {"'abc", Goal::Module, "1:1: Unterminated string literal"},
      {"a\n  b c", Goal::Module, "2:5: Expected ';', found 'c'"},
      {"break;", Goal::Module, "1:1: 'break' outside of a loop or switch"},
      {"return 1", Goal::Script, "1:1: 'return' outside of a function"},
      {"class A { constructor() {} constructor() {} }", Goal::Module, "1:28: A class may only have one constructor"},
      {"class A { m() { super(); } }", Goal::Module, "1:17: 'super' call is only valid in the constructor of a derived class"},
      {"this.#x", Goal::Module, "1:6: Private field '#x' must be declared in an enclosing class"},
      // Lexical faults are placed where the text stops making sense: after a
      // regular expression's slash, after a backslash that starts no \u
      // escape, at a `#` ending its line, else after the `#`.
      {"x = /a\n/", Goal::Module, "1:6: Unterminated regular expression"},
      {"a\\x", Goal::Module, "1:3: Invalid escape in identifier"},
      {"a #\n", Goal::Module, "1:3: Unexpected character '#'"},
      {"##", Goal::Module, "1:2: Unexpected character"},
      {"export { b };", Goal::Module, "1:10: Export 'b' is not defined"},
      {"export let a; export { a };", Goal::Module, "1:24: Duplicate export of 'a'"},
      {"import a from 'a'", Goal::Script, "1:1: Import declarations may only appear at the top level of a module"},
      {"a ?? b || c", Goal::Module, "1:1: Cannot mix '?\?' with '||' or '&&' without parentheses"},
      {"-a ** 2", Goal::Module, "1:4: Unary operator used immediately before exponentiation expression; use parentheses"},
      {"<a></b>", Goal::Module, "1:4: Expected corresponding JSX closing tag for <a>"},
      {"<a>}</a>", Goal::Module, "1:4: Unexpected token '}' in JSX text; write {'}'} instead"},
      {"<a b={}></a>", Goal::Module, "1:6: JSX attributes must only be assigned a non-empty expression"},
      // A JSX name part never starts with a digit, whatever follows it.
      {"<a.5/>", Goal::Module, "1:4: Unexpected character"},
      {"<a.5\u00e9/>", Goal::Module, "1:4: Unexpected character"},
      {"<a.5\u2028b/>", Goal::Module, "1:4: Unexpected character"},
      {"`${a`", Goal::Module, "1:5: Unterminated template literal"},
      {"`\\u{g}`", Goal::Module, "1:1: Invalid escape sequence in template"},
      {"new.target", Goal::Module, "1:1: 'new.target' is only valid in functions"},
      {"new a?.b()", Goal::Module, "1:6: Invalid optional chain from new expression"},
      {"x = 1__0", Goal::Module, "1:7: Invalid numeric separator"},
      {"x = 1_", Goal::Module, "1:6: Invalid numeric separator"},
      {"x = 0x", Goal::Module, "1:5: Expected digits after the number prefix"},
      {"x = 3in []", Goal::Module, "1:6: Identifier directly after number"},
      {"x = 1.5n", Goal::Module, "1:5: Invalid BigInt literal"},
      {"x = '\\x4'", Goal::Module, "1:6: Invalid hexadecimal escape sequence"},
      {"x = '\\u{110000}'", Goal::Module, "1:14: Unicode escape out of range"},
      {"x = \"\\01\"", Goal::Module, "1:5: Octal escape sequences are not allowed in strict mode"},
      {"var \\u0069f = 1", Goal::Script, "1:5: Keyword must not contain escaped characters"},
      {"/* open", Goal::Module, "1:1: Unterminated comment"},
      {"for (a = b of c);", Goal::Module, "1:6: Invalid left-hand side in a for-in or for-of loop"},
      {"(a, b) =>\n{}; a\n=> 1", Goal::Module, "3:1: Line break before '=>'"},
  };
  for (const Case& c : cases) EXPECT_EQ(first_error(c.source, c.goal), c.error) << c.source;
}

TEST(Parser, ClassifiesTheErrorsThatCallersTreatApart) {
  struct Case {
    // A std::string and not a pointer, because the last row is put together at run time: 2000
    // opening brackets followed by 2000 closing ones.
    std::string source;
    // Only a repeated default export has a kind of its own, in each spelling including `as
    // 'default'`. A repeated named export stays a plain syntax error.
    ErrorKind kind;
  } cases[] = {
      {"export { b };", ErrorKind::UndefinedExport},
      {"export default 1; export default 2;", ErrorKind::DuplicateDefaultExport},
      {"let x; export default 1; export { x as default };", ErrorKind::DuplicateDefaultExport},
      {"let x; export default 1; export { x as 'default' };", ErrorKind::DuplicateDefaultExport},
      {"export let a; export { a };", ErrorKind::Syntax},
      {"let a; let a;", ErrorKind::Syntax},
      {"x = " + std::string(2000, '[') + std::string(2000, ']'), ErrorKind::TooDeep},
  };
  for (const Case& c : cases) {
    memory::Arena arena;
    ParseResult result = parse(c.source, Goal::Module, arena);
    // front() on an empty vector is undefined, so this has to be a fatal assertion and come before
    // the two uses below.
    ASSERT_FALSE(result.errors.empty()) << c.source;
    EXPECT_EQ(result.errors.front().kind, c.kind) << c.source << ": " << result.errors.front().message;
  }
}

TEST(Parser, AcceptsModernSyntax) {
  // Parsed as modules, which the top-level `await` rows need. `?\?=` is split because the unbroken
  // form is the trigraph for `#`.
  const char* sources[] = {
      "a?.b?.[c]?.(d); a ?\?= b; a ||= c; a &&= d; 1_000n;",
      "class A { #x; static #y() {} accessor = 1; static { } get #z() { return 1; } set #z(v) {} m() { return #x in this; } }",
      "for await (const x of y);",  // top-level await in a module
      "await import('a', { with: { type: 'json' } });",
      "label: { break label; }",
      "x = /[\\p{L}--\\p{N}]/v; y = /(?<year>\\d{4})-\\k<year>/u; z = /(?i:a)b/;",
      "export * from 'a'; export { default } from 'b'; export { 'string name' as c } from 'd';",
      "let { a, b: [c = 1, ...d], ...e } = f;",
      "async () => { await using x = y; }",
      // `in` is an operator again inside a function boundary in a for head.
      "for (var x = class { static { 'a' in b; } y = 'a' in b }; ;) ;",
  };
  for (const char* source : sources) EXPECT_EQ(first_error(source), "ok") << source;
  // Each part is refused in a module: `yield`, `let` and `static` as names, `with`, the HTML-like
  // comment and the number 08. The newline ends that comment; without it the last assignment would
  // be commented out and go untested.
  EXPECT_EQ(first_error("var yield, let, static; with (a) b; <!-- html comment\nx = 08;", Goal::Script), "ok");
}

// Pins the span convention that the position code in these tests relies on: start is the offset
// plus one, end is the offset just past the text plus one, and so end - start is the length in
// bytes.
TEST(Parser, SpansAreOffsetsPlusOne) {
  memory::Arena arena;
  std::string source = "let abc = <x>{y}</x>;";
  ParseResult result = parse(source, Goal::Module, arena);
  ASSERT_TRUE(result.ok());
  Node* program = result.root;
  EXPECT_EQ(program->span.start, 1u);
  // The source is 21 bytes long, so the program ends at 22.
  EXPECT_EQ(program->span.end, source.size() + 1);
  Node* declarator = program->list[0]->list[0];
  EXPECT_EQ(declarator->a->span.start, 5u);  // "abc" starts at offset 4
  EXPECT_EQ(declarator->a->span.end, 8u);
  Node* element = declarator->b;
  ASSERT_EQ(element->kind, NodeKind::JSXElement);
  // The element covers offsets 10 to 19, so its span is 11 to 21 and the call is substr(10, 10).
  // The container inside it spans 14 to 17, which gives three bytes from offset 13.
  EXPECT_EQ(source.substr(element->span.start - 1, element->span.end - element->span.start), "<x>{y}</x>");
  Node* container = element->list[0];
  EXPECT_EQ(source.substr(container->span.start - 1, container->span.end - container->span.start), "{y}");
  EXPECT_FALSE(element->has(kAuthoredJsx));  // only the MDX conversion marks elements
}

TEST(Parser, ExpressionGoalStopsAfterTheExpression) {
  struct Case {
    const char* source;
    // Unlike a span this is a plain offset: the number of bytes read up to the end of the
    // expression. "a + b c" gives 5, so a caller goes on at the space before `c`. Enclosing
    // parentheses count, so "({...props})" ends at 12, but a comment after the expression does
    // not.
    std::uint32_t end;
    // The root is a bare expression here and not a program, so the text has no closing semicolon
    // or newline. The parentheses of "({...props})" leave no trace in it.
    const char* printed;
  } cases[] = {
      {"a + b c", 5, "a + b"},
      {"{...props}", 10, "{\n    ...props\n}"},
      {"({...props})", 12, "{\n    ...props\n}"},
      {"a b", 1, "a"},
      {"a, b /* note */", 4, "a, b"},
      {"x '", 1, "x"},  // the broken string after the expression is the caller's business
      {"<a>{b}</a> rest", 10, "<a>{b}</a>"},
  };
  for (const Case& c : cases) {
    memory::Arena arena;
    ParseResult result = parse(c.source, Goal::Expression, arena);
    if (c.printed == nullptr) {
      EXPECT_FALSE(result.ok()) << c.source;
      continue;
    }
    ASSERT_TRUE(result.ok()) << c.source << ": " << result.errors[0].message;
    EXPECT_EQ(result.end, c.end) << c.source;
    EXPECT_EQ(print(result.root), c.printed) << c.source;
  }
  memory::Arena arena;
  // Stopping early needs a whole expression first: the empty text has none, and "a +" ends where
  // an operand has to follow.
  EXPECT_FALSE(parse("", Goal::Expression, arena).ok());
  EXPECT_FALSE(parse("a +", Goal::Expression, arena).ok());
  // Embedded expressions are code of a plain function in a module: strict,
  // with import.meta, and `await` only inside an async function of their own.
  EXPECT_TRUE(parse("import.meta.url", Goal::Expression, arena).ok());
  EXPECT_TRUE(parse("async () => await x", Goal::Expression, arena).ok());
  EXPECT_TRUE(parse("async function () { await x }", Goal::Expression, arena).ok());
  // The error stands at the `await` itself: offset 4 here gives column 5, and offset 6 in the
  // arrow below gives column 7. The arrow is refused as well because it is not async.
  EXPECT_EQ(first_error("1 + await x", Goal::Expression), "1:5: 'await' is only valid inside an async function or arrow here");
  EXPECT_EQ(first_error("() => await x", Goal::Expression), "1:7: 'await' is only valid inside an async function or arrow here");
  EXPECT_EQ(first_error("await", Goal::Expression), "1:1: 'await' is only valid inside an async function or arrow here");
  EXPECT_EQ(first_error("010", Goal::Expression), "1:1: Octal literals are not allowed in strict mode");
}

// Runs `body` on a thread with a 1 MiB stack, as a thread-pool thread has.
void on_small_stack(std::function<void()> body) { testing::run_on_small_stack(body, 1024 * 1024); }

// nest("(", "a", ")", 2) gives "((a))"; a depth of zero gives `middle` alone.
std::string nest(const std::string& open, const std::string& middle, const std::string& close, int depth) {
  std::string s;
  // Reserves the exact final length, 200001 bytes for a single pair of brackets at depth 100000,
  // so the text never has to move while it grows.
  s.reserve((open.size() + close.size()) * depth + middle.size());
  for (int i = 0; i < depth; ++i) s += open;
  s += middle;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// Takes a full walk over a deep tree. The override goes on to the children itself through
// walk_children, so its own frame is on the stack at each identifier that has something below it.
struct Counter : Walker {
  int identifiers = 0;
  void visit_Identifier(Node* node) override {
    ++identifiers;
    walk_children(node);
  }
};

// Sanitizer builds use several times more stack per level.
#ifdef TAVELLE_SANITIZE
constexpr int kFitting = 50;
// Chains are built in loops, so the same depth is asked for on the 1 MiB and the 64 KiB stack.
constexpr int kChainFitting = 300;
constexpr int kFittingOn64KiB = 1;
#else
// Depth that must still parse, print, walk and copy on the 1 MiB stack. A change that makes stack
// frames larger can break this test without any change in the grammar.
constexpr int kFitting = 200;
constexpr int kChainFitting = 990;
// The same for 64 KiB, where only parsing and printing are asked for.
constexpr int kFittingOn64KiB = 3;
#endif

// Shapes of deep nesting: `open` × depth, `middle`, `close` × depth.
struct DeepForm {
  const char* open;
  const char* middle;
  const char* close;
  // Written once, outside the repetition. "x = " makes the first brace of "x = {a:{a:1}}" open an
  // object; at the start of a statement it would open a block.
  const char* prefix = "";
  const char* suffix = "";
  bool chain = false;  // built in a loop: only the tree depth bounds it

  // The row with "a" and "()" gives "aaa()()()" at depth 3, one name called three times. The JSX
  // row gives "<a.b.b />" at depth 2, because its `open` is empty and only `close` repeats.
  std::string source(int depth) const { return prefix + nest(open, middle, close, depth) + suffix; }
};
// Each row goes down through another construct, so a recursive path in the parser that lacks a
// depth check shows up as a crash in its row. A new construct that can nest belongs here too.
const DeepForm kDeepForms[] = {
    {"(", "a", ")"},
    {"[", "a", "]"},
    {"{a:", "1", "}", "x = "},
    {"<a>", "", "</a>"},
    {"() => ", "a", ""},
    {"a = ", "b", ""},
    {"- ", "a", ""},
    {"{", "", "}"},
    {"if (a) ", ";", ""},
    {"a ? b : ", "c", ""},
    {"`${", "a", "}`"},
    {"function f() {", "", "}"},
    {"x.y(", "a", ")"},
    {"class extends ", "a", " {}", "x = "},
    {"[", "a", "]", "", " = b"},  // a pattern read as an expression first
    {"a.", "b", "", "", "", true},
    {"a", "", "()", "", "", true},
    {"", "<a", ".b", "", " />", true},  // a JSX member name a.b.b.b...
};

TEST(Parser, DeepNestingIsRejectedNotOverflowing) {
  on_small_stack([&] {
    for (const DeepForm& f : kDeepForms) {
      // Each shape runs twice: at a depth far beyond any limit, where it must be refused, and at
      // one that has to pass.
      for (int depth : {100000, f.chain ? kChainFitting : kFitting}) {
        std::string source = f.source(depth);
        memory::Arena arena;
        ParseResult result = parse(source, Goal::Module, arena);
        if (depth == 100000) {
          EXPECT_FALSE(result.ok()) << f.open;
          // Guards the index below. A fatal assertion returns from the lambda only, which ends the
          // remaining shapes but not the thread function around it.
          ASSERT_FALSE(result.errors.empty());
          // Checks the reason and not just the failure, as a mistake in the generated text would
          // be rejected too.
          EXPECT_NE(result.errors[0].message.find("Nesting too deep"), std::string::npos)
              << f.open << ": " << result.errors[0].message;
        } else {
          // Just below the limit the whole pipeline must fit the stack.
          ASSERT_TRUE(result.ok()) << f.open << ": " << result.errors[0].message;
          // Printing, reparsing, walking and copying all run on this same stack, since a depth the
          // parser admits is of no use if a later pass overflows on it.
          std::string printed = print(result.root).value();
          memory::Arena again;
          EXPECT_TRUE(parse(printed, Goal::Module, again).ok()) << f.open;
          Counter counter;
          counter.walk(result.root);
          memory::Arena copy_arena;
          // Only a non-null result is checked; getting here at all shows that the copy fitted the
          // stack.
          EXPECT_NE(deep_copy(copy_arena, result.root), nullptr);
        }
      }
    }
  });
}

// The smallest stack the module is meant for: however deep the input, the
// parser stops with its error where the stack would run out, and what fits
// prints on the same stack.
TEST(Parser, DeepNestingOnA64KiBStackIsRejectedWhereTheStackEnds) {
  testing::run_on_small_stack(
      [] {
        for (const DeepForm& f : kDeepForms) {
          memory::Arena arena;
          // The source is a temporary that is gone after this statement, so the tree of `deep`
          // must not be read, only its errors.
          ParseResult deep = parse(f.source(100000), Goal::Module, arena);
          ASSERT_FALSE(deep.errors.empty()) << f.open;
          EXPECT_EQ(deep.errors[0].kind, ErrorKind::TooDeep) << f.open << ": " << deep.errors[0].message;
          const std::string fitting = f.source(f.chain ? kChainFitting : kFittingOn64KiB);  // the tree keeps views into it
          ParseResult shallow = parse(fitting, Goal::Module, arena);
          ASSERT_TRUE(shallow.ok()) << f.open << ": " << shallow.errors[0].message;
          // Asks has_value() instead of calling value(), so a shape that does not fit is reported
          // by name and the loop goes on.
          EXPECT_TRUE(print(shallow.root).has_value()) << f.open;
        }
        // The regular expression checker reads groups and classes in loops.
        for (const char* pattern : {"(", "(?:", "[["}) {
          // A class inside a class is syntax of the `v` flag only, so the "[[" pattern needs that
          // flag and a double closing bracket. The group patterns use `u`.
          const std::string close = pattern[0] == '[' ? "]]" : ")";
          const std::string source = "x = /" + nest(pattern, "a", close, 100000) + (pattern[0] == '[' ? "/v" : "/u");
          memory::Arena arena;
          // Here the same depth of 100000 has to be accepted, in contrast to the shapes above.
          EXPECT_TRUE(parse(source, Goal::Module, arena).ok()) << pattern;
        }
      },
      64 * 1024);
}

TEST(Parser, LongOperatorChainsAreParsedAndPrinted) {
  // Operators of one level nest to the left, one tree level per operator;
  // such chains are read, printed and copied in loops, at any length.
  on_small_stack([] {
    for (const char* op : {" + ", " || ", " ?? ", " * ", " - "}) {
      std::string source = "x = a";
      // The tree becomes 100000 levels deep on its left side, the depth at which the nested shapes
      // above are refused. Handling operators by recursion would overflow or hit that limit.
      for (int i = 0; i < 100000; ++i) source += std::string(op) + "a";
      memory::Arena arena;
      ParseResult result = parse(source, Goal::Module, arena);
      ASSERT_TRUE(result.ok()) << op << ": " << result.errors[0].message;
      std::string printed = print(result.root).value();
      // The printer adds no parentheses to a chain nested to the left, so the text comes back as
      // it was, plus the end of the statement.
      EXPECT_EQ(printed, source + ";\n") << op;
      memory::Arena copy_arena;
      EXPECT_EQ(print(deep_copy(copy_arena, result.root)), printed) << op;
    }
    // Mixed levels keep their parentheses where they are needed.
    memory::Arena arena;
    ParseResult mixed = parse("x = (a || b) && c && (d ?? e) && f - g - (h - i)", Goal::Module, arena);
    ASSERT_TRUE(mixed.ok());
    EXPECT_EQ(print(mixed.root), "x = (a || b) && c && (d ?? e) && f - g - (h - i);\n");
  });
}

}  // namespace
}  // namespace tavelle::ecmascript
