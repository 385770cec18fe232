/*
 * Checks how JSX names in a compiled module are tied to the components a reader can supply. Pages
 * are compiled to text, mostly through compile_pieces, and the text is compared whole or searched
 * for fragments. Functions that need a lookup get a declaration at their top, then checks that
 * throw for missing components, then the rewritten JSX. Names already in scope stay as they are,
 * and names that cannot be declared or written after `_components.` go through numbered aliases.
 */
#include <gtest/gtest.h>

#include "ecmascript/parser.h"
#include "support/hast_build.h"
#include "support/script_page.h"

namespace tavelle {
namespace {

using namespace testing;

// A failed compilation is recorded without stopping the test, so the caller still goes on to
// compare the returned code. An empty `path` stands for a page whose file is not known.
std::string compile_pieces(const std::vector<std::string>& pieces, bool development = false,
                           std::optional<std::string> path = std::string("/docs/page.mdx")) {
  PiecePage page(pieces);
  Compiled compiled = compile_tree(page.tree, &page.page.index, development, std::move(path));
  EXPECT_FALSE(compiled.failure);
  return compiled.code;
}

bool contains(const std::string& code, const std::string& part) { return code.find(part) != std::string::npos; }

// The form used outside development, without a place argument. It can stand at the end of the
// module because function declarations are hoisted. With `component` false the message speaks of
// an object: `a-b` gives "Expected object `a-b` to be defined".
const std::string kMissingFunction =
    "function _missingMdxReference(id, component) {\n"
    "    throw new Error(\"Expected \" + (component ? \"component\" : \"object\") + \" `\" + id + \"` to be "
    "defined: you likely forgot to import, pass, or provide it.\");\n"
    "}\n";

// Without a layout of its own, the page looks up `wrapper` at run time. Later sources of
// `Object.assign` win, so `props.components` overrides the provider. A missing wrapper is no
// error, as the conditional then returns the content alone, and so no check function is added.
TEST(RewriteComponents, EmptyPageTakesTheWrapperFromTheProvider) {
  EXPECT_EQ(compile_pieces({}),
            "import {useMDXComponents as _provideComponents} from \"@mdx-js/react\";\n"
            "function _createMdxContent(props) {\n"
            "    return <></>;\n"
            "}\n"
            "function MDXContent(props = {}) {\n"
            "    const { wrapper: MDXLayout } = Object.assign({}, _provideComponents(), props.components);\n"
            "    return MDXLayout ? <MDXLayout {...props}><_createMdxContent {...props} /></MDXLayout> : "
            "_createMdxContent(props);\n"
            "}\n"
            "export default MDXContent;\n");
}

// `Known` is imported, so it is neither looked up nor checked. Each object is checked before its
// member, or reading `Foo.Bar` from an undefined `Foo` would throw an error without the helpful
// message. `Baz` is first met as an object but is checked as a component (`true`), since `<Baz`
// follows. The authored `<div />` is listed in the defaults yet printed as written, while the
// heading becomes `_components.h1`.
TEST(RewriteComponents, TagsReferencesAndChecksInOrderOfFirstUse) {
  EXPECT_EQ(compile_pieces({"import {Known} from './known'", "export default Layout", "#Title", "<Known", "<Foo",
                            "<Foo.Bar", "<Baz.Qux", "<Baz", "<div"}),
            "import {useMDXComponents as _provideComponents} from \"@mdx-js/react\";\n"
            "import {Known} from \"./known\";\n"
            "const MDXLayout = Layout;\n"
            "function _createMdxContent(props) {\n"
            "    const _components = Object.assign({\n"
            "        h1: \"h1\",\n"
            "        div: \"div\"\n"
            "    }, _provideComponents(), props.components), { Foo, Baz } = _components;\n"
            "    if (!Foo)\n"
            "        _missingMdxReference(\"Foo\", true);\n"
            "    if (!Foo.Bar)\n"
            "        _missingMdxReference(\"Foo.Bar\", true);\n"
            "    if (!Baz)\n"
            "        _missingMdxReference(\"Baz\", true);\n"
            "    if (!Baz.Qux)\n"
            "        _missingMdxReference(\"Baz.Qux\", true);\n"
            "    return <><_components.h1>{\"Title\"}</_components.h1>{\"\\n\"}<Known />{\"\\n\"}<Foo />{\"\\n\"}<Foo.Bar "
            "/>{\"\\n\"}<Baz.Qux />{\"\\n\"}<Baz />{\"\\n\"}<div /></>;\n"
            "}\n"
            "function MDXContent(props = {}) {\n"
            "    return <MDXLayout {...props}><_createMdxContent {...props} /></MDXLayout>;\n"
            "}\n"
            "export default MDXContent;\n" +
                kMissingFunction);
}

// Past a few dozen tags the pass keeps them in a set too: each tag is
// still listed once, in order of first use.
TEST(RewriteComponents, ManyTagsAreListedOnceInOrderOfFirstUse) {
  // tag(3, "<") gives the piece `<t3`, and tag(3) the bare name `t3` expected in the output.
  auto tag = [](int i, const char* before = "") {
    std::string name = before;
    name += 't';
    name += std::to_string(i);
    return name;
  };
  std::vector<std::string> pieces;
  for (int i = 0; i < 40; ++i) pieces.push_back(tag(i, "<"));
  // The second round repeats all 40 names backwards, so a duplicate entry or an order taken from
  // the last use would change the list.
  for (int i = 39; i >= 0; --i) pieces.push_back(tag(i, "<"));
  std::string expected = "const _components = Object.assign({\n";
  for (int i = 0; i < 40; ++i) {
    expected += "        ";
    expected += tag(i);
    expected += ": \"";
    expected += tag(i);
    // The last entry has no comma after it, as the printer leaves none.
    expected += i < 39 ? "\",\n" : "\"\n";
  }
  expected += "    }, _provideComponents(), props.components);\n";
  const std::string code = compile_pieces(pieces);
  EXPECT_TRUE(contains(code, expected)) << code;
}

// The layout is imported, so `MDXContent` needs no wrapper from the provider, and the empty
// content uses no component that would call for a lookup or a check.
TEST(RewriteComponents, ALayoutAndNothingElseChangesNothing) {
  std::string code = compile_pieces({"export {L as default} from './l'"});
  EXPECT_FALSE(contains(code, "_provideComponents"));
  EXPECT_FALSE(contains(code, "_missingMdxReference"));
  EXPECT_EQ(code.rfind("import {L as MDXLayout} from \"./l\";\nfunction _createMdxContent(props) {\n    return <></>;", 0),
            0u);
}

// `Local` is declared in the function that uses it and is left alone. `Gone` is declared in a
// block that closes before the `return`, so the use lies outside its scope and the name counts as
// missing.
TEST(RewriteComponents, ScopesDecideWhatIsDeclared) {
  Page page("{(() => <Inner />)()}\n\n{(() => { const Local = 1; { let Gone = 2 } return <><Local /><Gone /></> })()}");
  hast::Node* tree = root(page.expression("(() => <Inner />)()"),
                         page.expression("(() => { const Local = 1; { let Gone = 2 } return <><Local /><Gone /></> })()"));
  std::string code = compile_tree(tree, &page.index).code;
  // Components used in nested functions are declared and checked at the top
  // of the content function; the nested functions stay as written.
  EXPECT_TRUE(contains(code, "const { Inner, Gone } = Object.assign({}, _provideComponents(), props.components);\n"
                             "    if (!Inner)\n        _missingMdxReference(\"Inner\", true);\n"
                             "    if (!Gone)\n        _missingMdxReference(\"Gone\", true);\n"))
      << code;
  EXPECT_TRUE(contains(code, "(() => <Inner />)()")) << code;
  // The quoted name would appear as the argument of a check, so its absence shows that `Local` is
  // not checked.
  EXPECT_FALSE(contains(code, "\"Local\"")) << code;

  // An ESM function gets its own lookup; JSX outside any function is left
  // alone.
  std::string esm = compile_pieces({"export function Card() { return <Icon /> }", "export const top = <Free />",
                                    "export const Arrow = () => <span />",
                                    "export function Pick(x) { switch (x) { case 1: const Chosen = 1 } return <Chosen /> }"});
  // `Card` has no `props.components` to merge and no tag defaults to list, so it destructures the
  // provider's result directly, without `Object.assign`.
  EXPECT_TRUE(contains(esm, "export function Card() {\n    const { Icon } = _provideComponents();\n    if (!Icon)\n"
                            "        _missingMdxReference(\"Icon\", true);\n    return <Icon />;\n}"))
      << esm;
  EXPECT_TRUE(contains(esm, "export const top = <Free />;")) << esm;
  // An arrow function with an expression body has no place for a declaration, so the body becomes
  // a block and the expression its `return`.
  EXPECT_TRUE(contains(esm, "export const Arrow = () => {\n    const _components = Object.assign({\n        span: "
                            "\"span\"\n    }, _provideComponents());\n    return <_components.span />;\n};"))
      << esm;
  // A switch opens no scope: a case's declaration is still in scope after it.
  EXPECT_TRUE(contains(esm, "export function Pick(x) {\n    switch (x) {\n        case 1:\n            const Chosen = 1;\n"
                            "    }\n    return <Chosen />;\n}"))
      << esm;
}

// Aliases are numbered by first use, and the repeated `<custom-element` shares `_component0`. They
// follow `_components` in the same `const`, since each initializer reads it. In `<a-b.c` the name
// `a-b` is an object and not a tag: it gets an alias and a check with `false`, but no entry in the
// defaults.
TEST(RewriteComponents, NamesThatAreNotIdentifiersGetAliases) {
  std::string code = compile_pieces({"<custom-element", "<custom-element", "<other-one", "<svg:rect", "<a-b.c"});
  EXPECT_TRUE(contains(code, "const _components = Object.assign({\n        \"custom-element\": \"custom-element\",\n"
                             "        \"other-one\": \"other-one\",\n        \"svg:rect\": \"svg:rect\"\n"
                             "    }, _provideComponents(), props.components), _component0 = "
                             "_components[\"custom-element\"], _component1 = _components[\"other-one\"], _component2 "
                             "= _components[\"svg:rect\"], _component3 = _components[\"a-b\"];\n"
                             "    if (!_component3)\n        _missingMdxReference(\"a-b\", false);\n"
                             "    if (!_component3.c)\n        _missingMdxReference(\"a-b.c\", true);\n"))
      << code;
  EXPECT_TRUE(contains(code, "<_component0 />{\"\\n\"}<_component0 />{\"\\n\"}<_component1 />{\"\\n\"}<_component2 "
                             "/>{\"\\n\"}<_component3.c />"))
      << code;

  // An alias reads `_components`, which is declared for it even when the
  // function uses no tag.
  std::string only = compile_pieces({"<a-b.c"});
  EXPECT_TRUE(contains(only, "const _components = Object.assign({}, _provideComponents(), props.components), "
                             "_component0 = _components[\"a-b\"];"))
      << only;
  // JSX written inside embedded code is not marked as written by the author,
  // but a name that cannot follow `_components.` still needs its alias.
  std::string esm = compile_pieces({"export function A() { return <a-b /> }",
                                    "export function B() { return <svg:rect></svg:rect> }"});
  EXPECT_TRUE(contains(esm, "        \"a-b\": \"a-b\"\n    }, _provideComponents()), _component0 = "
                            "_components[\"a-b\"];\n    return <_component0 />;"))
      << esm;
  // The closing tag has to take the same alias as the opening one, or the JSX would no longer
  // match.
  EXPECT_TRUE(contains(esm, "        \"svg:rect\": \"svg:rect\"\n    }, _provideComponents()), _component0 = "
                            "_components[\"svg:rect\"];\n    return <_component0></_component0>;"))
      << esm;
}

// `<let.Bar>`: a module cannot declare `let`, `this`, `await`, `eval` and the
// like, so such a first part is read through an alias as well, and the code
// stays a module.
TEST(RewriteComponents, ReservedWordsBeforeADotGetAliases) {
  // These words are valid after a dot, so the alias reads `_components.let` without the brackets
  // and quotes that `a-b` needs.
  for (const std::string word : {"let", "this", "await", "yield", "static", "eval", "arguments", "class"}) {
    std::string code = compile_pieces({"<" + word + ".Bar"});
    EXPECT_TRUE(contains(code, "_component0 = _components." + word + ";")) << code;
    // The message keeps the name written in the page, `let.Bar`, as the alias would mean nothing
    // to its author.
    EXPECT_TRUE(contains(code, "if (!_component0.Bar)\n        _missingMdxReference(\"" + word + ".Bar\", true);"))
        << code;
    EXPECT_TRUE(contains(code, "<_component0.Bar />")) << code;
    memory::Arena arena;
    // Parsing with the module goal applies strict mode, where a binding named `let`, `eval` or
    // `await` is a syntax error.
    EXPECT_TRUE(ecmascript::parse(code, ecmascript::Goal::Module, arena).ok()) << code;
  }
}

TEST(RewriteComponents, DevelopmentChecksNameThePlaceAndTheFile) {
  std::string code = compile_pieces({"#Title", "<Foo"}, true, std::string("/docs/a \"b\"\\c\n`d`.mdx"));
  EXPECT_TRUE(contains(code, "_missingMdxReference(\"Foo\", true, \"3:1-3:5\");")) << code;
  EXPECT_TRUE(contains(code, "function _missingMdxReference(id, component, place) {\n"
                             "    throw new Error(\"Expected \" + (component ? \"component\" : \"object\") + \" `\" + id + "
                             "\"` to be defined: you likely forgot to import, pass, or provide it.\" + (place ? "
                             "\"\\nIt\u2019s referenced in your code at `\" + place + \"` in `/docs/a \\\"b\\\"\\\\c\\n`d`.mdx`\" "
                             ": \"\"));\n}\n"))
      << code;

  // Without a position: two arguments; without a path: the message ends at
  // the place.
  hast::Node* tree = root(jsx("Foo"));
  // The element has no span and there is no index, so no place can be worked out. The function
  // still tests `place`, since such a call leaves that argument undefined.
  std::string unplaced = compile_tree(tree, nullptr, true, std::nullopt).code;
  EXPECT_TRUE(contains(unplaced, "_missingMdxReference(\"Foo\", true);")) << unplaced;
  EXPECT_TRUE(contains(unplaced, "\"\\nIt\u2019s referenced in your code at `\" + place + \"`\" : \"\"")) << unplaced;
}

}  // namespace
}  // namespace tavelle
