/*
 * Checks the scan of a single JSX tag, from its `<` to its `>`, with name, attributes, page
 * offsets and error messages. Pages become chunks through `lines_of` and go to `scan_jsx_tag`, or
 * line by line to a `TagScanner`. A scan ends as a tag, as an error with message and offset, or as
 * not a tag. Expected attributes are written as one string and compared with what `render` makes
 * of the scanned ones. Matching a closing tag to its opening one plays no part here.
 */
#include "markdown/mdx/jsx_tag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace tavelle::markdown::mdx {
namespace {

using testing::expect_map_lands;
using testing::lines_of;
using Kind = TagAttribute::Kind;
using ValueKind = TagAttribute::ValueKind;

struct ExpectedAttribute {
  Kind kind;
  ValueKind value_kind;
  std::string name;
  std::string value;
};

// Renders attributes compactly for comparison: `a`, `a="v"`, `a={v}`, `{v}`.
std::string render(const std::vector<TagAttribute>& attributes) {
  std::string out;
  for (const TagAttribute& a : attributes) {
    if (!out.empty()) out += ' ';
    // An expression attribute has no name to print, so it is finished here.
    if (a.kind == Kind::ExpressionAttribute) {
      out += "{" + a.value + "}";
      continue;
    }
    out += a.name;
    // Double quotes are used whichever quote the page had: `b='2'` is rendered as `b="2"`. A bare
    // attribute passes both conditions by and leaves just its name.
    if (a.value_kind == ValueKind::String) out += "=\"" + a.value + "\"";
    if (a.value_kind == ValueKind::Expression) out += "={" + a.value + "}";
  }
  return out;
}

// White space around `.` and `:` is dropped from names, so `<a . b>` is named `a.b` while its end,
// 7, still counts the spaces. Offsets are in bytes: `Ünïcode` has seven letters but nine bytes,
// which puts the end at 13. Character references are decoded in quoted values; an unknown one such
// as `&bogus;`, or `&amp` without its semicolon, stays as written.
TEST(ScanJsxTag, ReadsTagsNamesAndAttributes) {
  struct Case {
    std::string page;
    TagKind kind;
    std::optional<std::string> name;
    std::string attributes;  // as `render` writes them
    std::size_t end;
  };
  const Case cases[] = {
      {"<Foo />\n", TagKind::SelfClosing, "Foo", "", 7},
      {"<Foo / >\n", TagKind::SelfClosing, "Foo", "", 8},
      {"<Foo>text</Foo>", TagKind::Opening, "Foo", "", 5},
      {"</Foo>", TagKind::Closing, "Foo", "", 6},
      {"</ Foo >", TagKind::Closing, "Foo", "", 8},
      {"<>", TagKind::Opening, std::nullopt, "", 2},
      {"</>", TagKind::Closing, std::nullopt, "", 3},
      {"<Foo.Bar.Baz />", TagKind::SelfClosing, "Foo.Bar.Baz", "", 15},
      {"<a . b>", TagKind::Opening, "a.b", "", 7},
      {"<svg:rect width=\"1\" />", TagKind::SelfClosing, "svg:rect", "width=\"1\"", 22},
      {"<Ünïcode />", TagKind::SelfClosing, "Ünïcode", "", 13},
      {"<custom-element some-attr=\"1\">", TagKind::Opening, "custom-element", "some-attr=\"1\"", 30},
      {"<$_a1 />", TagKind::SelfClosing, "$_a1", "", 8},
      {"<X a=\"1\" b='2' c={3} {...props} d e=\"&amp;&copy;\" f={<b>x</b>} g-h=\"i\" />", TagKind::SelfClosing,
       "X", "a=\"1\" b=\"2\" c={3} {...props} d e=\"&©\" f={<b>x</b>} g-h=\"i\"", 73},
      // No white space needed after a value or before the end of the tag.
      {"<a href='bar'title=\"t\"/>", TagKind::SelfClosing, "a", "href=\"bar\" title=\"t\"", 24},
      {"<a b{...c}>", TagKind::Opening, "a", "b {...c}", 11},
      {"<a{...c}>", TagKind::Opening, "a", "{...c}", 9},
      {"<a b = \"c\" d>", TagKind::Opening, "a", "b=\"c\" d", 13},
      {"<a xlink:href=\"#x\" n : m />", TagKind::SelfClosing, "a", "xlink:href=\"#x\" n:m", 27},
      {"<a b={{c: {d}}} />", TagKind::SelfClosing, "a", "b={{c: {d}}}", 18},
      {"<a b=\"&#35;&#x22;&lt;&bogus;&amp\" />", TagKind::SelfClosing, "a", "b=\"#\"<&bogus;&amp\"", 36},
      {"<a b=\"x\ny\" />", TagKind::SelfClosing, "a", "b=\"x\ny\"", 13},
      {"<div\n  class=\"x\"\n>", TagKind::Opening, "div", "class=\"x\"", 18},
  };
  for (const Case& c : cases) {
    std::vector<Chunk> chunks = lines_of(c.page);
    TagScan scan = scan_jsx_tag(chunks, {0, 0});
    ASSERT_EQ(scan.outcome, TagScan::Outcome::Tag) << c.page << ": " << scan.error.message;
    EXPECT_EQ(scan.tag.kind, c.kind) << c.page;
    // A fragment, `<>` or `</>`, has no name at all, which differs from an empty one.
    EXPECT_EQ(scan.tag.name, c.name) << c.page;
    EXPECT_EQ(render(scan.tag.attributes), c.attributes) << c.page;
    EXPECT_EQ(scan.tag.start, 0u) << c.page;
    EXPECT_EQ(scan.tag.end, c.end) << c.page;
    // The end is reported twice, as a page offset in the tag and as chunk and index in the scan,
    // and the two must agree.
    EXPECT_EQ(page_offset(chunks, scan.end), c.end) << c.page;
  }
}

TEST(ScanJsxTag, BracesOnlyInAttributeExpressions) {
  // `{"}"}` ends at the first `}`; what follows, `"}`, starts an attribute
  // name with a quote: rejected there.
  std::string page = "<a b={\"}\"} />";
  std::vector<Chunk> chunks = lines_of(page);
  TagScan scan = scan_jsx_tag(chunks, {0, 0});
  ASSERT_EQ(scan.outcome, TagScan::Outcome::Error);
  // The expression opens at 5 and its first `}` is at 7, so the quote at 8 is the first character
  // that fits nowhere.
  EXPECT_EQ(scan.error.offset, 8u);
}

TEST(ScanJsxTag, AttributePositions) {
  std::string page = "<a b c=\"d\" {...e} f={g}>";
  std::vector<Chunk> chunks = lines_of(page);
  TagScan scan = scan_jsx_tag(chunks, {0, 0});
  ASSERT_EQ(scan.outcome, TagScan::Outcome::Tag);
  ASSERT_EQ(scan.tag.attributes.size(), 4u);
  std::vector<std::string> texts;
  // `start` is the attribute's first character and `end` is one past its last, quotes and braces
  // included: `c="d"` runs from 5 to 10.
  for (const TagAttribute& a : scan.tag.attributes) texts.push_back(page.substr(a.start, a.end - a.start));
  EXPECT_EQ(texts, (std::vector<std::string>{"b", "c=\"d\"", "{...e}", "f={g}"}));
}

// White space right after `<` is a result of its own and not an error, which lets a caller treat
// the `<` as text. The no-break space counts as white space too, so an ASCII test would not do. `<
// >` falls under this rule, while `<>` is a fragment.
TEST(ScanJsxTag, LessThanBeforeWhiteSpaceIsNotATag) {
  for (std::string page : {"< b", "<\tb", "<\nb>", "< >", "<\u00a0b"}) {
    std::vector<Chunk> chunks = lines_of(page);
    TagScan scan = scan_jsx_tag(chunks, {0, 0});
    EXPECT_EQ(scan.outcome, TagScan::Outcome::NotATag) << page;
  }
}

// Rejections: what the message says was found and where, and the offset.
TEST(ScanJsxTag, RejectsMalformedTagsAtTheOffendingCharacter) {
  // A message names the character, the place in the tag where it stood, and what could have stood
  // there. The same character can thus give different texts: `:` is refused in a member name, and
  // again after a local name.
  struct Case {
    std::string page;
    std::size_t offset;
    std::string message;
  };
  // A name takes either form but does not mix them: after a `.` no `:` may follow, and after a `:`
  // no `.`. Control characters and the backtick are reported by code point alone. When the input
  // runs out the offset is its full length, line endings included: `<a b="c` is 7 bytes and two
  // line endings make 9.
  const Case cases[] = {
      {"<1", 1,
       "Unexpected character `1` (U+0031) before name, expected a character that can start a name, such as a "
       "letter, `$`, or `_`"},
      {"<!-- x -->", 1,
       "Unexpected character `!` (U+0021) before name, expected a character that can start a name, such as a "
       "letter, `$`, or `_` (note: to create a comment in MDX, use `{/* text */}`)"},
      {"<a+b>", 2,
       "Unexpected character `+` (U+002B) in name, expected a name character such as letters, digits, `$`, or "
       "`_`; whitespace before attributes; or the end of the tag"},
      {"<a.1>", 3,
       "Unexpected character `1` (U+0031) before member name, expected a character that can start a name, such "
       "as a letter, `$`, or `_`"},
      {"<a.b:c>", 4,
       "Unexpected character `:` (U+003A) in member name, expected a name character such as letters, digits, "
       "`$`, or `_`; whitespace before attributes; or the end of the tag"},
      {"<a:b.c>", 4,
       "Unexpected character `.` (U+002E) in local name, expected a name character such as letters, digits, "
       "`$`, or `_`; whitespace before attributes; or the end of the tag"},
      {"<a:b :c>", 5,
       "Unexpected character `:` (U+003A) after local name, expected a character that can start an attribute "
       "name, such as a letter, `$`, or `_`; whitespace before attributes; or the end of the tag"},
      {"<a b=c>", 5,
       "Unexpected character `c` (U+0063) before attribute value, expected a character that can start an "
       "attribute value, such as `\"`, `'`, or `{`"},
      {"<a b *>", 5,
       "Unexpected character `*` (U+002A) after attribute name, expected a character that can start an "
       "attribute name, such as a letter, `$`, or `_`; `=` to initialize a value; or the end of the tag"},
      {"<a / b>", 5,
       "Unexpected character `b` (U+0062) after self-closing slash, expected `>` to end the tag"},
      {"</a b>", 4, "Unexpected attribute in closing tag, expected the end of the tag"},
      {"</a {...b}>", 4, "Unexpected attribute in closing tag, expected the end of the tag"},
      {"</a/>", 3, "Unexpected self-closing slash `/` in closing tag, expected the end of the tag"},
      {"<a\x01>", 2,
       "Unexpected character U+0001 in name, expected a name character such as letters, digits, `$`, or `_`; "
       "whitespace before attributes; or the end of the tag"},
      {"<a `>", 3,
       "Unexpected character U+0060 after name, expected a character that can start an attribute name, such "
       "as a letter, `$`, or `_`; whitespace before attributes; or the end of the tag"},
      // At the end of the input: the offset is the end.
      {"<", 1,
       "Unexpected end of file before name, expected a character that can start a name, such as a letter, "
       "`$`, or `_`"},
      {"<a", 2,
       "Unexpected end of file in name, expected a name character such as letters, digits, `$`, or `_`; "
       "whitespace before attributes; or the end of the tag"},
      {"<a b=\"c\n\n", 9, "Unexpected end of file in attribute value, expected a corresponding closing quote `\"`"},
      {"<a b='c", 7, "Unexpected end of file in attribute value, expected a corresponding closing quote `'`"},
      {"<a b={{c}", 9,
       "Unexpected end of file in expression, expected a corresponding closing brace for `{`"},
      {"<a {...b", 8, "Unexpected end of file in expression, expected a corresponding closing brace for `{`"},
      {"<a b=", 5,
       "Unexpected end of file before attribute value, expected a character that can start an attribute value, "
       "such as `\"`, `'`, or `{`"},
      {"<a /", 4, "Unexpected end of file after self-closing slash, expected `>` to end the tag"},
      {"<a ", 3,
       "Unexpected end of file after name, expected a character that can start an attribute name, such as a "
       "letter, `$`, or `_`; whitespace before attributes; or the end of the tag"},
  };
  for (const Case& c : cases) {
    std::vector<Chunk> chunks = lines_of(c.page);
    TagScan scan = scan_jsx_tag(chunks, {0, 0});
    ASSERT_EQ(scan.outcome, TagScan::Outcome::Error) << c.page;
    EXPECT_EQ(scan.error.offset, c.offset) << c.page;
    // Compared in full, so a change of wording in the scanner has to be made here as well.
    EXPECT_EQ(scan.error.message, c.message) << c.page;
  }
}

// The slash is recorded when it is read, ahead of the `href` that causes the rejection, so a
// caller can still tell that a closing tag was meant. The value is the page offset of the slash.
TEST(ScanJsxTag, ClosingSlashIsKnownEvenWhenTheTagIsRejected) {
  std::string page = "</a href=\"foo\">";
  std::vector<Chunk> chunks = lines_of(page);
  TagScan scan = scan_jsx_tag(chunks, {0, 0});
  EXPECT_EQ(scan.outcome, TagScan::Outcome::Error);
  EXPECT_EQ(scan.closing_slash, 1u);
  std::string opening = "<a>";
  std::vector<Chunk> opening_chunks = lines_of(opening);
  // An opening tag leaves the field empty.
  EXPECT_FALSE(scan_jsx_tag(opening_chunks, {0, 0}).closing_slash.has_value());
}

// Fixture pages that are rejected because of one tag or expression: scanning
// that construct directly gives the fixture's offset and the same account of
// what was found where (the message up to ", expected").
TEST(ScanJsxTag, FixtureRejections) {
  struct Case {
    std::string file, name;
    std::size_t start;  // the `<` or `{` whose scan fails
    // The end of the text the construct can see: the end of the page for a
    // flow construct, the end of its paragraph's last line (before the line
    // ending) for one in text.
    std::size_t visible_end = std::string::npos;
  };
  // Rows without a fourth number take the default and see the page to its end. The others are cut
  // short, which moves an end-of-file error to the cut.
  const Case cases[] = {
      {"commonmark.jsonl", "commonmark-20.mdx", 0},
      {"commonmark.jsonl", "commonmark-156.mdx", 0},
      {"commonmark.jsonl", "commonmark-157.mdx", 0},
      {"commonmark.jsonl", "commonmark-158.mdx", 0},
      {"commonmark.jsonl", "commonmark-177.mdx", 0},
      {"commonmark.jsonl", "commonmark-180.mdx", 0},
      {"commonmark.jsonl", "commonmark-183.mdx", 2},
      {"commonmark.jsonl", "commonmark-308.mdx", 13},
      {"commonmark.jsonl", "commonmark-493.mdx", 7, 14},
      {"commonmark.jsonl", "commonmark-494.mdx", 4, 28},
      {"commonmark.jsonl", "commonmark-597.mdx", 0},
      {"commonmark.jsonl", "commonmark-598.mdx", 0},
      {"commonmark.jsonl", "commonmark-601.mdx", 0},
      {"commonmark.jsonl", "commonmark-604.mdx", 0},
      {"commonmark.jsonl", "commonmark-605.mdx", 0},
      {"commonmark.jsonl", "commonmark-616.mdx", 0},
      {"commonmark.jsonl", "commonmark-618.mdx", 0},
      {"commonmark.jsonl", "commonmark-619.mdx", 0},
      {"commonmark.jsonl", "commonmark-620.mdx", 0},
      {"commonmark.jsonl", "commonmark-621.mdx", 18},
      {"commonmark.jsonl", "commonmark-622.mdx", 0},
      {"commonmark.jsonl", "commonmark-625.mdx", 4, 48},
      {"commonmark.jsonl", "commonmark-632.mdx", 0},
      {"gfm-spec.jsonl", "gfm-spec-627.mdx", 21, 24},
      {"gfm-regression.jsonl", "gfm-regression-6.mdx", 10, 17},
      {"gfm-regression.jsonl", "gfm-regression-15.mdx", 14, 18},
      {"gfm-regression.jsonl", "gfm-regression-18.mdx", 4, 10},
      {"site.jsonl", "jsx-html-comment.mdx", 0},
      {"site.jsonl", "jsx-less-than-digit.mdx", 4, 11},
      {"site.jsonl", "mode-autolink.mdx", 0, 42},
  };
  for (const Case& c : cases) {
    std::optional<testing::FixtureCase> fixture = testing::read_fixture_case(c.file, c.name);
    ASSERT_TRUE(fixture.has_value()) << c.name;
    // Must hold before the offset is read below; a fixture that is not rejected has none.
    ASSERT_TRUE(fixture->error_offset.has_value()) << c.name;
    // The chunks begin at the start of the page, not at the construct, so the place to start has
    // to be looked up.
    std::vector<Chunk> chunks = lines_of(fixture->source, "", 0, c.visible_end);
    // Walks to the chunk that contains `c.start`, which must lie within the visible text for the
    // loop to stop. With a first chunk of 4 bytes and a start of 5, 0 + 4 <= 5 moves on to the
    // second chunk, and the index becomes 5 - 4 = 1. An offset equal to a chunk's end belongs to
    // the next chunk, hence `<=`.
    Location start{0, 0};
    while (chunks[start.chunk].offset + chunks[start.chunk].text.size() <= c.start) ++start.chunk;
    start.index = c.start - chunks[start.chunk].offset;
    TagScan scan = scan_jsx_tag(chunks, start);
    ASSERT_EQ(scan.outcome, TagScan::Outcome::Error) << c.name;
    EXPECT_EQ(scan.error.offset, *fixture->error_offset) << c.name;
    // If ", expected" does not occur, `find` gives `npos` and the whole message is kept.
    std::string expected = fixture->error_message.substr(0, fixture->error_message.find(", expected"));
    EXPECT_EQ(scan.error.message.substr(0, scan.error.message.find(", expected")), expected) << c.name;
  }
}

// The container prefix is removed first and then up to two columns of indentation, in quoted
// values as well as in expressions. In the third page `>    z` loses `> ` and two more spaces, so
// one space is left before `z`. Line endings stay as written, `\r\n` too.
TEST(ScanJsxTag, ValuesAcrossContainerPrefixes) {
  struct Case {
    std::string page;
    std::string prefix;
    std::string attributes;
  };
  const Case cases[] = {
      // Indentation up to two columns on later lines is not part of a value.
      {"<X\n  a=\"1\"\n  b={{\n    c: 2\n  }}\n/>\n", "", "a=\"1\" b={{\n  c: 2\n}}"},
      {"<div id=\"foo\" class=\"bar\n  baz\">\n", "", "id=\"foo\" class=\"bar\nbaz\""},
      {"> <X a={1 +\n> 2} b=\"x\n>  y\" {...\n>    z} />\n", "> ", "a={1 +\n2} b=\"x\ny\" {...\n z}"},
      {"- <X a={\n    b\n  } />\n", "  ", "a={\nb\n}"},
      {"<X a={\r\n  b\r\n} />\r\n", "", "a={\r\nb\r\n}"},
      {"<X a={\n\tb} />\n", "", "a={\n\tb}"},  // a tab reaches past two columns: kept
  };
  for (const Case& c : cases) {
    std::vector<Chunk> chunks = lines_of(c.page, c.prefix);
    // On the list item's first line `- ` stands where the two-space prefix would be, so the index
    // of `<` is searched for.
    Location start{0, chunks[0].text.find('<')};
    TagScan scan = scan_jsx_tag(chunks, start);
    ASSERT_EQ(scan.outcome, TagScan::Outcome::Tag) << c.page << ": " << scan.error.message;
    EXPECT_EQ(render(scan.tag.attributes), c.attributes) << c.page;
    for (const TagAttribute& a : scan.tag.attributes) {
      // Just these two forms hold an expression whose offsets must lead back to the page.
      if (a.value_kind == ValueKind::Expression || a.kind == Kind::ExpressionAttribute) {
        expect_map_lands(a.value, a.offset_map, c.page);
        // The first pair points just past the opening brace. Searching from the attribute's start
        // finds that brace both in `a={` and in `{...`, where it is the first character.
        EXPECT_EQ(a.offset_map.front().page_offset, c.page.find('{', a.start) + 1) << c.page;
      }
    }
  }
}

// The first chunk ends inside the braces of `a={1 +`, so the scanner has to carry the open
// expression, and the tag around it, from one call to the next.
TEST(TagScanner, FedLineByLineLikeTheWholeText) {
  std::string page = "> <X a={1 +\n> 2}\n> b=\"c\" />\n";
  std::vector<Chunk> chunks = lines_of(page, "> ");
  TagScanner scanner;
  EXPECT_EQ(scanner.feed(chunks[0], 0), Step::NeedMore);
  EXPECT_EQ(scanner.feed(chunks[1]), Step::NeedMore);
  ASSERT_EQ(scanner.feed(chunks[2]), Step::Done);
  // Counts within the third chunk, without its prefix: `b="c" />` is 8 bytes long.
  EXPECT_EQ(scanner.end_index(), 8u);
  EXPECT_EQ(render(scanner.tag().attributes), "a={1 +\n2} b=\"c\"");
  // The same place on the page: 12 bytes of first line, 5 of the second, 2 of prefix and the 8
  // above.
  EXPECT_EQ(scanner.tag().end, 27u);

  TagScanner unfinished;
  EXPECT_EQ(unfinished.feed(chunks[0], 0), Step::NeedMore);
  // `finish` says that no more input comes. The tag is still open, so it is an error, placed at
  // the end of the last chunk fed: offset 12, after the line ending.
  ASSERT_EQ(unfinished.finish(), Step::Error);
  EXPECT_EQ(unfinished.error().offset, 12u);
}

}  // namespace
}  // namespace tavelle::markdown::mdx
