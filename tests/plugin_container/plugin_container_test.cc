/*
 * Checks how paragraphs between `:::` markers become titled boxes, from the parsing of the opening
 * line up to the rewriting of whole trees. Each tree is built from small node helpers, changed in
 * place by plugin_container and compared as dumped text. A box takes its title from the opening
 * line or from a title attribute, and falls back to the type in capitals.
 */
#include "plugin_container/plugin_container.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/hast_build.h"
#include "support/hast_dump.h"

namespace tavelle {
namespace {

using namespace testing;

// Spells out the dump of one box: an outer div with a title div and a content div. `content` is
// the dumped child list with its own parentheses, or an empty string for a box without children,
// since the dump then prints no parentheses.
std::string box(const std::string& type, const std::string& title, const std::string& content) {
  std::string out = "div{className=[tavelle-directive ";
  out += type;
  out += "]}(div{className=[tavelle-directive-title]}(\"";
  out += title;
  out += "\"),div{className=[tavelle-directive-content]}";
  out += content;
  out += ")";
  return out;
}

TEST(ParseContainerHeader, TypeAndTitle) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {":::tip", "tip", ""},
      {":::warning Be careful", "warning", "Be careful"},
      {":::warning   Be careful  \nnext line", "warning", "Be careful"},
      {":::note Title\r\n", "note", "Title"},
      {"::: tip", "tip", ""},
      {":::\u3000tip Wide title\u00A0", "tip", "Wide title"},
      {":::tip\u3000Wide", "tip\u3000Wide", ""},
      {":::tip{title=\"Hello\"}", "tip", "Hello"},
      {":::tip{title='Hello'}", "tip", "Hello"},
      {":::tip{title=Hello}", "tip", "Hello"},
      {":::tip{title=\"Say \"hi\"\"}", "tip", "Say \"hi\""},
      {":::tip{title=\"Open}", "tip", "Open}"},
      {":::tip {title=\"Hello\"}", "tip", "{title=\"Hello\"}"},
      {":::tip{title=}", "tip", ""},
      {":::tip{title=", "tip", ""},
      {":::tip title=", "tip", ""},
      {":::tip{other}", "tip", "other}"},
      {":::tip Text:::after", "tip", "Text"},
      {":::", "", ""},
      {"no marker", "", ""},
      {"", "", ""},
  };
  for (const auto& [text, type, title] : cases) {
    const ContainerHeader header = parse_container_header(text);
    EXPECT_EQ(header.type, type) << text;
    EXPECT_EQ(header.title, title) << text;
  }
}

TEST(ParseTitleAttribute, QuotedAndUnquoted) {
  // A value without its closing quote loses just the opening one. Unquoted, `Hello}` drops the
  // final brace, but `a}b}` has an earlier brace and keeps both.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"title=\"Hello\"", "Hello"}, {"title='Hello'", "Hello"}, {"title=Hello", "Hello"},
      {"title=Hello}", "Hello"},    {"title=\"a'b\"", "a'b"},  {"title=\"no end", "no end"},
      {"title=", ""},               {"title=\"", ""},          {"title=a}b}", "a}b"},
  };
  for (const auto& [value, title] : cases) EXPECT_EQ(parse_title_attribute(value), title) << value;
}

TEST(PluginContainer, BuildsBoxes) {
  struct Case {
    const char* name;
    // A builder instead of a node, so a case's nodes are made only when its turn comes.
    std::function<hast::Node*()> tree;
    std::string expected;
  };
  // The line break before the closing marker goes when the content is a single text, as in
  // `Content`, but stays after inline nodes, as in ` text\n`. Text before a marker in a later
  // paragraph is kept as content, so `Done :::` leaves `Done ` behind.
  const std::vector<Case> cases = {
      {"three paragraphs and their separators",
       [] { return root(p(t(":::tip")), nl(), p(t("Content")), nl(), p(t(":::"))); },
       "root(" + box("tip", "TIP", R"(("\n",p("Content"),"\n"))") + ")"},
      {"one paragraph of lines", [] { return root(p(t(":::tip\nContent\n:::")), nl(), p(t("after"))); },
       "root(" + box("tip", "TIP", R"((p("Content")))") + R"(,"\n",p("after")))"},
      {"title text, content with inline nodes in the opening paragraph",
       [] { return root(p(t(":::warning Be careful\nSome "), el("em", t("bold")), t(" text\n:::"))); },
       "root(" + box("warning", "Be careful", R"((p("Some ",em("bold")," text\n")))") + ")"},
      {"CRLF lines", [] { return root(p(t(":::tip\r\nA\r\n:::"))); },
       "root(" + box("tip", "TIP", R"((p("A")))") + ")"},
      {"a closing paragraph contributes its text before the marker",
       [] { return root(p(t(":::tip")), nl(), p(t("Done :::"))); },
       "root(" + box("tip", "TIP", R"(("\n",p("Done ")))") + ")"},
      {"a closing line inside the opening text contributes nothing",
       [] { return root(p(t(":::tip\nDone :::"), t("ignored"))); }, "root(" + box("tip", "TIP", "") + ")"},
      {"MDX title expressions",
       [] {
         // The title comes from an expression right after the opening text. An empty `title=`
         // counts as no title, so the third box shows INFO. The body of the second box keeps both
         // its line breaks.
         return root(p(t(":::tip"), expr("title=\"Hello\"")), nl(), p(t("x")), nl(), p(t(":::")), nl(),
                     p(t(":::note "), expr("title=Hi"), t("\nbody\n:::")), nl(),
                     p(t(":::info"), expr("title=")), p(t(":::")));
       },
       "root(" + box("tip", "Hello", R"(("\n",p("x"),"\n"))") + ",\"\\n\"," +
           box("note", "Hi", R"((p("\nbody\n")))") + ",\"\\n\"," + box("info", "INFO", "") + ")"},
      {"type case is kept in the class",
       [] { return root(p(t(":::Tip"), el("strong", t("s"))), p(t(":::"))); },
       "root(" + box("Tip", "TIP", R"((p(strong("s"))))") + ")"},
      {"breaks and flow expressions are dropped, JSX and headings copied",
       [] {
         // The empty paragraph leaves nothing behind either, while the heading keeps its id and
         // the link inside it.
         return root(p(t(":::tip")), el("hr"), expr("x"), jsx("Card"),
                     with(el("h2", t("Head"), with(el("a", t("#")), "href", str("#head"))), "id", str("head")),
                     p(), p(t(":::")));
       },
       "root(" + box("tip", "TIP", R"((<Card>,h2{id="head"}("Head",a{href="#head"}("#"))))") + ")"},
      {"boxes in a row; an opening left unclosed after them stays as it was",
       [] {
         // The search for a marker after `:::info` runs to the end of the root without a match, so
         // that paragraph and its later siblings stay where they are.
         return root(p(t(":::tip")), p(t(":::")), nl(), p(t(":::note\nn\n:::")), nl(), p(t(":::info")), nl(),
                     p(t("tail")));
       },
       "root(" + box("tip", "TIP", "") + ",\"\\n\"," + box("note", "NOTE", R"((p("n")))") +
           R"(,"\n",p(":::info"),"\n",p("tail")))"},
      {"containers do not nest; the first marker closes",
       [] { return root(p(t(":::tip")), p(t(":::note")), p(t("x")), p(t(":::")), nl(), p(t(":::"))); },
       "root(" + box("tip", "TIP", R"((p(":::note"),p("x")))") + R"(,"\n",p(":::")))"},
  };
  for (const Case& c : cases) {
    hast::Tree tree(c.tree());
    plugin_container(tree);
    EXPECT_EQ(dump(tree), c.expected) << c.name;
  }
}

// A container opens only where a paragraph directly under the root starts with text that begins
// with three colons. Text before the marker, a wrapping `em`, two colons or a blockquote around
// the paragraph each prevent it.
TEST(PluginContainer, LeavesUnclosedAndNonOpeningParagraphsAlone) {
  const std::vector<std::function<hast::Node*()>> trees = {
      [] { return root(p(t(":::tip")), nl(), p(t("never closed")), el("hr"), expr("e")); },
      [] { return root(p(t("a ::: b")), p(t(":::"))); },
      [] { return root(p(el("em", t(":::tip"))), p(t(":::"))); },
      [] { return root(p(t("::")), p(t(":::"))); },
      [] { return root(el("blockquote", p(t(":::tip\nx\n:::")))); },
      [] { return root(); },
  };
  for (const auto& make : trees) {
    hast::Tree tree(make());
    // Dumped before the call, because plugin_container edits the tree itself.
    const std::string before = dump(tree);
    plugin_container(tree);
    EXPECT_EQ(dump(tree), before);
  }
  // Even a complete container stays untouched when the top node is a div instead of a root.
  hast::Tree not_root(el("div", p(t(":::tip\nx\n:::"))));
  plugin_container(not_root);
  EXPECT_EQ(dump(not_root), R"(div(p(":::tip\nx\n:::")))");
}

}  // namespace
}  // namespace tavelle
