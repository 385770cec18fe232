/*
 * Checks the html text written for hast trees. Two table tests start from mdast pages, one
 * serializing right after conversion and one after the tree passes have changed the tree; the
 * others build hast by hand, for nodes, bytes and name lengths that pages would not cover. Whole
 * strings are compared, so separators and attribute order count too. For escaping, the expected
 * text comes from a plain byte-by-byte version inside the test.
 */
#include "hast_to_html/hast_to_html.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/mdast_util_to_hast.h"
#include "external_links/external_links.h"
#include "plugin_container/plugin_container.h"
#include "plugin_header_anchor/plugin_header_anchor.h"
#include "plugin_normalize_link/plugin_normalize_link.h"
#include "support/hast_build.h"
#include "support/mdast_builder.h"
#include "support/small_stack.h"

namespace tavelle {
namespace {

using hast::PropertyValue;
using testing::MdastBuilder;
using T = mdast::NodeType;
using testing::el;
using testing::t;
using testing::with;

// Pages given as mdast, converted and serialized.
TEST(ToHtml, ConvertedPages) {
  // `build` fills the builder's document, `html` is the complete output, and `name` only labels a
  // failure.
  struct Case {
    const char* name;
    std::function<void(MdastBuilder&)> build;
    const char* html;
  };
  const std::vector<Case> cases = {
      {"empty root", [](MdastBuilder& b) { b.root(); }, ""},
      {"one paragraph", [](MdastBuilder& b) { b.root({b.paragraph({b.text("a")})}); }, "<p>a</p>"},
      {"two paragraphs keep their separator",
       [](MdastBuilder& b) { b.root({b.paragraph({b.text("a")}), b.paragraph({b.text("b")})}); },
       "<p>a</p>\n<p>b</p>"},
      {"code block: no class, meta with an empty value",
       [](MdastBuilder& b) {
         mdast::Node* code = b.literal(T::Code, "let x");
         code->set_lang("js");
         // The meta text itself does not reach the html: the attribute is written with an empty
         // value.
         code->set_meta("title=x");
         b.root({code});
       },
       "<pre><code meta=\"\">let x\n</code></pre>"},
      {"task list checkbox and a void element with its end tag",
       [](MdastBuilder& b) {
         // The item's only paragraph gets no `p` element; its contents follow the checkbox and a
         // space directly. The break writes its element and then a newline.
         mdast::Node* item = b.node(T::ListItem, {b.paragraph({b.text("a"), b.node(T::Break), b.text("b")})});
         item->checked = mdast::Checked::False;
         b.root({b.node(T::List, {item})});
       },
       "<ul>\n<li><input type=\"checkbox\" checked=\"false\" disabled=\"true\"></input> a<br></br>\nb</li>\n</ul>"},
      {"JSX, expressions and ESM write nothing, nor anything inside JSX",
       [](MdastBuilder& b) {
         // Three root children have two separators between them. These are still written when the
         // nodes around them give nothing, so the output opens with two newlines.
         b.root({b.literal(T::MdxjsEsm, "export const a = 1"), b.jsx("Note", {b.paragraph({b.text("hidden")})}),
                 b.paragraph({b.text("x"), b.literal(T::MdxTextExpression, "a")})});
       },
       "\n\n<p>x</p>"},
      {"footnote markup keeps camelCase attribute names",
       [](MdastBuilder& b) {
         // The shared identifier `n` ties both ends together: the reference has id `fnref-n` and
         // points to `#fn-n`, while the list item has id `fn-n` and its back link points to
         // `#fnref-n`.
         b.root({b.paragraph({b.with_identifier(b.node(T::FootnoteReference), "n")}),
                 b.with_identifier(b.node(T::FootnoteDefinition, {b.paragraph({b.text("N")})}), "n")});
       },
       "<p><sup><a href=\"#fn-n\" id=\"fnref-n\" dataFootnoteRef=\"true\" ariaDescribedBy=\"footnote-label\">1</a>"
       "</sup></p>\n<section dataFootnotes=\"true\"><h2 id=\"footnote-label\">Footnotes</h2>\n<ol>\n<li "
       "id=\"fn-n\">\n<p>N <a href=\"#fnref-n\" dataFootnoteBackref=\"true\" ariaLabel=\"Back to "
       "content\">\u21A9</a></p>\n</li>\n</ol>\n</section>\n"},
  };
  for (const Case& c : cases) {
    // A new builder for each case, so no nodes carry over from the one before.
    MdastBuilder b;
    c.build(b);
    EXPECT_EQ(to_html(*mdast_util_to_hast(b.doc.root).root), c.html) << c.name;
  }
}

mdast::Node* link(MdastBuilder& b, const char* url, std::initializer_list<mdast::Node*> children) {
  mdast::Node* n = b.node(T::Link, children);
  n->set_url(b.copy(url));
  return n;
}

// The html of a page after all tree passes, in the driver's order.
TEST(ToHtml, PagesAfterThePasses) {
  struct Case {
    const char* name;
    std::function<void(MdastBuilder&)> build;
    const char* html;
  };
  const std::vector<Case> cases = {
      {"heading anchor: id and aria-hidden, no class",
       [](MdastBuilder& b) { b.root({b.heading(2, {b.text("Get started")})}); },
       "<h2 id=\"get-started\">Get started<a aria-hidden=\"true\" href=\"#get-started\">#</a></h2>"},
      {"external link after a local one",
       [](MdastBuilder& b) {
         // The page is docs/guide/start.md and the root is docs, so `./setup.md` resolves to
         // docs/guide/setup.md and is written as `/guide/setup`, without root and extension.
         b.root({b.paragraph({link(b, "./setup.md", {b.text("setup")}), b.text(" "),
                              link(b, "https://example.com", {b.text("site")})})});
       },
       "<p><a href=\"/guide/setup\">setup</a> <a href=\"https://example.com\" target=\"_blank\" "
       "rel=\"noopener noreferrer\">site</a></p>"},
      {"a relative image leaves the html; an absolute one stays",
       [](MdastBuilder& b) {
         // Nothing of the relative image is written, not even its alt text. The other image has no
         // alt set and gets an empty one.
         mdast::Node* local = b.node(T::Image);
         local->set_url(b.copy("./shot.png"));
         local->set_alt(b.copy("shot"));
         mdast::Node* remote = b.node(T::Image);
         remote->set_url(b.copy("/logo.svg"));
         b.root({b.paragraph({local, remote})});
       },
       "<p><img src=\"/logo.svg\" alt=\"\"></img></p>"},
      {"a container box writes its divs without classes",
       [](MdastBuilder& b) { b.root({b.paragraph({b.text(":::tip Note\nRead me\n:::")})}); },
       "<div><div>Note</div><div><p>Read me</p></div></div>"},
  };
  for (const Case& c : cases) {
    MdastBuilder b;
    c.build(b);
    hast::Tree tree = mdast_util_to_hast(b.doc.root);
    plugin_header_anchor(tree);
    plugin_container(tree);
    // Runs before the links are normalized and so sees each href as the page wrote it:
    // `./setup.md` lacks an http prefix and gets no target.
    external_links(tree);
    normalizeLinks(tree, "docs", "docs/guide/start.md");
    EXPECT_EQ(to_html(*tree.root), c.html) << c.name;
  }
}

TEST(ToHtml, NodesThatConversionNeverMakes) {
  memory::Arena& arena = testing::test_arena();
  // The innermost `with` is applied first, so the properties stand in the order aria-hidden,
  // dataList, className, hidden.
  hast::Node* div = with(with(with(with(el("div"), "aria-hidden", PropertyValue::of_string("true")), "dataList",
                                   testing::comma_separated({"a", "b"})),
                              "className", testing::space_separated({"x"})),
                         "hidden", PropertyValue::of_boolean(true));
  hast::Node* root = testing::root(hast::make_doctype(arena), hast::make_comment(arena, "c"),
                                   el("script", t("alert(1)")), el("style", t("p{}")), div);
  // The doctype, the comment, the script and the style leave no trace, contents included. Of the
  // properties, className is dropped, the list value of dataList comes out empty, and the boolean
  // is written as a word.
  EXPECT_EQ(to_html(*root), "<div aria-hidden=\"true\" dataList=\"\" hidden=\"true\"></div>");
  // A lone text is accepted as the starting node; no root is needed.
  EXPECT_EQ(to_html(*t("t")), "t");
}

// Text and attribute values are escaped, so a page cannot inject markup.
TEST(ToHtml, EscapesTextAndAttributeValues) {
  // The two places escape different bytes: quotes stay as they are in text, angle brackets stay in
  // attribute values, and `&` is replaced in both.
  hast::Node* a = with(with(el("a", t("<b>x & y</b> \"q\"")), "href", PropertyValue::of_string("/a?b=1&c=2")),
                       "title", PropertyValue::of_string("say \"hi\" <now>"));
  EXPECT_EQ(to_html(*a),
            "<a href=\"/a?b=1&amp;c=2\" title=\"say &quot;hi&quot; <now>\">&lt;b&gt;x &amp; y&lt;/b&gt; \"q\"</a>");
}

// Texts are copied while they are scanned, in blocks and words: every
// escaped byte at every place of texts short and long, with a second one
// before it anywhere, comes out as escaping byte by byte gives.
TEST(ToHtml, EscapesEveryByteWhereverItStands) {
  // The reference for the loops below, simple enough to check by eye. `attribute` chooses between
  // the two sets of escaped bytes.
  auto escaped = [](std::string_view text, bool attribute) {
    std::string out;
    for (char c : text) {
      if (c == '&') out += "&amp;";
      else if (c == '<' && !attribute) out += "&lt;";
      else if (c == '>' && !attribute) out += "&gt;";
      else if (c == '"' && attribute) out += "&quot;";
      else out += c;
    }
    return out;
  };
  for (std::size_t size = 0; size <= 48; ++size) {
    for (char special : std::string_view("&<>\"")) {
      // -1: none; otherwise the place of the first and of the second byte.
      for (int first = -1; first < static_cast<int>(size); ++first) {
        // The casts to int matter: compared with an unsigned size, -1 would turn into the largest
        // value and the loops would not run. Size 0 thus still gets one round, with both places at
        // -1 and an empty text. When `first` is -1, `second` also starts there, which gives the
        // text with no escaped byte and then those with only an `&`.
        for (int second = first; second < static_cast<int>(size); ++second) {
          std::string text;
          for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('a' + i % 26);
          if (first >= 0) text[static_cast<std::size_t>(first)] = special;
          if (second >= 0) text[static_cast<std::size_t>(second)] = '&';
          // The same bytes go in as text and as attribute value, so one node tests both kinds of
          // escaping.
          const hast::Node* node = with(el("b", t(text)), "title", PropertyValue::of_string(testing::kept(text)));
          // Stops at the first mismatch, since one mistake could otherwise fail thousands of
          // combinations.
          ASSERT_EQ(to_html(*node), "<b title=\"" + escaped(text, true) + "\">" + escaped(text, false) + "</b>")
              << "size " << size << " '" << special << "' at " << first << " and '&' at " << second;
        }
      }
    }
  }
  // Every byte grows to four here, across two neighbouring texts: 80 bytes of input become 320
  // between the tags.
  const std::string all(40, '<');
  EXPECT_EQ(to_html(*el("b", t(all), t(all))), "<b>" + escaped(all + all, false) + "</b>");
}

// Tag and attribute names are copied in word moves by their length: every
// length from one byte to past two words.
TEST(ToHtml, NamesOfEveryLength) {
  for (std::size_t size = 1; size <= 20; ++size) {
    std::string name;
    // At most 20 letters, `a` to `t`, so the name stays within the alphabet without wrapping.
    for (std::size_t i = 0; i < size; ++i) name += static_cast<char>('a' + i);
    const hast::Node* node = with(el(testing::kept(name)), testing::kept(name), PropertyValue::of_string("v"));
    EXPECT_EQ(to_html(*node), "<" + name + " " + name + "=\"v\"></" + name + ">") << size;
  }
}

TEST(ToHtml, DeepTreesNeedNoDeepStack) {
  testing::run_on_small_stack([] {
    hast::Node* tree = t("x");
    for (int i = 0; i < 100000; ++i) tree = el("b", tree);
    const std::string html = to_html(*tree);
    // Each level adds 7 bytes, 3 for `<b>` and 4 for `</b>`, and the text adds one.
    EXPECT_EQ(html.size(), 100000u * 7 + 1);
    EXPECT_EQ(html.substr(0, 6), "<b><b>");
    // All the opening tags come first, 3 bytes each, so the text stands at index 300000 with the
    // first end tag right behind it.
    EXPECT_EQ(html.find("x</b>"), 100000u * 3);
  });
}

}  // namespace
}  // namespace tavelle
