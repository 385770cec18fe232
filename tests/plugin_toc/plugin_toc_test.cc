/*
 * Checks how a page's title and table of contents are made from its headings. A table drives
 * headingText over single headings; the other tests run plugin_toc over trees made with
 * MdastBuilder. plugin_toc gives the entries and remembers which heading each came from, and
 * useHeadingIds then fills in the ids from the list that the heading anchor pass returns. That
 * order matters, and page_toc keeps it for the tests that look at ids.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/mdast_util_to_hast.h"
#include "plugin_header_anchor/plugin_header_anchor.h"
#include "plugin_toc/plugin_toc.h"
#include "support/mdast_builder.h"

namespace tavelle {
namespace {

using mdast::NodeType;
using testing::MdastBuilder;

// headingText writes inline marks back as Markdown and returns an id written as {#id} apart from
// the text.
TEST(HeadingText, ExampleTable) {
  struct Case {
    std::string name;
    // A function rather than a finished list, because the nodes come from a builder and the loop
    // below makes a new one for each case.
    std::function<std::vector<mdast::Node*>(MdastBuilder&)> children;
    std::string text, custom_id;
  };
  const std::vector<Case> cases = {
      {"plain", [](MdastBuilder& b) { return std::vector{b.text("Getting started")}; }, "Getting started", ""},
      {"custom id", [](MdastBuilder& b) { return std::vector{b.text("Install {#setup}")}; }, "Install", "setup"},
      {"strong and emphasis",
       [](MdastBuilder& b) {
         return std::vector{b.text("Use "), b.node(NodeType::Strong, {b.text("bold")}), b.text(" and "),
                            b.node(NodeType::Emphasis, {b.text("it")})};
       },
       "Use **bold** and *it*", ""},
      {"inline code",
       [](MdastBuilder& b) {
         return std::vector{b.text("The "), b.literal(NodeType::InlineCode, "code"), b.text(" part")};
       },
       "The `code` part", ""},
      {"link",
       [](MdastBuilder& b) { return std::vector{b.node(NodeType::Link, {b.text("Link")}), b.text(" here")}; },
       "Link here", ""},
      {"last text child carries no id",
       [](MdastBuilder& b) {
         // The last text child, " c", holds no id, and that outcome stands over the "one" found
         // earlier, so the custom id is empty.
         return std::vector{b.text("A {#one} "), b.node(NodeType::Emphasis, {b.text("b")}), b.text(" c")};
       },
       // Everything after the closing brace is dropped, the space too.
       "A*b* c", ""},
      {"unclosed id", [](MdastBuilder& b) { return std::vector{b.text("Title {#x")}; }, "Title", ""},
      {"id in an earlier text child is kept when later children are not text",
       [](MdastBuilder& b) {
         // Inline code is not a text child, so nothing after "A {#one}" replaces the id.
         return std::vector{b.text("A {#one}"), b.literal(NodeType::InlineCode, "x")};
       },
       "A`x`", "one"},
      {"emphasised strong",
       [](MdastBuilder& b) {
         // The marks nest: two stars from the inner node inside one from the outer give three on
         // each side.
         return std::vector{b.node(NodeType::Emphasis, {b.node(NodeType::Strong, {b.text("both")})})};
       },
       "***both***", ""},
      {"only the first child of strong, emphasis and link counts",
       [](MdastBuilder& b) {
         // Traced in order: the first strong gives **a** and drops "b". The emphasis starts with
         // inline code, which adds nothing between its stars, leaving **. The link starts with a
         // strong node and gives nothing, so the spaces around it meet. The empty strong and the
         // empty emphasis give **** and **, which run together as six stars.
         return std::vector{b.node(NodeType::Strong, {b.text("a"), b.text("b")}), b.text(" "),
                            b.node(NodeType::Emphasis, {b.literal(NodeType::InlineCode, "c"), b.text("d")}),
                            b.text(" "), b.node(NodeType::Link, {b.node(NodeType::Strong, {b.text("e")})}),
                            b.text(" "), b.node(NodeType::Strong), b.node(NodeType::Emphasis)};
       },
       "**a** **  ******", ""},
      {"nothing from images, breaks, deletions, html and MDX",
       [](MdastBuilder& b) {
         // The expression "#id" sets no custom id here either. Such an id reaches an entry only
         // through the anchor pass.
         return std::vector{b.text("a"), b.node(NodeType::Image), b.node(NodeType::Break),
                            b.node(NodeType::Delete, {b.text("gone")}), b.literal(NodeType::Html, "<b>"),
                            b.literal(NodeType::MdxTextExpression, "#id"), b.node(NodeType::LinkReference, {b.text("r")}),
                            b.node(NodeType::MdxJsxTextElement, {b.text("jsx")}),
                            b.node(NodeType::FootnoteReference), b.text("z")};
       },
       "az", ""},
      {"trailing white space removed, leading kept",
       [](MdastBuilder& b) {
         // The trim at the end also takes the no-break space and the tab. The space after "x"
         // stays, because the closing star follows it.
         return std::vector{b.text("  Lead"), b.node(NodeType::Emphasis, {b.text("x ")}), b.text(" \u00a0\t")};
       },
       "  Lead*x *", ""},
      {"only an image", [](MdastBuilder& b) { return std::vector{b.node(NodeType::Image)}; }, "", ""},
  };
  for (const Case& c : cases) {
    MdastBuilder b;
    mdast::Node* heading = b.node(NodeType::Heading);
    for (mdast::Node* child : c.children(b)) mdast::append_child(heading, child);
    HeadingText result = headingText(heading);
    EXPECT_EQ(result.text, c.text) << c.name;
    EXPECT_EQ(result.custom_id, c.custom_id) << c.name;
  }
}

// Holds just the fields the tests compare. The defaulted equality lets EXPECT_EQ compare whole
// vectors of entries.
struct Entry {
  std::string text, id;
  int depth;
  bool operator==(const Entry&) const = default;
};

// GoogleTest finds this through the namespace of Entry, so it has to stay beside the struct.
// Without it a failed comparison would print the raw bytes of an entry.
void PrintTo(const Entry& e, std::ostream* os) { *os << "{" << e.text << ", " << e.id << ", " << e.depth << "}"; }

std::vector<Entry> entries(const TocOutput& output) {
  std::vector<Entry> out;
  for (const TocItem& item : output.toc) out.push_back({item.text, item.id, item.depth});
  return out;
}

// The table of contents of a page, its ids taken from the anchors that the
// heading anchor pass gives the page's headings.
TocOutput page_toc(const mdast::Node* tree) {
  TocOutput output = plugin_toc(tree);
  hast::Tree page = mdast_util_to_hast(tree);
  useHeadingIds(output, plugin_header_anchor(page));
  return output;
}

// "Second" replaces "First" because the later heading wins. "Quoted" and "In JSX" come later still
// but are not direct children of the root, so they do not count.
TEST(PluginToc, TitleIsTheLastTopLevelDepthOneHeading) {
  MdastBuilder b;
  TocOutput out = page_toc(b.root({b.heading(1, "First"), b.heading(2, "Intro"), b.heading(1, "Second"),
                                     b.node(NodeType::Blockquote, {b.heading(1, "Quoted")}),
                                     b.node(NodeType::MdxJsxFlowElement, {b.heading(1, "In JSX")})}));
  EXPECT_EQ(out.title, "Second");
  EXPECT_EQ(entries(out), (std::vector<Entry>{{"Intro", "intro", 2}}));
}

// A heading takes up its slug even when it makes no entry. Otherwise the numbers in the entries
// would drift from the anchors in the page: the depth 1 "Intro" is why the first entry is intro-1.
TEST(PluginToc, EveryTopLevelHeadingUsesUpItsSlug) {
  MdastBuilder b;
  // An image adds no text, so both of these headings have an empty slug. The repeat gets its
  // number appended to nothing, which gives "-1".
  mdast::Node* image_only = b.heading(2, {b.node(NodeType::Image)});
  mdast::Node* image_again = b.heading(3, {b.node(NodeType::Image)});
  TocOutput out = page_toc(b.root({
      b.heading(1, "Intro"),          // uses intro
      b.heading(2, "Intro"),          // intro-1
      b.heading(5, "Deep"),           // uses deep, no entry
      b.heading(6, "Deeper"),         // uses deeper, no entry
      b.heading(3, "Deep"),           // deep-1
      b.heading(2, "Setup"),          // setup
      b.heading(2, "Setup"),          // setup-1
      b.heading(4, "Setup {#setup}"), // custom id, neither checked nor recorded
      b.heading(2, "Setup"),          // setup-2
      b.node(NodeType::List, {b.node(NodeType::ListItem, {b.heading(2, "Nested")})}),
      b.heading(2, "Nested"),         // nested: the list's heading never counted
      image_only,                     // the empty id
      image_again,                    // -1
      b.heading(2, {b.text("Use "), b.node(NodeType::Strong, {b.text("bold")}), b.text(" and "),
                    b.node(NodeType::Emphasis, {b.text("it")})}),
  }));
  EXPECT_EQ(out.title, "Intro");
  EXPECT_EQ(entries(out), (std::vector<Entry>{
                              {"Intro", "intro-1", 2},
                              {"Deep", "deep-1", 3},
                              {"Setup", "setup", 2},
                              {"Setup", "setup-1", 2},
                              {"Setup", "setup", 4},
                              {"Setup", "setup-2", 2},
                              {"Nested", "nested", 2},
                              {"", "", 2},
                              {"", "-1", 3},
                              // The anchor's text leaves emphasis out.
                              {"Use **bold** and *it*", "use--and", 2},
                          }));
}

TEST(PluginToc, MdxCustomIdExpressionGivesTheId) {
  // In MDX "## Setup {#install}" holds an expression, not text: it is no
  // part of the entry's text, and the heading's anchor takes its id.
  MdastBuilder b;
  TocOutput out =
      page_toc(b.root({b.heading(2, {b.text("Setup "), b.literal(NodeType::MdxTextExpression, "#install")})}));
  // The space after "Setup" is gone, since the expression adds no text and the space therefore
  // ends the heading.
  EXPECT_EQ(entries(out), (std::vector<Entry>{{"Setup", "install", 2}}));
}

TEST(PluginToc, EntriesTakeTheIdsOfTheirHeadings) {
  MdastBuilder b;
  TocOutput out = plugin_toc(b.root({b.heading(1, "A"), b.heading(2, "B"), b.heading(5, "C"), b.heading(3, "D")}));
  // Positions count the top-level headings from 0, those without an entry included: A is 0, B is
  // 1, C is 2 and D is 3. Only B and D make entries.
  EXPECT_EQ(out.headings, (std::vector<std::size_t>{1, 3}));
  // The list needs an id for A and C too, because entries pick theirs by position: B takes item 1
  // and D item 3.
  useHeadingIds(out, {"a", "b", "c", "d"});
  EXPECT_EQ(entries(out), (std::vector<Entry>{{"B", "b", 2}, {"D", "d", 3}}));
}

TEST(PluginToc, PagesWithoutHeadingsAndOtherTops) {
  MdastBuilder b;
  TocOutput empty = plugin_toc(b.root({}));
  EXPECT_EQ(empty.title, "");
  EXPECT_TRUE(empty.toc.empty());

  mdast::Node* paragraph = b.node(NodeType::Paragraph, {b.text("x")});
  // The headings are direct children here, but of a blockquote. A tree whose top node is not a
  // root gives no title and no entries.
  mdast::Node* not_root = b.node(NodeType::Blockquote, {b.heading(1, "T"), b.heading(2, "S")});
  EXPECT_TRUE(plugin_toc(not_root).toc.empty());
  EXPECT_EQ(plugin_toc(not_root).title, "");
  EXPECT_TRUE(plugin_toc(b.root({paragraph})).toc.empty());
}

}  // namespace
}  // namespace tavelle
