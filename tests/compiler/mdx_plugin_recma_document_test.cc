/*
 * Checks how a converted program becomes a module with a content function, an `MDXContent`
 * function and one default export, and how a default export written in the page turns into
 * `MDXLayout`. The first test compiles whole pages and compares the full output. The others call
 * hastToProgram, wrapDocument and printProgram in that order: wrapDocument edits the program in
 * place and returns a diagnostic when it fails, so both can be examined.
 */
#include <gtest/gtest.h>

#include "compiler/mdx_plugin_recma_document.h"
#include "ecmascript/ast.h"
#include "support/script_page.h"

namespace tavelle {
namespace {

using namespace testing;

Compiled compile_pieces(const std::vector<std::string>& pieces) {
  PiecePage page(pieces);
  return compile_tree(page.tree, &page.page.index);
}

// The tail for a page that brings its own layout: `MDXContent` uses `MDXLayout` without testing it
// first. The content is an empty fragment because the pages compared with it hold nothing but ESM.
const std::string kContentWithLayout =
    "function _createMdxContent(props) {\n"
    "    return <></>;\n"
    "}\n"
    "function MDXContent(props = {}) {\n"
    "    return <MDXLayout {...props}><_createMdxContent {...props} /></MDXLayout>;\n"
    "}\n"
    "export default MDXContent;\n";

// A default declaration or a local name turns into a `const`, a re-export with `from` into an
// import. Other names in the list stay exported: `export {a as c, b as default}` leaves `export {a
// as c};`, followed by `const MDXLayout = b;`.
TEST(WrapDocument, EveryDefaultExportFormBecomesTheLayout) {
  struct Case {
    std::vector<std::string> pieces;
    std::string head;  // the module before the content functions
  } cases[] = {
      {{"export default function Layout(props) { return props.children }"},
       "const MDXLayout = function Layout(props) {\n    return props.children;\n};\n"},
      {{"export default class {}"}, "const MDXLayout = class {};\n"},
      {{"export default (a, b)"}, "const MDXLayout = (a, b);\n"},
      {{"export {Wide as default} from './wide'"}, "import {Wide as MDXLayout} from \"./wide\";\n"},
      {{"export const a = 1", "export {a as c, b as default}"},
       "export const a = 1;\nexport {a as c};\nconst MDXLayout = b;\n"},
      // Whatever exports the name "default" is the layout, or the module
      // would have two default exports.
      {{"export {\"x\" as default} from './x'"}, "import {\"x\" as MDXLayout} from \"./x\";\n"},
      {{"export {x as \"default\"} from './x'"}, "import {x as MDXLayout} from \"./x\";\n"},
      {{"export {x as \"default\"}"}, "const MDXLayout = x;\n"},
      {{"export {default} from './x'"}, "import {default as MDXLayout} from \"./x\";\n"},
      {{"export {default as default, a} from './x'"}, "export {a} from \"./x\";\nimport {default as MDXLayout} from \"./x\";\n"},
  };
  for (const Case& c : cases) {
    Compiled compiled = compile_pieces(c.pieces);
    EXPECT_FALSE(compiled.failure) << c.pieces[0];
    EXPECT_EQ(compiled.code, c.head + kContentWithLayout) << c.pieces[0];
  }
}

TEST(WrapDocument, ContentIsUnwrappedOnlyForOneElement) {
  // The newlines around the element do not count as content: they go along with the fragment,
  // which leaves `return <hr />;`.
  hast::Node* one = root(nl(), el("hr"), nl());
  auto program = std::get<ScriptProgram>(hastToProgram(*one, std::nullopt, nullptr));
  ASSERT_FALSE(wrapDocument(program, nullptr));
  EXPECT_NE(printProgram(program).value().find("return <hr />;"), std::string::npos);

  hast::Node* text = root(t("a"));
  program = std::get<ScriptProgram>(hastToProgram(*text, std::nullopt, nullptr));
  ASSERT_FALSE(wrapDocument(program, nullptr));
  std::string code = printProgram(program).value();
  EXPECT_NE(code.find("return <>{\"a\"}</>;"), std::string::npos);
  // Without a layout, MDXContent falls back to the content alone.
  EXPECT_NE(code.find("return MDXLayout ? <MDXLayout {...props}><_createMdxContent {...props} /></MDXLayout> : "
                      "_createMdxContent(props);"),
            std::string::npos);

  // A program without a content statement still gets both functions.
  program = std::get<ScriptProgram>(hastToProgram(*hast::make_doctype(test_arena()), std::nullopt, nullptr));
  ASSERT_FALSE(wrapDocument(program, nullptr));
  // rfind with position 0 can match at the very start alone, so the content function has to open
  // the module.
  EXPECT_EQ(printProgram(program).value().rfind("function _createMdxContent(props) {\n    return null;\n}\n", 0), 0u);
}

TEST(WrapDocument, ASecondLayoutFailsAndEmptiesTheModule) {
  struct Case {
    std::vector<std::string> pieces;
    std::string message;
  } cases[] = {
      {{"export default a", "export {b as default}"}, "3:9: Cannot specify multiple layouts (previous: 1:1-1:17)"},
      {{"export {b as default} from './b'", "#Title", "export default function () {}"},
       "5:1: Cannot specify multiple layouts (previous: 1:9-1:10)"},
      {{"export default a\nexport default b"}, "2:1: Cannot specify multiple layouts (previous: 1:1-1:17)"},
  };
  for (const Case& c : cases) {
    PiecePage page(c.pieces);
    auto program = std::get<ScriptProgram>(hastToProgram(*page.tree, std::nullopt, &page.page.index));
    auto failure = wrapDocument(program, &page.page.index);
    ASSERT_TRUE(failure);
    EXPECT_EQ(formatDiagnostic(*failure), c.message);
    EXPECT_EQ(failure->source, DiagnosticSource::layout);
    // After a failure the program prints as nothing, so no half-wrapped module can be taken for
    // output.
    EXPECT_EQ(printProgram(program), "");
  }

  // Two default specifiers in one statement: the previous position is the
  // first local name's.
  PiecePage page({"export {a as default, b as default} from './x'"});
  auto program = std::get<ScriptProgram>(hastToProgram(*page.tree, std::nullopt, &page.page.index));
  auto failure = wrapDocument(program, &page.page.index);
  ASSERT_TRUE(failure);
  // The name `a` is at column 9 and `a as default, ` takes 14 characters, which puts `b` at column
  // 23.
  EXPECT_EQ(formatDiagnostic(*failure), "1:23: Cannot specify multiple layouts (previous: 1:9-1:10)");
  // The fault spans the second local name.
  ASSERT_TRUE(failure->end);
  EXPECT_EQ(failure->end->column, 24u);
}

}  // namespace
}  // namespace tavelle
