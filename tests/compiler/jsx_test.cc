/*
 * Builds small hast trees by hand, runs them through `hastToProgram` and checks what comes out.
 * Where only the text matters, `converted_code` prints the program and the whole string is
 * compared; where spans, shared nodes or errors matter, the test opens the returned variant, which
 * holds either a `ScriptProgram` or a `Diagnostic`. `Page` supplies the source text, its index and
 * the offset maps that tie expressions back to that text. The last test goes through
 * `compile_tree` instead, on a small stack.
 */
#include <gtest/gtest.h>

#include "ecmascript/parser.h"
#include "support/hast_build.h"
#include "support/script_page.h"
#include "support/small_stack.h"

namespace tavelle {
namespace {

using ecmascript::Node;
using ecmascript::NodeKind;
using namespace testing;
using PV = hast::PropertyValue;

// Trimming works on whole text nodes: leading and trailing white-space texts of the root go,
// however many there are, and one between two elements stays as a string expression. In the second
// case `" "` and `"\n"` stay two containers, so neighbouring texts are not merged either.
TEST(HastToProgram, RootWhitespaceIsTrimmedAtTheEdgesOnly) {
  struct Case {
    hast::Node* tree;
    std::string code;
  } cases[] = {
      {root(nl(), p(), nl(), el("hr"), nl()), "<><p />{\"\\n\"}<hr /></>;\n"},
      {root(t(" \t\r\n\f"), p(), t(" "), t("\n"), p(), t("  ")), "<><p />{\" \"}{\"\\n\"}<p /></>;\n"},
      // Non-breaking spaces are not inter-element white space.
      {root(t("\xC2\xA0"), p()), "<>{\"\xC2\xA0\"}<p /></>;\n"},
      // Children of elements are never trimmed.
      {root(p(nl(), t("a"), nl())), "<><p>{\"\\n\"}{\"a\"}{\"\\n\"}</p></>;\n"},
      // Comments and empty expressions do not count as white space.
      {root(hast::make_comment(test_arena(), "c"), nl(), expr(" ")), "<>{}{\"\\n\"}{}</>;\n"},
      {root(hast::make_doctype(test_arena()), t("")), "<></>;\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(converted_code(c.tree), c.code);
}

TEST(HastToProgram, TableElementsLoseTheirWhitespaceTexts) {
  // Where HTML allows no text (table, thead, tbody, tfoot, tr), white space
  // is dropped, also in JSX written by the author; cells, `html` and other
  // elements keep theirs, and so does any text that is not only white space.
  hast::Node* row = el("tr", nl(), el("td", t(" "), t("1"), nl()), t(" \t"), nl());
  // A `tbody` left with no child after the drop prints as self-closing, and the `tfoot` loses its
  // line feed but not its `x`.
  hast::Node* table = el("table", nl(), el("thead", nl(), row, nl()), nl(), el("tbody", nl()),
                        el("tfoot", t("x"), nl()), nl());
  EXPECT_EQ(converted_code(root(table)),
            "<><table><thead><tr><td>{\" \"}{\"1\"}{\"\\n\"}</td></tr></thead><tbody /><tfoot>{\"x\"}</tfoot></table></>;\n");
  hast::Node* authored = jsx("tr", {}, nodes(nl(), jsx("td"), nl()));
  EXPECT_EQ(converted_code(root(authored)), "<><tr><td /></tr></>;\n");
  EXPECT_EQ(converted_code(root(el("html", nl(), el("body"), nl()))), "<><html>{\"\\n\"}<body />{\"\\n\"}</html></>;\n");
  // The element name is compared with its case: `Tr` is not `tr`, so its line feed stays.
  EXPECT_EQ(converted_code(root(el("Tr", nl()))), "<><Tr>{\"\\n\"}</Tr></>;\n");
}

TEST(HastToProgram, PropertiesBecomeAttributesInOrder) {
  // `true` prints the bare name and `false` leaves the attribute out, so `checked` is missing from
  // the expected code.
  hast::Node* input = with(with(with(el("input"), "disabled", PV::of_boolean(true)), "checked", PV::of_boolean(false)),
                          "type", PV::of_string("checkbox"));
  // The kind of list decides the joint: a space gives `a b`, a comma and a space give `a, b`.
  hast::Node* div = with(with(with(p(t("x")), "className", space_separated({"a", "b"})), "rel",
                              comma_separated({"a", "b"})),
                        "dataFootnoteRef", PV::of_boolean(true));
  // Inside the quoted value only `"` and `&` are escaped; the apostrophe, the brace and `<` stand
  // as they are. The property name becomes `aria-describedby`, with no hyphen before `by`.
  div = with(div, "ariaDescribedBy", PV::of_string("q\"'&{<"));
  EXPECT_EQ(converted_code(root(input, div)),
            "<><input disabled type=\"checkbox\" /><p className=\"a b\" rel=\"a, b\" data-footnote-ref "
            "aria-describedby=\"q&quot;'&amp;{<\">{\"x\"}</p></>;\n");
}

TEST(HastToProgram, AuthoredJsxKeepsNamesAndIsMarked) {
  // The page has to contain the authored pieces, because `map_of` and `position_of` are asked for
  // them by their text.
  Page page("<Foo bar ariaLabel=\"x\" {...rest} n={1 + 1}>{a}</Foo>\n<svg:rect />\n<>hi</>");
  std::vector<hast::JsxAttribute> attributes;
  attributes.push_back(bare_attribute("bar"));
  // Authored attributes keep their spelling: this stays `ariaLabel`, where the same name as a hast
  // property would be turned into its HTML form.
  attributes.push_back(literal_attribute("ariaLabel", "x"));
  attributes.push_back(spread_attribute("...rest", page.map_of("...rest")));
  attributes.push_back(expression_attribute("n", "1 + 1", page.map_of("1 + 1")));
  hast::Node* foo = jsx("Foo", attributes, nodes(page.expression("a")), page.position_of("<Foo"));
  hast::Node* rect = jsx("svg:rect");
  // An element without a name prints as a fragment, which can carry no attributes, so `ignored`
  // must not show up in the code.
  std::vector<hast::JsxAttribute> dropped;
  dropped.push_back(bare_attribute("ignored"));
  hast::Node* fragment = jsx(std::nullopt, dropped, nodes(t("hi")));
  hast::Node* tree = root(foo, nl(), rect, nl(), fragment, el("p"));

  auto converted = hastToProgram(*tree, std::nullopt, &page.index);
  ScriptProgram& program = std::get<ScriptProgram>(converted);
  ASSERT_EQ(program.module->list.size, 1u);
  const Node* content = program.module->list[0]->a;
  ASSERT_EQ(content->kind, NodeKind::JSXFragment);
  EXPECT_TRUE(content->list[0]->has(ecmascript::kAuthoredJsx));
  // Spans here count from one: `<Foo` stands at offset 0 of the page and starts at 1. That leaves
  // 0 to mean "no position", as for `rect` below.
  EXPECT_EQ(content->list[0]->span.start, 1u);
  EXPECT_TRUE(content->list[2]->has(ecmascript::kAuthoredJsx));  // also without a position
  EXPECT_EQ(content->list[2]->span.start, 0u);
  EXPECT_EQ(content->list[4]->kind, NodeKind::JSXFragment);
  // The `p` comes from `el`, not `jsx`, so it must not carry the mark.
  EXPECT_FALSE(content->list[5]->has(ecmascript::kAuthoredJsx));
  EXPECT_EQ(printProgram(program),
            "<><Foo bar ariaLabel=\"x\" {...rest} n={1 + 1}>{a}</Foo>{\"\\n\"}<svg:rect />{\"\\n\"}<>{\"hi\"}</><p "
            "/></>;\n");
}

// Elements made from Markdown share their name and closing nodes, block
// separators share one container, and literals view the page's own text.
TEST(HastToProgram, RepeatedPiecesAreMadeOnce) {
  Page page("one\n\ntwo\n");
  const std::string_view source = page.source;
  hast::Node* one = t("");
  // The text is pointed into the page after it is made, so that the pointer comparison at the end
  // can tell a view from a copy.
  one->value = source.substr(0, 3);
  hast::Node* tree = root(p(one), nl(), p(t("two")), nl(), p());
  auto converted = hastToProgram(*tree, std::nullopt, &page.index);
  const Node* content = std::get<ScriptProgram>(converted).module->list[0]->a;
  ASSERT_EQ(content->list.size, 5u);
  const Node* first = content->list[0];
  const Node* second = content->list[2];
  // These comparisons are of pointers: equal names in separate nodes would fail. `a` holds the
  // opening tag and `b` the closing one.
  EXPECT_EQ(first->a->a, second->a->a);
  EXPECT_EQ(first->a->a, content->list[4]->a->a);
  EXPECT_EQ(first->b, second->b);
  // The third paragraph has no children and prints self-closing, so it shares the name but has no
  // closing node.
  EXPECT_EQ(content->list[4]->b, nullptr);
  EXPECT_EQ(content->list[1], content->list[3]);
  EXPECT_EQ(first->list[0]->a->str.data(), source.data());
  EXPECT_EQ(second->list[0]->a->str, "two");
}

// ESM becomes statements of its own and takes the separator between the two with it, which leaves
// an empty fragment as the content.
TEST(HastToProgram, PagesOfOnlyEsmAndSingleLeaves) {
  Page page("import a from \"a\"\n\nexport const b = 1");
  EXPECT_EQ(converted_code(root(page.esm("import a from \"a\""), nl(), page.esm("export const b = 1")), &page.index),
            "import a from \"a\";\nexport const b = 1;\n<></>;\n");
  // A tree that is a single leaf gets a fragment around its container.
  EXPECT_EQ(converted_code(t("x")), "<>{\"x\"}</>;\n");
  EXPECT_EQ(converted_code(hast::make_doctype(test_arena())), "");
}

TEST(HastToProgram, TheFirstFaultInDocumentOrderWins) {
  Page page("{1 +}\n\n{a b}\n");
  hast::Node* two = root(page.expression("1 +"), nl(), page.expression("a b"));
  auto first = hastToProgram(*two, std::nullopt, &page.index);
  ASSERT_TRUE(std::holds_alternative<Diagnostic>(first));
  EXPECT_EQ(formatDiagnostic(std::get<Diagnostic>(first)).rfind("1:", 0), 0u) << formatDiagnostic(std::get<Diagnostic>(first));

  // An element's children are converted before its attributes.
  Page written("<A b={1 +}>{c d}</A>");
  std::vector<hast::JsxAttribute> attributes;
  attributes.push_back(expression_attribute("b", "1 +", written.map_of("1 +")));
  hast::Node* element = jsx("A", attributes, nodes(written.expression("c d")));
  auto child = hastToProgram(*root(element), std::nullopt, &written.index);
  ASSERT_TRUE(std::holds_alternative<Diagnostic>(child));
  // Column 15 is the `d`: the brace stands at column 12 and `c` at 13. `c` is already a whole
  // expression, so the parser objects to what follows it.
  EXPECT_EQ(formatDiagnostic(std::get<Diagnostic>(child)),
            "1:15: Could not parse expression with " + std::string(ecmascript::PARSER_NAME) +
                ": Unexpected content after expression");
}

// With 100,000 levels, a step that called itself for each level would run out of the small stack,
// so this covers building the program, printing it and everything between.
TEST(HastToProgram, DeepTreesNeedNoDeepStack) {
  run_on_small_stack([] {
    hast::Node* tree = t("x");
    // Even turns make a `div` and odd ones a `blockquote`, so there are 50,000 of each and the
    // innermost element is a `div`.
    for (int i = 0; i < 100000; ++i) tree = el(i % 2 ? "blockquote" : "div", tree);
    tree = root(tree);
    Compiled compiled = compile_tree(tree, nullptr);
    ASSERT_FALSE(compiled.failure);
    const std::string& code = compiled.code;
    // Equal first and last positions rule out a second copy of the text.
    EXPECT_EQ(code.find("{\"x\"}"), code.rfind("{\"x\"}"));
    std::size_t opened = 0, closed = 0;
    // Compiled code takes its elements from `_components`, so the search is for that form and not
    // for `<div>`.
    for (std::size_t at = code.find("<_components.div>"); at != std::string::npos;
         at = code.find("<_components.div>", at + 1))
      ++opened;
    for (std::size_t at = code.find("</_components.div>"); at != std::string::npos;
         at = code.find("</_components.div>", at + 1))
      ++closed;
    EXPECT_EQ(opened, 50000u);
    EXPECT_EQ(closed, 50000u);
    // The innermost text sits between the last opening and the first
    // closing tag.
    EXPECT_LT(code.rfind("<_components.blockquote>"), code.find("{\"x\"}"));
    EXPECT_GT(code.find("</_components.blockquote>"), code.find("{\"x\"}"));
    // The tree's own text has no such byte, so one found here would have been left behind by the
    // conversion or the printing.
    EXPECT_EQ(code.find('\x01'), std::string::npos);
  });
}

}  // namespace
}  // namespace tavelle
