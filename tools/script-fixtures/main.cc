// script-fixtures: writes generated page code for the JavaScript end-to-end
// tests, which load it with esbuild and React.
//
//   script-fixtures pages OUT.jsonl FILE.jsonl...
//       every page of the fixture files through the whole compiler. One
//       line per page:
//       {"name", "mode", "code", "message"}.
//   script-fixtures cases OUT.jsonl
//       MDX pages built as HTML trees: components with literal, expression
//       and spread attributes, each layout form, a missing component, and
//       development mode. One line per case: {"name", "code"}.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "support/json_reader.h"
#include "support/script_page.h"

using namespace tavelle;

namespace {

// Each output line has either code or a message filled in and the other empty, so a page that
// fails to compile is recorded rather than ending the run. An unreadable input file does end it,
// with the lines written so far left in the output.
int pages(const std::string& out_path, const std::vector<std::string>& files) {
  std::ofstream out(out_path);
  for (const std::string& file : files) {
    std::ifstream in(file);
    if (!in) {
      std::cerr << "script-fixtures: cannot read " << file << "\n";
      return 1;
    }
    std::string line;
    while (std::getline(in, line)) {
      const std::optional<json::Value> record = json::parse(line);
      // Lines that are not JSON or lack a name or source are passed over silently. The check also
      // makes it valid to dereference both lookups below.
      if (!record || !record->find("name") || !record->find("source")) continue;
      const std::string name = record->find("name")->text;
      // Used only for the output line; the compile call is not given it.
      const std::string mode = record->find("mode") ? record->find("mode")->text : "md";
      const std::string source = record->find("source")->text;
      std::string code, message;
      CompileOutcome outcome = compileDocument({source, "docs/" + name, false, "docs"});
      if (outcome.result) {
        code = outcome.result->code;
      } else {
        // Reports the last diagnostic, which relies on a failed compile having left at least one.
        message = outcome.diagnostics.back().reason;
      }
      out << "{\"name\":" << json::quote(name) << ",\"mode\":" << json::quote(mode)
          << ",\"code\":" << json::quote(code) << ",\"message\":" << json::quote(message) << "}\n";
    }
  }
  return 0;
}

// The written text is a stretch of the page's source, used to look up the element's position, so
// it has to match what the page contains. The page parameter sets this overload apart from the one
// in testing that it calls.
hast::Node* jsx(const testing::Page& page, std::string_view name, std::span<const hast::JsxAttribute> attributes,
                std::span<hast::Node* const> children, std::string_view written) {
  return testing::jsx(name, attributes, children, page.position_of(written));
}

struct Case {
  std::string name;
  std::string code;
};

// The page must stay alive during the call, because its index is passed by address.
Case build_case(const std::string& name, const testing::Page& page, const hast::Node* tree, bool development,
                std::string path = "/docs/page.mdx") {
  testing::Compiled compiled = testing::compile_tree(tree, &page.index, development, std::move(path));
  // A failure is stored as the case's code with a prefix, so the case still gets its output line
  // and the reason shows up there.
  return {name, compiled.failure ? "failure: " + *compiled.failure : compiled.code};
}

// Gives nine cases in a fixed order: one with components, five layouts and three with a missing
// component. The trees are put together by hand next to the source they stand for, so the two must
// be changed together.
std::vector<Case> cases() {
  using namespace testing;
  std::vector<Case> out;
  {
    Page page(
        "export const extra = {id: \"spread\", title: \"from spread\"}\n\n# Components\n\n"
        "<Note type=\"info\" count={1 + 1} {...extra} hidden>Some *text*</Note>\n\n<Foo.Bar />\n\n<div>{2 * 21}</div>\n");
    // One attribute of each form, in source order. The expression and the spread are also looked
    // up in the page by their text, so that text must match the source above exactly.
    const hast::JsxAttribute attributes[] = {
        literal_attribute("type", "info"),
        expression_attribute("count", "1 + 1", page.map_of("1 + 1")),
        spread_attribute("...extra", page.map_of("...extra")),
        bare_attribute("hidden"),
    };
    hast::Node* tree = root(page.esm("export const extra = {id: \"spread\", title: \"from spread\"}"), nl(),
                            el("h1", t("Components")), nl(),
                            jsx(page, "Note", attributes, nodes(t("Some "), el("em", t("text"))), "<Note"), nl(),
                            jsx(page, "Foo.Bar", {}, {}, "<Foo.Bar />"), nl(),
                            jsx(page, "div", {}, nodes(page.expression("2 * 21")), "<div>"));
    out.push_back(build_case("components", page, tree, false));
  }
  // Five ways for a page to have a default export: a function, an arrow function, a class, a name
  // passed on from another module, and a local constant exported under the name default.
  const std::pair<const char*, const char*> layouts[] = {
      {"layout-function", "export default function Layout({children}) { return <main className=\"function\">{children}</main> }"},
      {"layout-expression", "export default (props) => <main className=\"expression\">{props.children}</main>"},
      {"layout-class",
       "import {Component} from 'react'\nexport default class Layout extends Component { render() { return <main "
       "className=\"class\">{this.props.children}</main> } }"},
      {"layout-reexport", "export {Wide as default} from './wide.js'"},
      {"layout-specifier", "export const Local = (props) => <main className=\"specifier\">{props.children}</main>\nexport {Local as default}"},
  };
  for (const auto& [name, esm] : layouts) {
    // The same text goes into the page's source and into the tree's module node, so the node can
    // be matched to its place in the source.
    Page page(std::string(esm) + "\n\n# Inside\n");
    out.push_back(build_case(name, page, root(page.esm(esm), nl(), el("h1", t("Inside"))), false));
  }
  // The page uses a component that it neither defines nor imports. Form 0 compiles without
  // development mode, 1 with it, and 2 with it and an awkward path.
  for (int form = 0; form < 3; ++form) {
    Page page("# Title\n\n<Missing />\n");
    hast::Node* tree = root(el("h1", t("Title")), nl(), jsx(page, "Missing", {}, {}, "<Missing />"));
    // Indexed by the form, so another form needs another name here.
    const char* names[] = {"missing", "missing-development", "missing-hostile-path"};
    // A path that would end the string, or the template or script around
    // it, if it were pasted into the code.
    std::string path = form == 2 ? "/docs/a\"b'`c\\d\n${x}\u2028</script>.mdx" : "/docs/page.mdx";
    out.push_back(build_case(names[form], page, tree, form > 0, path));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Drops the program name, so the command word is at index 0 and the output path at index 1.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "pages") {
    // The input files start at the third argument. With none given, the result is an empty output
    // file and status 0.
    return pages(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  }
  if (args.size() == 2 && args[0] == "cases") {
    std::ofstream out(args[1]);
    // Quoting lets code that spans several lines stay within one line of output.
    for (const Case& c : cases()) out << "{\"name\":" << json::quote(c.name) << ",\"code\":" << json::quote(c.code) << "}\n";
    return 0;
  }
  std::cerr << "usage: script-fixtures pages OUT.jsonl FILE.jsonl... | script-fixtures cases OUT.jsonl\n";
  return 2;
}
