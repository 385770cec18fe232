#include <gtest/gtest.h>

#include "compiler/embedded_code.h"
#include "support/hast_build.h"
#include "support/script_page.h"
#include "support/small_stack.h"

namespace tavelle {
namespace {

using namespace testing;

TEST(PrintProgram, TextIsUtf8AndCommentsAreGone) {
  Page page("import a from \"a\" // the import\n\n{/* note */ a /* after */}\n");
  hast::Node* tree = root(page.esm("import a from \"a\" // the import"), nl(), p(t("caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC")),
                         page.expression("/* note */ a /* after */"));
  std::string code = converted_code(tree, &page.index);
  EXPECT_EQ(code, "import a from \"a\";\n<><p>{\"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\"}</p>{a}</>;\n");
}

TEST(PrintProgram, AuthoredAndMarkdownElementsPrintAlike) {
  hast::Node* tree = root(jsx("div", {}, {}, hast::Span{0, 7}), el("div"));
  auto converted = hastToProgram(*tree, std::nullopt, nullptr);
  ScriptProgram& program = std::get<ScriptProgram>(converted);
  EXPECT_EQ(printProgram(program), "<><div /><div /></>;\n");
  // Printing leaves the spans as they were.
  const ecmascript::Node* content = program.module->list[0]->a;
  EXPECT_EQ(content->list[0]->span.start, 1u);
  EXPECT_EQ(content->list[0]->span.end, 8u);
}

TEST(PrintProgram, DeepJsxIsPrintedInPiecesAndSplicedBack) {
  run_on_small_stack([] {
    // Attribute values are printed raw by the JSX printer: one that holds the
    // byte the splicing uses must survive intact.
    hast::Node* tree = with(el("b", t("x")), "title", hast::PropertyValue::of_string("a\x01" "0\x02z"));
    for (int i = 0; i < 2000; ++i) tree = el("i", tree);
    std::string code = converted_code(root(tree));
    std::string expected = "<>";
    for (int i = 0; i < 2000; ++i) expected += "<i>";
    expected += "<b title={\"a\\x010\\x02z\"}>{\"x\"}</b>";
    for (int i = 0; i < 2000; ++i) expected += "</i>";
    expected += "</>;\n";
    EXPECT_EQ(code, expected);
  });
}

// JSX text and attribute strings are printed raw; where their value holds
// the byte the splicing uses (also from a character reference), it moves
// into a string literal, whether or not the tree was cut into pieces.
TEST(PrintProgram, RawJsxTextWithByteOneBecomesAStringLiteral) {
  struct Case {
    const char* code;
    const char* printed;
  } cases[] = {
      {"<b>&#1;</b>", "<b>{\"\\x01\"}</b>"},
      {"<b>&#x1;x</b>", "<b>{\"\\x01x\"}</b>"},
      {"<b title=\"&#1;\" />", "<b title={\"\\x01\"} />"},
      {"<b>&#2;</b>", "<b>&#2;</b>"},
  };
  for (const Case& c : cases) {
    std::string code = converted_code(root(p(expr(c.code))));
    EXPECT_NE(code.find(c.printed), std::string::npos) << c.code << "\n" << code;
  }
}

TEST(PrintProgram, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  EXPECT_EQ(converted_code(root(p(t("a\xFF" "b\xC3")))), "<><p>{\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\"}</p></>;\n");
}

// The ASCII runs are skipped in blocks: a byte that is not ASCII is found
// wherever it stands in or after a block, whether it starts a valid
// character (kept) or not (replaced).
TEST(PrintProgram, NonAsciiBytesAreFoundWhereverTheyStand) {
  const std::string prefix = "<><p>{\"";
  for (std::size_t at = 0; at < 150; ++at) {
    const std::string before(at, 'x');
    const std::string after(150 - at, 'y');
    EXPECT_EQ(converted_code(root(p(t(before + "\xC3\xA9" + after)))),
              prefix + before + "\xC3\xA9" + after + "\"}</p></>;\n")
        << at;
    EXPECT_EQ(converted_code(root(p(t(before + "\xFF" + after)))),
              prefix + before + "\xEF\xBF\xBD" + after + "\"}</p></>;\n")
        << at;
  }
}

}  // namespace
}  // namespace tavelle

namespace tavelle {
namespace {

TEST(PrintProgram, DeepEmbeddedCodeInsideDeepJsxNeedsNoDeepStack) {
  run_on_small_stack(
      [] {
        // As deep as the parser accepts, in content nested deeper than one
        // printed piece. Where the parser stops depends on where its frames
        // stand on the stack: the compilation parses a little deeper down
        // than this loop, so the depth found here may be a few levels too
        // deep for it; the compilation then reports it, and the next one fits.
        std::string code;
        for (int depth = 990; depth > 0 && code.empty(); --depth) {
          std::string text(depth, '[');
          text += "<b />";
          text += std::string(depth, ']');
          memory::Arena arena;
          auto parsed = parseExpressionToTree(arena, text, ExpressionKind::expression, {}, nullptr);
          if (std::holds_alternative<ecmascript::Node*>(parsed)) {
            hast::Node* tree = testing::expr(text);
            for (int i = 0; i < 600; ++i) tree = testing::el("i", tree);
            testing::Compiled compiled = testing::compile_tree(testing::root(tree), nullptr);
            if (!compiled.failure) code = std::move(compiled.code);
            else EXPECT_NE(compiled.failure->find("Nesting too deep"), std::string::npos) << *compiled.failure;
          }
        }
        EXPECT_NE(code.find("[[[[<_components.b />]]]]"), std::string::npos);
      },
      1024 * 1024);
}

}  // namespace
}  // namespace tavelle
