// The smallest pages on which the parser once disagreed with the reference
// trees of the random fixture pages, each with the tree the reference gives
// (in both modes where the construct exists in both). The tree is written as
// an outline: `type@start-end`, then the fields that matter in brackets,
// then the children in parentheses.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "compiler/compile.h"
#include "markdown/parser.h"

namespace {

using tavelle::mdast::Node;
using tavelle::mdast::NodeType;

void outline(const Node* node, std::string& out) {
  auto quoted = [&](char open, std::string_view text, char close) {
    out.push_back(open);
    out.append(text);
    out.push_back(close);
  };
  out += tavelle::mdast::type_name(node->type);
  if (node->span) {
    out.push_back('@');
    out.append(std::to_string(node->span.start));
    out.push_back('-');
    out.append(std::to_string(node->span.end));
  }
  switch (node->type) {
    case NodeType::Text:
    case NodeType::InlineCode:
    case NodeType::Code:
    case NodeType::Html:
    case NodeType::Yaml: quoted('"', node->value, '"'); break;
    case NodeType::Link: quoted('[', node->url(), ']'); break;
    case NodeType::Image: quoted('[', node->alt(), ']'); break;
    case NodeType::MdxjsEsm:
    case NodeType::MdxFlowExpression:
    case NodeType::MdxTextExpression: quoted('{', node->value, '}'); break;
    case NodeType::Definition:
    case NodeType::FootnoteDefinition: quoted('[', node->label(), ']'); break;
    case NodeType::List:
    case NodeType::ListItem:
      if (node->spread) out += "[spread]";
      if (node->checked != tavelle::mdast::Checked::Absent) out += node->checked == tavelle::mdast::Checked::True ? "[x]" : "[ ]";
      break;
    case NodeType::Table: quoted('[', std::to_string(node->align().size()) + " columns", ']'); break;
    default: break;
  }
  if (node->has_children()) {
    out += "(";
    for (const Node* child = node->first_child; child != nullptr; child = child->next) {
      if (child != node->first_child) out += " ";
      outline(child, out);
    }
    out += ")";
  }
}

std::string parse_outline(std::string_view source, bool mdx) {
  auto result = tavelle::markdown::parse(source, tavelle::parse_options(mdx));
  auto* document = std::get_if<tavelle::mdast::Document>(&result);
  if (document == nullptr) return "rejected: " + std::get<tavelle::markdown::ParseError>(result).message;
  std::string out;
  outline(document->root, out);
  return out;
}

struct Case {
  std::string_view source;
  const char* tree;
  bool md_only;  // the construct does not exist in MDX (indented code, HTML)
};

TEST(MinimalCases, TreesAsTheReferenceGivesThem) {
  using namespace std::string_view_literals;
  const Case cases[] = {
      // a task item's paragraph starts at the check; one space after it goes
      {"* [x] _a_", "root@0-9(list@0-9(listItem@0-9[x](paragraph@2-9(emphasis@6-9(text@7-8\"a\")))))", false},
      {"- [x]  a", "root@0-8(list@0-8(listItem@0-8[x](paragraph@6-8(text@6-8\" a\"))))", false},
      // an unclosed fence takes the final line ending in a list item, not in a block quote
      {"- ~~~\n", "root@0-6(list@0-6(listItem@0-6(code@2-6\"\")))", false},
      {"> ~~~\n", "root@0-6(blockquote@0-5(code@2-5\"\"))", false},
      // (an empty last line gives it its line ending but not its prefix)
      {"> ~~~\n>", "root@0-7(blockquote@0-7(code@2-6\"\"))", false},
      // a tab partly used by `>`: the code and the HTML start after it
      {">\t\ta", "root@0-4(blockquote@0-4(code@2-4\"  a\"))", true},
      {">\t<a>", "root@0-5(blockquote@0-5(html@2-5\"  <a>\"))", true},
      // `*` and `_` touching: a neighbouring run is plain punctuation
      {"*_*a", "root@0-4(paragraph@0-4(text@0-4\"*_*a\"))", false},
      {"\"*_a_*a", "root@0-7(paragraph@0-7(text@0-2\"\"*\" emphasis@2-5(text@3-4\"a\") text@5-7\"*a\"))", false},
      // an empty quote that a blank line of its parent ends takes that line
      {">>\n>", "root@0-4(blockquote@0-4(blockquote@1-4))", false},
      // (not once it has had a blank line of its own)
      {"> >\n> >  \n>\nb", "root@0-13(blockquote@0-11(blockquote@2-9) paragraph@12-13(text@12-13\"b\"))", false},
      // after a new list marker, indented code may start
      {"a\n+     a", "root@0-9(paragraph@0-1(text@0-1\"a\") list@2-9(listItem@2-9(code@4-9\"a\")))", true},
      // an item that began blank ends at the next blank line
      {"-\n  \n  a", "root@0-8(list@0-1(listItem@0-1) paragraph@7-8(text@7-8\"a\"))", false},
      // NUL reads as U+FFFD
      {"\t\0"sv, "root@0-2(code@0-2\"\xEF\xBF\xBD\")", true},
      {"---\n\0: 1\n---\n"sv, "root@0-13(yaml@0-12\"\xEF\xBF\xBD: 1\")", false},
      {"[a](b\0)"sv, "root@0-7(paragraph@0-7(link@0-7[b\xEF\xBF\xBD](text@1-2\"a\")))", false},
      // code spans and raw HTML over lines keep the continuation indentation
      {"``\n ``", "root@0-6(paragraph@0-6(inlineCode@0-6\"\n \"))", false},
      {"<a\n    >", "root@0-8(paragraph@0-8(html@0-8\"<a\n >\"))", true},
      // (counted from where the container prefix ends, inside a tab here)
      {">+   <b\n>    \t  c>", "root@0-18(blockquote@0-18(list@1-18(listItem@1-18(paragraph@5-18(html@5-18\"<b\n c>\")))))", true},
      // (a code span's padding is judged with that indentation)
      {"`` a \n  ``", "root@0-10(paragraph@0-10(inlineCode@0-10\"a \n \"))", false},
      // (the unused columns of a tab partly taken by `>` as spaces)
      {">\t``a\n>\t``", "root@0-10(blockquote@0-10(paragraph@2-10(inlineCode@2-10\"a\n  \")))", false},
      // a tag line that would continue a list item's paragraph lazily stays in the item
      {"- a\n</B>\n", "root@0-9(list@0-8(listItem@0-8(paragraph@2-3(text@2-3\"a\") html@4-8\"</B>\")))", true},
      // the meta of a fence keeps the white space that ends its line
      {"``` js x  \n```", "root@0-14(code@0-14\"\")", false},
      // a line ending that a construct read past before failing ends its text
      // (or break) after the next line's container prefix (after all of a
      // tab that the prefix took part of)
      {"- `a\n  *b*", "root@0-10(list@0-10(listItem@0-10(paragraph@2-10(text@2-7\"`a\n\" emphasis@7-10(text@8-9\"b\")))))", false},
      {"> [a](\n> *b*", "root@0-12(blockquote@0-12(paragraph@2-12(text@2-9\"[a](\n\" emphasis@9-12(text@10-11\"b\"))))", false},
      {"- `a\\\n  b", "root@0-9(list@0-9(listItem@0-9(paragraph@2-9(text@2-4\"`a\" break@4-8 text@8-9\"b\"))))", false},
      {"> `a  \n>\tb", "root@0-10(blockquote@0-10(paragraph@2-10(text@2-4\"`a\" break@4-9 text@9-10\"b\")))", false},
      {"- <a\n  b=\n  *c*", "root@0-15(list@0-15(listItem@0-15(paragraph@2-15(text@2-12\"<a\nb=\n\" emphasis@12-15(text@13-14\"c\")))))", true},
      // a list or item is spread when a blank line lies between two of its
      // children or after its last one within it (here, in a block quote,
      // the list holds the blank lines before the line that ends it)
      {"> - a\n>\n> b", "root@0-11(blockquote@0-11(list@2-7(listItem@2-5(paragraph@4-5(text@4-5\"a\"))) paragraph@10-11(text@10-11\"b\")))", false},
      {"> - a\n>\n>\n> b", "root@0-13(blockquote@0-13(list@2-9[spread](listItem@2-5(paragraph@4-5(text@4-5\"a\"))) paragraph@12-13(text@12-13\"b\")))", false},
      // `![^a]` starts an image unless `a` is a footnote
      {"![^a](b)", "root@0-8(paragraph@0-8(image@0-8[^a]))", false},
      // a footnote definition's indentation after an item's content hides
      // the line ending before it: the item ends with its list, or after the
      // next item's marker
      {"[^x]: > - a\n    >\n    > b", "root@0-25(footnoteDefinition@0-25[x](blockquote@6-25(list@8-17(listItem@8-17(paragraph@10-11(text@10-11\"a\"))) paragraph@24-25(text@24-25\"b\"))))", false},
      {"[^x]: > - a\n    > - b", "root@0-21(footnoteDefinition@0-21[x](blockquote@6-21(list@8-21(listItem@8-20(paragraph@10-11(text@10-11\"a\")) listItem@18-21(paragraph@20-21(text@20-21\"b\"))))))", false},
      // (not when the line that ends the list ends the definition too)
      {"> [^x]: * a\n> * b", "root@0-17(blockquote@0-17(footnoteDefinition@2-14[x](list@8-14(listItem@8-11(paragraph@10-11(text@10-11\"a\")))) list@14-17(listItem@14-17(paragraph@16-17(text@16-17\"b\")))))", false},
      // a footnote definition right inside another goes on with the outer
      // one's indentation alone
      {"[^a]: [^b]:\n    c", "root@0-17(footnoteDefinition@0-17[a](footnoteDefinition@6-17[b](paragraph@16-17(text@16-17\"c\"))))", false},
      // a footnote definition whose label ends its line spreads the item
      // around it
      {"- [^a]:\n      b", "root@0-15(list@0-15(listItem@0-15[spread](footnoteDefinition@2-15[a](paragraph@14-15(text@14-15\"b\")))))", false},
      // an item kept open to its list's end by a footnote definition's
      // indentation holds the blank line before it: the item is spread, not
      // the list
      {"[^x]: + 1.\n\n      * a", "root@0-21(footnoteDefinition@0-21[x](list@6-21(listItem@6-21(list@8-18(listItem@8-18[spread]) list@18-21(listItem@18-21(paragraph@20-21(text@20-21\"a\")))))))", false},
      // (so is an empty item that the blank line ended, up to the next
      // item's marker)
      {"[^x]: -\n\n    - a", "root@0-16(footnoteDefinition@0-16[x](list@6-16(listItem@6-15[spread] listItem@13-16(paragraph@15-16(text@15-16\"a\")))))", false},
      // blocks that a new container ends: inside a block quote they end
      // where the line's prefix ends; after a fence that takes the line
      // ending, there too, and so do the quote and item around the fence
      {"> - * a\n>   - b", "root@0-15(blockquote@0-15(list@2-15(listItem@2-15(list@4-12(listItem@4-7(paragraph@6-7(text@6-7\"a\"))) list@12-15(listItem@12-15(paragraph@14-15(text@14-15\"b\")))))))", false},
      // (an item of a list right inside a footnote definition whose content
      // a blank line follows ends at its content; its list holds the blank)
      {"> [^a]: * b\n>\n> * c", "root@0-19(blockquote@0-19(footnoteDefinition@2-16[a](list@8-16[spread](listItem@8-11(paragraph@10-11(text@10-11\"b\")))) list@16-19(listItem@16-19(paragraph@18-19(text@18-19\"c\")))))", false},
      {"+ - > ~~~\n  > b", "root@0-15(list@0-15(listItem@0-15(list@2-12(listItem@2-12(blockquote@4-12(code@6-10\"\"))) blockquote@12-15(paragraph@14-15(text@14-15\"b\")))))", false},
      {"- 1) ```\n  - b", "root@0-14(list@0-14(listItem@0-14(list@2-11(listItem@2-11(code@5-9\"\")) list@11-14(listItem@11-14(paragraph@13-14(text@13-14\"b\"))))))", false},
      {"- [^a]: ~~~\n- b", "root@0-15(list@0-15(listItem@0-14(footnoteDefinition@2-12[a](code@8-12\"\")) listItem@12-15(paragraph@14-15(text@14-15\"b\"))))", false},
      {"- - ~~~\n- b", "root@0-11(list@0-11(listItem@0-10(list@2-8(listItem@2-8(code@4-8\"\"))) listItem@8-11(paragraph@10-11(text@10-11\"b\"))))", false},
      {"- > ~~~\n> b", "root@0-11(list@0-8(listItem@0-8(blockquote@2-8(code@4-8\"\"))) blockquote@8-11(paragraph@10-11(text@10-11\"b\")))", false},
      // a definition after another may be indented
      {"[1]:a\n  [x]:b", "root@0-13(definition@0-5[1] definition@8-13[x])", false},
      // indented code on the line that ends a list item: the blank lines
      // after it are not part of it
      {"10.  a\n\n    b\n    \nc", "root@0-20(list@0-6(listItem@0-6(paragraph@5-6(text@5-6\"a\"))) code@8-13\"b\" paragraph@19-20(text@19-20\"c\"))", true},
      // in text that the inline scan left (after an unclosed bracket, before
      // a closing `_`), a `mailto:` or `xmpp:` before an address is part of
      // the link
      {"[xmpp:a@b.c/r", "root@0-13(paragraph@0-13(text\"[\" link[xmpp:a@b.c/r](text\"xmpp:a@b.c/r\")))", false},
      // underscores that end a domain are trailing punctuation, not part of
      // its last label (with a path the trim takes whole, too); inside the
      // domain they still make it no domain
      {"www.a_ b", "root@0-8(paragraph@0-8(link@0-5[http://www.a](text@0-5\"www.a\") text@5-8\"_ b\"))", false},
      {"www.x.y_z", "root@0-9(paragraph@0-9(text@0-9\"www.x.y_z\"))", false},
      {"http://a.b_&c; d", "root@0-16(paragraph@0-16(link@0-10[http://a.b](text@0-10\"http://a.b\") text@10-16\"_&c; d\"))", false},
      // a trailing `&` and letters and `;` looks like a character reference
      // and stays out of the link; with a digit only the `;` does
      {"www.a/&b1; www.a/&b;", "root@0-20(paragraph@0-20(link@0-9[http://www.a/&b1](text@0-9\"www.a/&b1\") text@9-11\"; \" link@11-17[http://www.a/](text@11-17\"www.a/\") text@17-20\"&b;\"))", false},
      {"_mailto:a@b.c_", "root@0-14(paragraph@0-14(emphasis@0-14(link[mailto:a@b.c](text\"mailto:a@b.c\"))))", false},
      // in a footnote definition, a list item after a paragraph or indented
      // code line must start at 1, as one interrupting a paragraph
      {"a\n[^x]: 2) b", "root@0-12(paragraph@0-1(text@0-1\"a\") footnoteDefinition@2-12[x](paragraph@8-12(text@8-12\"2) b\")))", false},
      {"[^x]:\n        a\n    2) b", "root@0-24(footnoteDefinition@0-24[x](code@10-15\"a\" paragraph@20-24(text@20-24\"2) b\")))", true},
      // a table row of a lone pipe is one empty cell
      {"a\n|-\n|", "root@0-6(table@0-6[1 columns](tableRow@0-1(tableCell@0-1(text@0-1\"a\")) tableRow@5-6(tableCell@5-6)))", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_outline(c.source, false), c.tree) << "md: " << c.source;
    if (!c.md_only) {
      EXPECT_EQ(parse_outline(c.source, true), c.tree) << "mdx: " << c.source;
    }
  }
}

// MDX: the tree, or where the page is rejected and a word of what for.
TEST(MinimalCases, MdxTreesAndRejectionsAsTheReferenceGivesThem) {
  struct MdxCase {
    std::string_view source;
    const char* tree;            // the outline, or null for a rejection
    std::size_t offset;          // of the rejection
    const char* words;           // in its message
  };
  const MdxCase cases[] = {
      // `<` in a link destination on a continuation line is no tag
      {"[](\n</a a>)", "root@0-11(paragraph@0-11(link@0-11[/a a]))", 0, nullptr},
      // a tag over lines that starts on a lazy line needs the quote on the next
      {">a\n<a\n/>", nullptr, 6, "lazy line"},
      // ESM at the top level once the list has ended; `import` then a space
      {"-\nimport a from 'b'", "root@0-19(list@0-1(listItem@0-1) mdxjsEsm@2-19{import a from 'b'})", 0, nullptr},
      {"export\tconst a = 1", "root@0-18(paragraph@0-18(text@0-18\"export\tconst a = 1\"))", 0, nullptr},
      // tags take no part in emphasis; the element must nest in it or around it
      {"*<X>*</X>", nullptr, 0, "`<X>` (1:2-1:5) before the end of `emphasis`"},
      {"<X>*a</X>*", nullptr, 5, "after the end of `emphasis` (1:11) or another opening tag after the start of `emphasis` (1:4)"},
      {"[<b>](c)</b>", nullptr, 0, "before the end of `link`"},
      // the first fault of the tree in page order: the paragraph's open tag
      {"<X> a\n\n</X>", nullptr, 0, "before the end of `paragraph`"},
      {"<a>\n> </a>", nullptr, 6, "after the end of `blockquote`"},
      {"> <a>\n> <b>\n\nc", nullptr, 0, "`<b>` (2:3-2:6) before the end of `blockquote`"},
      // an element left open to the page's end: the message names the tag's
      // place, as the fault's own place is the start of the page
      {"# Hi\n\n<Note>\n\nSome text\n", nullptr, 0, "`<Note>` (3:1-3:7) before the end of `root`"},
      // closing tags: nothing open, attributes, a self-closing slash
      {"</a b>", nullptr, 1, "closing slash"},
      // a closing tag for another element names where that one opened
      {"<a>\n</b>", nullptr, 4, "for `<a>` (1:1-1:4)"},
      {"a <b></c>", nullptr, 5, "for `<b>` (1:3-1:6)"},
      {"<a></a b>", nullptr, 7, "attribute in closing tag"},
      {"<a></a/>", nullptr, 6, "self-closing slash"},
      // a fault in a tag is named after what the tag read last
      {"<a [", nullptr, 3, "`[` (U+005B) after name"},
      {"<x:y [", nullptr, 5, "after local name"},
      {"<a b [", nullptr, 5, "after attribute name"},
      {"<a b=\"c\" [", nullptr, 9, "before attribute name"},
      {"<a b.c>", nullptr, 4, "`.` (U+002E) in attribute name"},
      {"<a.b+>", nullptr, 4, "in member name"},
      {"c <a b", nullptr, 6, "end of file in attribute name"},
      {"<a `", nullptr, 3, "character `` ` `` (U+0060)"},
      // a tag or expression over lines in a container: a line that does not
      // continue it is lazy, unless it starts a container of its own, which
      // ends the text there as the end of the page would
      {"- <a\nc", nullptr, 5, "lazy line in tag"},
      {"- <a b={\nc", nullptr, 9, "lazy line in expression"},
      {"- {a\n---", nullptr, 5, "lazy line in expression"},
      {"- <a\n> b", nullptr, 5, "end of file after name"},
      {"- {a\n- b", nullptr, 5, "end of file in expression"},
      {"- <a b={\n1. c", nullptr, 9, "end of file in expression"},
      // a tag cut short by the end of the text, white space included
      {"a </", nullptr, 4, "end of file"},
      {"<a ", nullptr, 3, "end of file"},
      {"a <\u00a0b", nullptr, 6, "end of file"},
      // a flow tag's expression runs over blank lines to the end of the page
      {"<x\na={>\n\nb", nullptr, 10, "closing brace"},
      // a tag tried as flow over lines: an expression line still interrupts
      // the paragraph, a `>` line starts no block quote
      {"<A\n{...a.b}\nb/> c", nullptr, 2, "end of file"},
      {"<A\n> b/> c", nullptr, 0, "before the end of `paragraph`"},
      // ESM cut short by the end of the page: where the code fails
      {"export =", nullptr, 7, "Expected a declaration"},
      // each ESM block is a module of its own: `export {a}` needs `a` declared
      // in it; until it is, the block runs on, blank lines included
      {"export {a}", nullptr, 8, "is not defined"},
      {"import a from 'a'\n\nexport {a}", nullptr, 27, "is not defined"},
      {"export {a}\n\nimport a from 'a'", "root@0-29(mdxjsEsm@0-29{export {a}\n\nimport a from 'a'})", 0, nullptr},
      {"export {a}\n\n# b", nullptr, 13, "Unexpected"},
      // an expression over lines keeps the indentation after the containers'
      // prefixes but for two columns
      {"b {\n    a\n}", "root@0-11(paragraph@0-11(text@0-2\"b \" mdxTextExpression@2-11{\n  a\n}))", 0, nullptr},
      {"[^x]: b {\n        a\n     }", "root@0-26(footnoteDefinition@0-26[x](paragraph@6-26(text@6-8\"b \" mdxTextExpression@8-26{\n  a\n})))", 0, nullptr},
      // an image's alt text takes expressions
      {"![{a}b](c)", "root@0-10(paragraph@0-10(image@0-10[ab]))", 0, nullptr},
  };
  for (const MdxCase& c : cases) {
    auto result = tavelle::markdown::parse(c.source, tavelle::parse_options(true));
    if (c.tree != nullptr) {
      EXPECT_EQ(parse_outline(c.source, true), c.tree) << c.source;
      continue;
    }
    auto* error = std::get_if<tavelle::markdown::ParseError>(&result);
    ASSERT_NE(error, nullptr) << c.source;
    EXPECT_EQ(error->point.offset, c.offset) << c.source;
    EXPECT_NE(error->message.find(c.words), std::string::npos) << c.source << ": " << error->message;
  }
}

}  // namespace
