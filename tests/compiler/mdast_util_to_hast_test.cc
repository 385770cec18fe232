/*
 * Checks the conversion of mdast trees to hast trees. Most tests fill a table of `Case` entries:
 * `run_cases` builds each tree with an `MdastBuilder`, converts it and compares its `dump` text
 * with the expected one. Tests on positions, ownership of texts and depth walk the resulting tree
 * themselves, and others call `sanitize_url` and `wrap_children` directly. Small helper functions
 * build the node kinds that need more than children, and string macros spell out the long footnote
 * markup.
 */
#include "compiler/mdast_util_to_hast.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/hast_dump.h"
#include "support/mdast_builder.h"
#include "support/small_stack.h"
#include "utils/internal_error.h"

namespace tavelle {
namespace {

using mdast::NodeType;
using testing::dump;
using testing::MdastBuilder;
using T = NodeType;

// `build` has to set the document's root, since the conversion starts from `b.doc.root` right
// after it. `expected` must match the dump to the last character.
struct Case {
  const char* name;
  std::function<void(MdastBuilder&)> build;
  const char* expected;
};

// A new builder for each case keeps definitions and footnotes of one case from being found by the
// next.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    MdastBuilder b;
    c.build(b);
    EXPECT_EQ(dump(mdast_util_to_hast(b.doc.root)), c.expected) << c.name;
  }
}

// A missing language or meta is never set on the node, so a case can tell "not given" from a
// value.
mdast::Node* code(MdastBuilder& b, const char* value, std::optional<const char*> lang,
                  std::optional<const char*> meta) {
  mdast::Node* n = b.literal(T::Code, value);
  if (lang) n->set_lang(b.copy(*lang));
  if (meta) n->set_meta(b.copy(*meta));
  return n;
}

// Without a title the node gets none, and the expected `a` then shows only its `href`.
mdast::Node* link(MdastBuilder& b, const char* url, std::optional<const char*> title,
                  std::initializer_list<mdast::Node*> children) {
  mdast::Node* n = b.node(T::Link, children);
  n->set_url(b.copy(url));
  if (title) n->set_title(b.copy(*title));
  return n;
}

// The definition has no children; references find it through its identifier alone.
mdast::Node* definition(MdastBuilder& b, const char* identifier, const char* url, std::optional<const char*> title) {
  mdast::Node* n = b.with_identifier(b.node(T::Definition), identifier);
  n->set_url(b.copy(url));
  if (title) n->set_title(b.copy(*title));
  return n;
}

// In the dump, texts are quoted, properties stand in braces and children in parentheses. An
// element without children has no parentheses, as `hr`, while the root always shows them. The bare
// `"\n"` texts are the separators the conversion puts between blocks, and also around them in a
// block quote.
TEST(MdastUtilToHast, BlocksAndInlines) {
  run_cases({
      {"empty document", [](MdastBuilder& b) { b.root(); }, "root()"},
      {"two paragraphs, separator only between",
       [](MdastBuilder& b) { b.root({b.paragraph({b.text("a")}), b.paragraph({b.text("b")})}); },
       R"(root(p("a"),"\n",p("b")))"},
      {"block quote is loose",
       [](MdastBuilder& b) { b.root({b.node(T::Blockquote, {b.paragraph({b.text("a")})})}); },
       R"(root(blockquote("\n",p("a"),"\n")))"},
      {"empty block quote holds one separator", [](MdastBuilder& b) { b.root({b.node(T::Blockquote)}); },
       R"(root(blockquote("\n")))"},
      {"heading, emphasis, strong, delete, thematic break",
       [](MdastBuilder& b) {
         // The heading's depth picks the tag name, so 3 gives `h3`.
         b.root({b.heading(3, {b.node(T::Emphasis, {b.text("e")}), b.node(T::Strong, {b.text("s")}),
                               b.node(T::Delete, {b.text("d")})}),
                 b.node(T::ThematicBreak)});
       },
       R"(root(h3(em("e"),strong("s"),del("d")),"\n",hr))"},
      {"hard break is br and a separator",
       [](MdastBuilder& b) { b.root({b.paragraph({b.text("a"), b.node(T::Break), b.text("b")})}); },
       R"(root(p("a",br,"\n","b")))"},
      {"inline code line endings become spaces",
       [](MdastBuilder& b) { b.root({b.paragraph({b.literal(T::InlineCode, "a\r\nb\nc\rd")})}); },
       R"(root(p(code("a b c d"))))"},
      {"code block with language and meta",
       [](MdastBuilder& b) { b.root({code(b, "x = 1", "js", "title=\"a b\" {1}")}); },
       R"(root(pre(code{className=[language-js] meta=[title="a b" {1}]}("x = 1\n"))))"},
      {"code block without language and meta",
       [](MdastBuilder& b) { b.root({code(b, "", std::nullopt, std::nullopt)}); }, R"(root(pre(code("\n"))))"},
      {"link and image, sanitized, with titles",
       [](MdastBuilder& b) {
         // URLs are encoded on their way into the tree: the space becomes `%20` and `é` its two
         // UTF-8 bytes, `%C3%A9`. The alt text and the title are taken as they are.
         mdast::Node* img = b.node(T::Image);
         img->set_url(b.copy("a b.png"));
         img->set_alt(b.copy("Alt"));
         b.root({b.paragraph({link(b, "/x y", "T", {b.text("l")}), img, link(b, "#é", std::nullopt, {})})});
       },
       R"(root(p(a{href="/x%20y" title="T"}("l"),img{src="a%20b.png" alt="Alt"},a{href="#%C3%A9"})))"},
      {"references resolve to the first definition, wherever it stands",
       [](MdastBuilder& b) {
         // Both definitions stand after the paragraph that uses them, so they have to be collected
         // before it is converted. The one in the block quote comes first in document order and
         // wins over the later one at the top level, so nesting does not matter. The quote that
         // held it is left with a single separator.
         mdast::Node* ref = b.with_identifier(b.node(T::LinkReference, {b.text("r")}), "x");
         mdast::Node* image = b.with_identifier(b.node(T::ImageReference), "x");
         image->set_alt(b.copy("pic"));
         b.root({b.paragraph({ref, image}), b.node(T::Blockquote, {definition(b, "x", "/first", "One")}),
                 definition(b, "x", "/second", "Two")});
       },
       R"(root(p(a{href="/first" title="One"}("r"),img{src="/first" alt="pic" title="One"}),"\n",blockquote("\n")))"},
      {"definitions, raw html and frontmatter leave nothing",
       [](MdastBuilder& b) {
         // Nodes that give nothing must not leave a separator either: four of the root's five
         // children vanish, and the paragraph stands alone without a line feed beside it.
         b.root({b.literal(T::Yaml, "a: 1"), b.literal(T::Toml, "a = 1"), b.literal(T::Html, "<div>"),
                 definition(b, "x", "/", std::nullopt), b.paragraph({b.literal(T::Html, "<b>"), b.text("t")})});
       },
       R"(root(p("t")))"},
  });
}

// A paragraph loses its `p` only if it has at least one MDX node and all else in it is white
// space. The cases below break one condition at a time: a word, no MDX node, no child.
TEST(MdastUtilToHast, ParagraphsOfMdxNodes) {
  run_cases({
      {"a line of only JSX and white space is unwrapped",
       [](MdastBuilder& b) {
         // The three children move up into the root and count as blocks there, so they get two
         // separators between them. The white-space text itself is kept.
         b.root({b.paragraph({b.jsx("A", {}, false), b.text(" \t"), b.literal(T::MdxTextExpression, "x")})});
       },
       "root(<A>,\"\\n\",\" \t\",\"\\n\",{x})"},
      {"a word beside an expression keeps its p",
       [](MdastBuilder& b) { b.root({b.paragraph({b.text("a"), b.literal(T::MdxTextExpression, "x")})}); },
       R"(root(p("a",{x})))"},
      {"white space without MDX keeps its p", [](MdastBuilder& b) { b.root({b.paragraph({b.text(" ")})}); },
       R"(root(p(" ")))"},
      {"an empty paragraph is an empty p", [](MdastBuilder& b) { b.root({b.paragraph({})}); }, "root(p)"},
      {"JSX elements, fragments, expressions and ESM",
       [](MdastBuilder& b) {
         mdast::Node* element = b.jsx("Foo.Bar", {b.paragraph({b.text("in")})});
         // Each entry sets only the fields its kind needs: a name alone prints as `on`, a string
         // value as `a="1"`, and an expression attribute prints its value in braces and needs no
         // name.
         auto* attributes = b.doc.arena.make_array<mdast::JsxAttribute>(3);
         attributes[0].name = "on";
         attributes[1].name = "a";
         attributes[1].value_kind = mdast::JsxAttribute::ValueKind::String;
         attributes[1].value = "1";
         attributes[2].kind = mdast::JsxAttribute::Kind::ExpressionAttribute;
         attributes[2].value = "...p";
         element->set_attributes({attributes, 3});
         // Without a name the element is a fragment and dumps as `<>`.
         mdast::Node* fragment = b.node(T::MdxJsxFlowElement);
         b.root({b.literal(T::MdxjsEsm, "import a from 'a'"), element, fragment, b.literal(T::MdxFlowExpression, "1")});
       },
       R"(root(esm:"import a from 'a'","\n",<Foo.Bar on a="1" {...p}>(p("in")),"\n",<>,"\n",{1}))"},
  });
}

TEST(MdastUtilToHast, CopiesPositionsAndOffsetMaps) {
  MdastBuilder b;
  // The spans nest as in a real page: root 0 to 30, paragraph 0 to 4, its text 1 to 3, code block
  // 5 to 12. The expression gets an offset map but no span.
  mdast::Node* text = b.positioned(b.text("ab"), 1, 3);
  mdast::Node* code_block = b.positioned(code(b, "c", std::nullopt, std::nullopt), 5, 12);
  mdast::Node* expression = b.literal(T::MdxFlowExpression, "x");
  static const mdast::OffsetPair pairs[] = {{0, 14}, {1, 20}};
  expression->set_offset_map(pairs);
  b.positioned(b.root({b.positioned(b.paragraph({text}), 0, 4), code_block, expression}), 0, 30);

  const hast::Tree tree = mdast_util_to_hast(b.doc.root);
  const hast::Node& root = *tree.root;
  // A span tests true when it is present, even if it starts at offset 0 as this one does.
  ASSERT_TRUE(root.span);
  EXPECT_EQ(root.span.start, 0u);
  EXPECT_EQ(root.span.end, 30u);
  const hast::Node& p = *root.children[0];
  ASSERT_TRUE(p.span && p.children[0]->span);
  EXPECT_EQ(p.children[0]->span.start, 1u);
  EXPECT_EQ(p.children[0]->span.end, 3u);
  EXPECT_FALSE(root.children[1]->span) << "separators have no position";
  // Separators count as children, so the three blocks stand at 0, 2 and 4.
  const hast::Node& pre = *root.children[2];
  ASSERT_TRUE(pre.span && pre.children[0]->span);
  // The code block's span goes to both the `pre` and the `code` in it, but not to the text inside.
  EXPECT_EQ(pre.children[0]->span.end, 12u);
  EXPECT_FALSE(pre.children[0]->children[0]->span);
  const hast::OffsetMap map = root.children[4]->mdx->offset_map;
  EXPECT_EQ(std::vector<hast::OffsetPair>(map.begin(), map.end()), (std::vector<hast::OffsetPair>{{0, 14}, {1, 20}}));
  // Equal content at another address shows that the pairs were copied, so the tree does not depend
  // on the caller's array.
  EXPECT_NE(map.data(), pairs) << "the map is the tree's own";
}

// Texts of the page stay views of it; every other text is copied, so the
// tree outlives the mdast. A code block's value takes the page's line feed
// after it when there is one.
TEST(MdastUtilToHast, KeepsPageTextsAsViewsAndCopiesTheRest) {
  // `code` stands at offsets 8 to 11 and a line feed follows at 12, so its value can grow by one
  // byte in place. The page ends in `)` at offset 24, with nothing after it to grow into.
  const std::string page = "one\n```\ncode\n```\n[a](b c)";
  const std::string_view text(page);
  MdastBuilder b;
  mdast::Node* in_page = b.text("");
  // The builder's text is replaced by a view into the page; only the address tells the
  // conversion's two ways of keeping a text apart.
  in_page->value = text.substr(0, 3);
  mdast::Node* made = b.text("made");
  mdast::Node* code_block = b.literal(T::Code, "");
  code_block->value = text.substr(8, 4);
  mdast::Node* last_code = b.literal(T::Code, "");
  // This code block's value is the page's very last byte, so the line feed it needs can only come
  // from a copy.
  last_code->value = text.substr(page.size() - 1, 1);
  b.root({b.paragraph({in_page, made}), code_block, last_code});

  const hast::Tree tree = mdast_util_to_hast(b.doc.root, page);
  // Drops the mdast before the tree is read, so a text that was still a view of the builder's
  // memory would no longer be valid below.
  b.doc = mdast::Document{};
  const hast::Node& paragraph = *tree.root->children[0];
  EXPECT_EQ(paragraph.children[0]->value.data(), page.data());
  EXPECT_EQ(paragraph.children[1]->value, "made");
  const std::string_view code = tree.root->children[2]->children[0]->children[0]->value;
  EXPECT_EQ(code, "code\n");
  // The same start with one more byte: the view now covers offsets 8 to 12.
  EXPECT_EQ(code.data(), page.data() + 8);
  const std::string_view copied = tree.root->children[4]->children[0]->children[0]->value;
  EXPECT_EQ(copied, ")\n");
  EXPECT_NE(copied.data(), page.data() + page.size() - 1);
}

// The start number is set whether or not the list is ordered, so that a case can show that an
// unordered list ignores it.
mdast::Node* list(MdastBuilder& b, bool ordered, std::optional<std::uint32_t> start, bool spread,
                  std::initializer_list<mdast::Node*> items) {
  mdast::Node* n = b.node(T::List, items);
  n->ordered = ordered;
  n->set_start(start);
  n->spread = spread;
  return n;
}

// By default an item is tight and has no checkbox; `Absent` is not the same as an unchecked box,
// which is `False`.
mdast::Node* item(MdastBuilder& b, std::initializer_list<mdast::Node*> children, bool spread = false,
                  mdast::Checked checked = mdast::Checked::Absent) {
  mdast::Node* n = b.node(T::ListItem, children);
  n->spread = spread;
  n->checked = checked;
  return n;
}

TEST(MdastUtilToHast, Lists) {
  run_cases({
      {"tight list: paragraphs give way to their content",
       [](MdastBuilder& b) {
         // In a tight item the paragraph is replaced by its children. The list itself still has
         // separators around and between its items.
         b.root({list(b, false, std::nullopt, false,
                      {item(b, {b.paragraph({b.text("a")})}), item(b, {b.paragraph({b.text("b")})})})});
       },
       R"(root(ul("\n",li("a"),"\n",li("b"),"\n")))"},
      {"one spread item makes the whole list loose",
       [](MdastBuilder& b) {
         // Only the first item is spread, yet the second keeps its `p` and gets separators too:
         // looseness is settled once for the whole list.
         b.root({list(b, false, std::nullopt, false,
                      {item(b, {b.paragraph({b.text("a")})}, true), item(b, {b.paragraph({b.text("b")})})})});
       },
       R"(root(ul("\n",li("\n",p("a"),"\n"),"\n",li("\n",p("b"),"\n"),"\n")))"},
      {"tight item with a nested list",
       [](MdastBuilder& b) {
         // The paragraph that opens a tight item gets no line feed before it, while the nested
         // list after it gets one on each side.
         b.root({list(b, false, std::nullopt, false,
                      {item(b, {b.paragraph({b.text("a")}),
                                list(b, false, std::nullopt, false, {item(b, {b.paragraph({b.text("b")})})})})})});
       },
       R"(root(ul("\n",li("a","\n",ul("\n",li("b"),"\n"),"\n"),"\n")))"},
      {"ordered lists: start 1 is not written, start 3 is",
       [](MdastBuilder& b) {
         // 1 is where HTML starts an ordered list anyway, so only the 3 becomes an attribute. The
         // unordered list also carries a 3, which is ignored, and being empty it holds one
         // separator.
         b.root({list(b, true, 1, false, {item(b, {})}), list(b, true, 3, false, {item(b, {})}),
                 list(b, false, 3, false, {})});
       },
       R"(root(ol("\n",li,"\n"),"\n",ol{start="3"}("\n",li,"\n"),"\n",ul("\n")))"},
      {"task items: checkbox and space open the first paragraph",
       [](MdastBuilder& b) {
         // One task item is enough to mark its list with a class. `checked` is written as a
         // property in both states, so an open task has `checked=false` and not a missing
         // property.
         b.root({list(b, false, std::nullopt, false,
                      {item(b, {b.paragraph({b.text("done")})}, false, mdast::Checked::True),
                       item(b, {b.paragraph({b.text("todo")})}, false, mdast::Checked::False)})});
       },
       R"(root(ul{className=[contains-task-list]}("\n",li{className=[task-list-item]}(input{type="checkbox" checked=true disabled=true}," ","done"),"\n",li{className=[task-list-item]}(input{type="checkbox" checked=false disabled=true}," ","todo"),"\n")))"},
      {"empty task item gets a paragraph of its own; an empty p gets no space",
       [](MdastBuilder& b) {
         // Three items with no text to put the box in front of. With no child, or with an empty
         // paragraph, the box stands alone without the space. Before a code block it gets a
         // paragraph of its own, which the tight list unwraps again, so a separator follows it and
         // not a space.
         b.root({list(b, false, std::nullopt, false,
                      {item(b, {}, false, mdast::Checked::False),
                       item(b, {b.paragraph({})}, false, mdast::Checked::True),
                       item(b, {code(b, "c", std::nullopt, std::nullopt)}, false, mdast::Checked::True)})});
       },
       R"(root(ul{className=[contains-task-list]}("\n",li{className=[task-list-item]}(input{type="checkbox" checked=false disabled=true}),"\n",li{className=[task-list-item]}(input{type="checkbox" checked=true disabled=true}),"\n",li{className=[task-list-item]}(input{type="checkbox" checked=true disabled=true},"\n",pre(code("c\n")),"\n"),"\n")))"},
      {"an item outside a list follows its own spread",
       [](MdastBuilder& b) {
         // With no list around them to decide, the first item is loose and the second tight.
         b.root({item(b, {b.paragraph({b.text("a")})}, true), item(b, {b.paragraph({b.text("b")})}, false)});
       },
       R"(root(li("\n",p("a"),"\n"),"\n",li("b")))"},
  });
}

// The array is made in the document's arena because the node is handed a pointer and a length, and
// `align` itself does not outlive the call.
mdast::Node* table(MdastBuilder& b, std::initializer_list<mdast::Align> align,
                   std::initializer_list<mdast::Node*> rows) {
  mdast::Node* n = b.node(T::Table, rows);
  auto* columns = b.doc.arena.make_array<mdast::Align>(align.size());
  std::size_t i = 0;
  for (mdast::Align a : align) columns[i++] = a;
  n->set_align({columns, align.size()});
  return n;
}

// Makes one cell for each string, each holding a single text; a case makes a row of any length,
// also one that does not fit its table.
mdast::Node* row(MdastBuilder& b, std::initializer_list<const char*> cells) {
  mdast::Node* r = b.node(T::TableRow);
  for (const char* c : cells) mdast::append_child(r, b.node(T::TableCell, {b.text(c)}));
  return r;
}

// The first row becomes the `thead` with `th` cells and the others go into a `tbody`, which is
// left out when there are none.
TEST(MdastUtilToHast, Tables) {
  using A = mdast::Align;
  run_cases({
      {"head row only: no tbody",
       [](MdastBuilder& b) { b.root({table(b, {A::None}, {row(b, {"h"})})}); },
       R"(root(table("\n",thead("\n",tr("\n",th("h"),"\n"),"\n"),"\n")))"},
      {"padding, dropping and alignment",
       [](MdastBuilder& b) {
         // The alignment list sets the width, here three columns: the row with one cell is padded
         // with two empty ones, and the fourth cell of the last row is dropped. A column with
         // `None` gets no `align`, and padded cells take their column's alignment like the rest.
         b.root({table(b, {A::Left, A::Center, A::None},
                       {row(b, {"a", "b", "c"}), row(b, {"1"}), row(b, {"1", "2", "3", "4"})})});
       },
       R"(root(table("\n",thead("\n",tr("\n",th{align="left"}("a"),"\n",th{align="center"}("b"),"\n",th("c"),"\n"),"\n"),"\n",tbody("\n",tr("\n",td{align="left"}("1"),"\n",td{align="center"},"\n",td,"\n"),"\n",tr("\n",td{align="left"}("1"),"\n",td{align="center"}("2"),"\n",td("3"),"\n"),"\n"),"\n")))"},
      {"rows and cells outside a table",
       [](MdastBuilder& b) { b.root({row(b, {"x", "y"}), b.node(T::TableCell, {b.text("z")})}); },
       R"(root(tr("\n",td("x"),"\n",td("y"),"\n"),"\n",td("z")))"},
  });
}

// The mdast has no node for a table body, so its span is put together from the first and last body
// rows: 10 to 15 and 16 to 21 give 10 to 21.
TEST(MdastUtilToHast, TableBodySpansItsRows) {
  MdastBuilder b;
  mdast::Node* second = b.positioned(row(b, {"1"}), 10, 15);
  mdast::Node* third = b.positioned(row(b, {"2"}), 16, 21);
  b.root({table(b, {mdast::Align::None}, {b.positioned(row(b, {"h"}), 0, 5), second, third})});
  const hast::Tree tree = mdast_util_to_hast(b.doc.root);
  // The separators take the even places, so the `thead` is child 1 and the `tbody` child 3.
  const hast::Node& thead = *tree.root->children[0]->children[1];
  const hast::Node& tbody = *tree.root->children[0]->children[3];
  ASSERT_EQ(tbody.tag_name, "tbody");
  ASSERT_TRUE(thead.span && tbody.span);
  EXPECT_EQ(thead.span.end, 5u);
  EXPECT_EQ(tbody.span.start, 10u);
  EXPECT_EQ(tbody.span.end, 21u);
}

// A dropped cell is never converted: a footnote reference in it is not counted.
TEST(MdastUtilToHast, DroppedCellsAreNotConverted) {
  MdastBuilder b;
  mdast::Node* extra = row(b, {"1"});
  // The second cell is beyond the single column. Its reference has no definition, so converting it
  // would not just number a footnote but raise the internal error that is tested further down.
  mdast::append_child(extra, b.node(T::TableCell, {b.with_identifier(b.node(T::FootnoteReference), "n")}));
  b.root({table(b, {mdast::Align::None}, {row(b, {"h"}), extra})});
  EXPECT_EQ(dump(mdast_util_to_hast(b.doc.root)),
            R"(root(table("\n",thead("\n",tr("\n",th("h"),"\n"),"\n"),"\n",tbody("\n",tr("\n",td("1"),"\n"),"\n"),"\n")))");
}

mdast::Node* footnote_ref(MdastBuilder& b, const char* identifier) {
  return b.with_identifier(b.node(T::FootnoteReference), identifier);
}

mdast::Node* footnote_def(MdastBuilder& b, const char* identifier, std::initializer_list<mdast::Node*> children) {
  return b.with_identifier(b.node(T::FootnoteDefinition, children), identifier);
}

// The expected text of one reference. `id` is the reference's own, `href` names the footnote it
// points to and `n` is the number shown; they differ once a footnote is referenced again, as with
// `fnref-x-2`, `x` and `1`.
#define REF(id, href, n) "sup(a{href=\"#fn-" href "\" id=\"" id "\" dataFootnoteRef=true ariaDescribedBy=\"footnote-label\"}(\"" n "\"))"
// Leaves the parenthesis after the arrow open, so that a caller can add `,sup("2")` for a repeated
// reference. Each use has to close it.
#define BACK(href) "a{href=\"#fnref-" href "\" dataFootnoteBackref=true ariaLabel=\"Back to content\" className=[data-footnote-backref]}(\"\u21A9\""
// `items` has to bring its own separators between and after the list items; only the one before
// the first item is written here. The separator after the section belongs to the root, and the
// cases add it themselves.
#define SECTION(items) \
  "section{dataFootnotes=true className=[footnotes]}(h2{id=\"footnote-label\" className=[sr-only]}(\"Footnotes\"),\"\\n\",ol(\"\\n\"," items "),\"\\n\")"

// References are numbered as they are met, and the section at the end lists the footnotes by
// number. Each item links back to every place that refers to it.
TEST(MdastUtilToHast, Footnotes) {
  run_cases({
      {"definitions without references make no section",
       [](MdastBuilder& b) { b.root({footnote_def(b, "a", {b.paragraph({b.text("A")})})}); }, "root()"},
      {"numbered in order of first reference, items in that order",
       [](MdastBuilder& b) {
         // `b` is referenced first and gets number 1, although `a` is defined first. The space
         // before the arrow is joined to the paragraph's last text, which gives `"B "`.
         b.root({b.paragraph({footnote_ref(b, "b"), footnote_ref(b, "a")}),
                 footnote_def(b, "a", {b.paragraph({b.text("A")})}),
                 footnote_def(b, "b", {b.paragraph({b.text("B")})})});
       },
       "root(p(" REF("fnref-b", "b", "1") "," REF("fnref-a", "a", "2") "),\"\\n\"," SECTION(
           "li{id=\"fn-b\"}(\"\\n\",p(\"B \"," BACK("b") ")),\"\\n\"),\"\\n\",li{id=\"fn-a\"}(\"\\n\",p(\"A \"," BACK(
               "a") ")),\"\\n\"),\"\\n\"") ",\"\\n\")"},
      {"three references to one footnote",
       [](MdastBuilder& b) {
         // All three references show the number 1 but need ids of their own, so the second and
         // third get `-2` and `-3`. The back-links from the second on carry that count. The
         // paragraph ends in an `em`, so there is no text to join the space to and it stands
         // alone.
         b.root({b.paragraph({footnote_ref(b, "x"), footnote_ref(b, "x"), footnote_ref(b, "x")}),
                 footnote_def(b, "x", {b.paragraph({b.node(T::Emphasis, {b.text("X")})})})});
       },
       "root(p(" REF("fnref-x", "x", "1") "," REF("fnref-x-2", "x", "1") "," REF("fnref-x-3", "x", "1") "),\"\\n\"," SECTION(
           "li{id=\"fn-x\"}(\"\\n\",p(em(\"X\"),\" \"," BACK("x") "),\" \"," BACK("x-2") ",sup(\"2\")),\" \"," BACK(
               "x-3") ",sup(\"3\"))),\"\\n\"),\"\\n\"") ",\"\\n\")"},
      {"a definition ending in code gets the back-references after the pre; ids lower-cased and encoded",
       [](MdastBuilder& b) {
         // With no paragraph at the end, the back-link becomes a block of the item, set off by a
         // separator in place of the space. The identifier is lower-cased before it is encoded, so
         // `Ü` ends up as the bytes of `ü`.
         b.root({b.paragraph({footnote_ref(b, "Note Ü")}),
                 footnote_def(b, "Note Ü", {code(b, "c", std::nullopt, std::nullopt)})});
       },
       "root(p(" REF("fnref-note%20%C3%BC", "note%20%C3%BC", "1") "),\"\\n\"," SECTION(
           "li{id=\"fn-note%20%C3%BC\"}(\"\\n\",pre(code(\"c\\n\")),\"\\n\"," BACK("note%20%C3%BC") "),\"\\n\"),\"\\n\"") ",\"\\n\")"},
      {"a reference inside a definition is numbered where the definition stands",
       [](MdastBuilder& b) {
         // Definitions are converted where they stand, before the section is put together. The
         // reference to `b` inside the first one is met first and gets 1; the paragraph's
         // reference to `a` gets 2.
         b.root({footnote_def(b, "a", {b.paragraph({b.text("A"), footnote_ref(b, "b")})}),
                 b.paragraph({footnote_ref(b, "a")}), footnote_def(b, "b", {b.paragraph({b.text("B")})})});
       },
       "root(p(" REF("fnref-a", "a", "2") "),\"\\n\"," SECTION(
           "li{id=\"fn-b\"}(\"\\n\",p(\"B \"," BACK("b") ")),\"\\n\"),\"\\n\",li{id=\"fn-a\"}(\"\\n\",p(\"A\"," REF(
               "fnref-b", "b", "1") ",\" \"," BACK("a") ")),\"\\n\"),\"\\n\"") ",\"\\n\")"},
      // The separators of a tree are one node: the space goes into a text of
      // its own, and every other separator stays a bare line feed.
      {"a definition whose paragraph ends in a line break's separator",
       [](MdastBuilder& b) {
         // The paragraph's last text is the separator after the `br`. Here it reads `"\n "`, while
         // the separators around the items must still read `"\n"`.
         b.root({b.paragraph({footnote_ref(b, "a")}),
                 footnote_def(b, "a", {b.paragraph({b.text("A"), b.node(T::Break)})})});
       },
       "root(p(" REF("fnref-a", "a", "1") "),\"\\n\"," SECTION(
           "li{id=\"fn-a\"}(\"\\n\",p(\"A\",br,\"\\n \"," BACK("a") ")),\"\\n\"),\"\\n\"") ",\"\\n\")"},
  });
}

// These trees are wrong input to the conversion, which answers with an `InternalError` instead of
// a partial tree. The messages are compared whole, so new wording in the converter has to be
// copied here letter for letter.
TEST(MdastUtilToHast, BrokenInvariantsAreInternalErrors) {
  struct ErrorCase {
    const char* name;
    std::function<void(MdastBuilder&)> build;
    const char* message;
  };
  const std::vector<ErrorCase> cases = {
      {"link reference without definition",
       [](MdastBuilder& b) { b.root({b.paragraph({b.with_identifier(b.node(T::LinkReference), "x")})}); },
       "expected reference to have a corresponding definition"},
      {"image reference without definition",
       [](MdastBuilder& b) { b.root({b.paragraph({b.with_identifier(b.node(T::ImageReference), "x")})}); },
       "expected reference to have a corresponding definition"},
      {"table child that is not a row",
       [](MdastBuilder& b) { b.root({table(b, {mdast::Align::None}, {row(b, {"h"}), b.paragraph({})})}); },
       "internal error: entered unreachable code: expected table row as child of table"},
      {"row child that is not a cell",
       [](MdastBuilder& b) {
         // The row is built by hand because `row` only makes cells.
         b.root({table(b, {mdast::Align::None}, {b.node(T::TableRow, {b.paragraph({b.text("x")})})})});
       },
       "internal error: entered unreachable code: expected tale cell in table row"},
      {"footnote reference without definition", [](MdastBuilder& b) { b.root({b.paragraph({footnote_ref(b, "x")})}); },
       "expected footnote reference to have a corresponding definition"},
  };
  for (const ErrorCase& c : cases) {
    MdastBuilder b;
    c.build(b);
    try {
      mdast_util_to_hast(b.doc.root);
      // Reached only if the conversion returned; an exception of another type is not caught here
      // and fails the test by itself.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const InternalError& error) {
      EXPECT_STREQ(error.what(), c.message) << c.name;
    }
  }
}

// Without a row there is nothing to make the head from. Only the type of the error is checked, not
// its text.
TEST(MdastUtilToHast, EmptyTableIsAnInternalError) {
  MdastBuilder b;
  b.root({table(b, {}, {})});
  EXPECT_THROW(mdast_util_to_hast(b.doc.root), InternalError);
}

// A percent sign is kept when two letters or digits follow, whether or not they are hexadecimal:
// `%zz` stays, while `%2` and `%-1` have their sign turned into `%25`. Encoded text therefore
// passes through unchanged a second time. Bytes beyond ASCII are encoded one by one.
TEST(SanitizeUrl, EncodesAllButUrlSafeCharacters) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"a b", "a%20b"},
      {"%20", "%20"},
      {"%zz", "%zz"},
      {"%", "%25"},
      {"50%", "50%25"},
      {"%2", "%252"},
      {"%-1", "%25-1"},
      {"\xC3\xA9", "%C3%A9"},
      {"", ""},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"!#$&'()*+,-./:;=?@_~AZaz09", "!#$&'()*+,-./:;=?@_~AZaz09"},
      {"\"<>[\\]^`{|}", "%22%3C%3E%5B%5C%5D%5E%60%7B%7C%7D"},
      {"\t\x7F", "%09%7F"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_url(in), out) << in;
}

// A link's URL is encoded as sanitize_url encodes it, and one that reads
// the same encoded stays the page's own text. URLs are judged sixteen bytes
// at a time: every byte value at every place of URLs around those sizes,
// and escapes ("%41") and near-escapes ("%4", "%") anywhere.
TEST(MdastUtilToHast, LinksKeepOrEncodeTheirUrlWhereverAByteStands) {
  // The assertions that stop do so only for this lambda, so one failing URL does not keep the
  // others from being tried.
  auto check = [](const std::string& url) {
    const std::string page = url + "\n";
    MdastBuilder b;
    mdast::Node* a = b.node(T::Link, {});
    // The URL has to be a view into the page, and the line feed gives it a byte after its end that
    // does not belong to it.
    a->set_url(std::string_view(page).substr(0, url.size()));
    b.root({b.paragraph({a})});
    const hast::Tree tree = mdast_util_to_hast(b.doc.root, page);
    const hast::PropertyValue* href = tree.root->children[0]->children[0]->property("href");
    ASSERT_NE(href, nullptr);
    const std::string encoded = sanitize_url(url);
    ASSERT_EQ(href->string, encoded) << url;
    // An empty URL has no bytes to view, so the address of its result says nothing.
    if (!url.empty()) {
      // Checks both directions at once: a URL that encoding leaves alone must stay a view, and one
      // that it changes must not.
      EXPECT_EQ(href->string.data() == page.data(), encoded == url) << url;
    }
  };
  // The sizes lie just below, at and just above 8, 16 and 32, so the odd byte falls in full blocks
  // as well as in the rest after them. That makes 202 places with 255 byte values each, 51,510
  // URLs.
  for (std::size_t size : {1, 2, 7, 8, 15, 16, 17, 31, 32, 33, 40}) {
    for (std::size_t at = 0; at < size; ++at) {
      for (int byte = 1; byte < 256; ++byte) {
        std::string url(size, 'a');
        url[at] = static_cast<char>(byte);
        check(url);
      }
    }
  }
  for (std::size_t size = 0; size <= 40; ++size) {
    for (std::size_t at = 0; at <= size; ++at) {
      // What surrounds a piece decides its fate: `%4` is encoded at the end of the URL, but before
      // a `b` it reads `%4b` and stays. Of `%%41` only the first sign is encoded. Going over every
      // place also splits escapes across a block border, as with `%41` at offset 15, whose digits
      // fall into the next sixteen bytes.
      for (const char* piece : {"%41", "%4", "%", "%4 ", "%%41"}) {
        std::string url(size, 'b');
        url.insert(at, piece);
        check(url);
        // and an unsafe byte after it
        check(url + std::string(size, 'c') + "^");
      }
    }
  }
}

// For n nodes there are n - 1 separators when tight and n + 1 when loose. With none, that is an
// empty list when tight and a single separator, not two, when loose.
TEST(WrapChildren, SeparatorsBetweenAndAroundWhenLoose) {
  memory::Arena arena;
  auto wrapped = [&](std::initializer_list<const char*> values, bool loose) {
    std::vector<hast::Node*> nodes;
    for (const char* v : values) nodes.push_back(hast::make_text(arena, v));
    hast::Node* root = hast::make_root(arena);
    // One separator node is handed in and used at every place, so it must not be changed through
    // any one of them.
    root->children = wrap_children(arena, nodes, loose, hast::make_separator(arena));
    return dump(*root);
  };
  EXPECT_EQ(wrapped({}, false), "root()");
  EXPECT_EQ(wrapped({}, true), R"(root("\n"))");
  EXPECT_EQ(wrapped({"a", "b"}, false), R"(root("a","\n","b"))");
  EXPECT_EQ(wrapped({"a"}, true), R"(root("\n","a","\n"))");
  EXPECT_EQ(wrapped({"a", "b", "c"}, true), R"(root("\n","a","\n","b","\n","c","\n"))");
}

// 100,000 nested block quotes convert, are walked and freed on a 256 KiB stack.
TEST(MdastUtilToHast, DeepTreesNeedNoDeepStack) {
  testing::run_on_small_stack([] {
    MdastBuilder b;
    mdast::Node* inner = b.paragraph({b.text("deep")});
    // Each turn wraps what is there so far, so the paragraph ends up innermost and the tree is
    // built without recursion.
    for (int i = 0; i < 100000; ++i) inner = b.node(T::Blockquote, {inner});
    b.root({inner});
    // The tree is a local of the lambda, so freeing it also happens on the small stack.
    hast::Tree tree = mdast_util_to_hast(b.doc.root);
    const hast::Node* node = tree.root;
    std::size_t depth = 0;
    while (!node->children.empty()) {
      // A block quote has a separator on each side of its child, so the way down is the middle one
      // of three; the root and the paragraph have a single child.
      node = node->children.size() == 3 ? node->children[1] : node->children[0];
      ++depth;
    }
    // The steps down are 100,000 into block quotes, one into the paragraph and one into its text.
    EXPECT_EQ(depth, 100002u);
    EXPECT_EQ(node->value, "deep");
  });
}

}  // namespace
}  // namespace tavelle
