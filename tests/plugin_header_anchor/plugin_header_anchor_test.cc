/*
 * Each case builds a hast tree, lets plugin_header_anchor change it in place and compares a text
 * dump of the whole tree. One comparison thus covers the id, the appended anchor, the trimmed
 * heading text and the nodes that must stay as they were.
 */
#include "plugin_header_anchor/plugin_header_anchor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/hast_build.h"
#include "support/hast_dump.h"

namespace tavelle {
namespace {

using namespace testing;

// The dump of the link expected as the last child of a changed heading. An empty id gives the bare
// href "#".
std::string anchor(const std::string& id) {
  return "a{className=[header-anchor] aria-hidden=\"true\" href=\"#" + id + "\"}(\"#\")";
}

TEST(PluginHeaderAnchor, IdsAndAnchors) {
  struct Case {
    const char* name;
    // A function and not a finished tree, so the nodes are built only when the case runs.
    std::function<hast::Node*()> tree;
    std::string expected;
  };
  // Many cases use the same words yet get slugs without a number, so the numbering must begin anew
  // with every call of the plugin.
  const std::vector<Case> cases = {
      {"repeated texts get numbered slugs in document order",
       [] { return root(el("h2", t("Intro")), nl(), el("h3", t("Intro"))); },
       "root(h2{id=\"intro\"}(\"Intro\"," + anchor("intro") + "),\"\\n\",h3{id=\"intro-1\"}(\"Intro\"," +
           anchor("intro-1") + "))"},
      {"Markdown custom id: the text loses it",
       [] { return root(el("h2", t("Intro {#start}"))); },
       "root(h2{id=\"start\"}(\"Intro\"," + anchor("start") + "))"},
      {"MDX custom id: the expression goes, the text keeps its space",
       [] { return root(el("h2", t("Intro "), expr("#start"))); },
       "root(h2{id=\"start\"}(\"Intro \"," + anchor("start") + "))"},
      {"a lone number sign expression goes and leaves the slug",
       [] { return root(el("h2", t("Intro "), expr("#"), expr("other"))); },
       "root(h2{id=\"intro\"}(\"Intro \",{other}," + anchor("intro") + "))"},
      {"emphasis and strong add nothing; code and link text count",
       [] {
         // The slug text of the first heading is "Use " plus " and ", because the strong and em
         // parts are left out. Trimmed at the end it has two spaces in a row, and each becomes a
         // hyphen: use--and. In the second heading the link text counts, but not the em inside the
         // link.
         return root(el("h2", t("Use "), el("strong", t("bold")), t(" and "), el("em", t("it"))),
                     el("h2", t("Run "), el("code", t("npm i")), t(" from "), el("a", t("the "), el("em", t("docs")))));
       },
       "root(h2{id=\"use--and\"}(\"Use \",strong(\"bold\"),\" and \",em(\"it\")," + anchor("use--and") +
           "),h2{id=\"run-npm-i-from-the\"}(\"Run \",code(\"npm i\"),\" from \",a(\"the \",em(\"docs\"))," +
           anchor("run-npm-i-from-the") + "))"},
      {"a later text without an id resets the custom id",
       [] { return root(el("h2", t("A {#one} "), el("em", t("b")), t(" c"))); },
       "root(h2{id=\"a-c\"}(\"A\",em(\"b\"),\" c\"," + anchor("a-c") + "))"},
      {"Unicode white space before the id goes; text after the id is dropped",
       [] { return root(el("h2", t("Intro\u00A0\u3000{#start} tail"))); },
       "root(h2{id=\"start\"}(\"Intro\"," + anchor("start") + "))"},
      {"an unclosed id is empty; the title loses the rest",
       [] { return root(el("h4", t("Title {#x"))); },
       "root(h4{id=\"title\"}(\"Title\"," + anchor("title") + "))"},
      {"custom ids are not recorded by the slugger",
       [] { return root(el("h2", t("Setup {#setup}")), el("h2", t("Setup")), el("h2", t("Setup"))); },
       "root(h2{id=\"setup\"}(\"Setup\"," + anchor("setup") + "),h2{id=\"setup\"}(\"Setup\"," + anchor("setup") +
           "),h2{id=\"setup-1\"}(\"Setup\"," + anchor("setup-1") + "))"},
      {"an empty heading", [] { return root(el("h1")); }, "root(h1{id=\"\"}(" + anchor("") + "))"},
      {"nested headings, JSX headings and other elements are left alone",
       [] {
         // Only element headings directly under the root are changed. The h7 and the bare h are
         // near misses that a loose test of the tag name would let through.
         return root(el("blockquote", el("h2", t("Quoted"))), jsx("h2"), el("hr"), el("h7"),
                     el("p", t("x")), el("h"));
       },
       R"(root(blockquote(h2("Quoted")),<h2>,hr,h7,p("x"),h))"},
  };
  for (const Case& c : cases) {
    hast::Tree tree(c.tree());
    plugin_header_anchor(tree);
    EXPECT_EQ(dump(tree), c.expected) << c.name;
  }
}

// Here the heading is itself the top of the tree, so it gets neither an id nor an anchor.
TEST(PluginHeaderAnchor, OnlyARootIsChanged) {
  hast::Tree heading(el("h2", t("A")));
  plugin_header_anchor(heading);
  EXPECT_EQ(dump(heading), R"(h2("A"))");
}

}  // namespace
}  // namespace tavelle
