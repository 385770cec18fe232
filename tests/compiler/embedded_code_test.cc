/*
 * Checks how JavaScript embedded in a page is parsed: whether an ESM block is complete, how blocks
 * and expressions become syntax trees, and how positions in the embedded text become positions in
 * the page. Most tests feed a small text through one entry point, then inspect the variant that
 * comes back: a tree, or a failure with its message. An offset map and a location index carry the
 * page position; without them a diagnostic reads 0:0. The trees are built with an arena that is
 * declared before them and so outlives them. The last two tests exercise the comment skipper and
 * the offset mapping by themselves, which the positions in the earlier tests build on.
 */
#include <gtest/gtest.h>

#include "compiler/embedded_code.h"
#include "ecmascript/parser.h"
#include "ecmascript/printer.h"
#include "support/script_page.h"

namespace tavelle {
namespace {

using ecmascript::Node;
using ecmascript::NodeKind;

// Built from the parser's own name constant, so a changed name needs no edit here. The parser's
// own words follow the prefix, and the tests mostly compare only the prefix.
const std::string kEsmPrefix = "Could not parse esm with " + std::string(ecmascript::PARSER_NAME) + ": ";
const std::string kExpressionPrefix = "Could not parse expression with " + std::string(ecmascript::PARSER_NAME) + ": ";
// Carries no parser prefix: the text parsed, but holds a statement that ESM blocks do not allow.
const std::string kStatement = "Unexpected statement in code: only import/exports are supported";
const std::string kSpreadProp =
    "Unexpected prop in spread (such as `{x}`): only a spread is supported (such as `{...x}`)";
const std::string kSpreadExtra =
    "Unexpected extra content in spread (such as `{...x,y}`): only a single spread is supported (such as `{...x}`)";

TEST(CheckEsm, TellsCompleteIncompleteAndWrongBlocks) {
  EXPECT_TRUE(std::holds_alternative<markdown::EsmOk>(checkEsm("import a from \"a\"\nexport const b = 1")));
  EXPECT_TRUE(std::holds_alternative<markdown::EsmOk>(checkEsm("")));

  auto open = checkEsm("export const a = {");
  ASSERT_TRUE(std::holds_alternative<markdown::EsmIncomplete>(open));
  // Finding the prefix at position 0 means "starts with"; the parser's wording after it stays
  // unchecked.
  EXPECT_EQ(std::get<markdown::EsmIncomplete>(open).message.rfind(kEsmPrefix, 0), 0u);

  // A statement that runs to the very end might still become part of an
  // export; one followed by more text cannot.
  auto at_end = checkEsm("import a from \"a\"\nb()");
  ASSERT_TRUE(std::holds_alternative<markdown::EsmIncomplete>(at_end));
  EXPECT_EQ(std::get<markdown::EsmIncomplete>(at_end).message, kStatement);
  auto followed = checkEsm("import a from \"a\"\nb()\n");
  ASSERT_TRUE(std::holds_alternative<markdown::EsmError>(followed));
  EXPECT_EQ(std::get<markdown::EsmError>(followed).message, kStatement);
  // The import takes 17 bytes and its newline one, so b() starts at offset 18, the start of the
  // offending statement.
  EXPECT_EQ(std::get<markdown::EsmError>(followed).offset, 18u);

  auto wrong = checkEsm("import a from \"a\"\nexport const = 1\n");
  ASSERT_TRUE(std::holds_alternative<markdown::EsmError>(wrong));
  EXPECT_EQ(std::get<markdown::EsmError>(wrong).message.rfind(kEsmPrefix, 0), 0u);
  // The second line starts at 18 and "export const " is 13 bytes long, so 31 is the "=" found
  // where a name was expected. More text follows it, which makes this an error and not an
  // incomplete block.
  EXPECT_EQ(std::get<markdown::EsmError>(wrong).offset, 31u);
}

struct EsmCase {
  std::string source;  // the page; the ESM block is the text after "ESM:"
  std::string message;  // expected failure, empty for success
};

TEST(ParseEsm, MessagesCarryThePagePosition) {
  testing::Page page("# Title\n\nimport a from \"a\"\nconst b = 1\n");
  const std::string block = "import a from \"a\"\nconst b = 1";
  memory::Arena arena;
  auto placed = parseEsmToItems(arena, block, page.map_of(block), &page.index);
  ASSERT_TRUE(std::holds_alternative<Diagnostic>(placed));
  EXPECT_EQ(formatDiagnostic(std::get<Diagnostic>(placed)), "4:1: " + kStatement);

  // With an empty map and no index there is no page position, but the message is still reported.
  auto unplaced = parseEsmToItems(arena, block, {}, nullptr);
  EXPECT_EQ(formatDiagnostic(std::get<Diagnostic>(unplaced)), "0:0: " + kStatement);

  auto broken = parseEsmToItems(arena, "export const = 1", page.map_of("import"), &page.index);
  ASSERT_TRUE(std::holds_alternative<Diagnostic>(broken));
  EXPECT_EQ(formatDiagnostic(std::get<Diagnostic>(broken)).rfind("3:14: " + kEsmPrefix, 0), 0u) << formatDiagnostic(std::get<Diagnostic>(broken));

  auto fine = parseEsmToItems(arena, "import a from \"a\"\nexport const b = 1", {}, nullptr);
  ASSERT_TRUE(std::holds_alternative<std::vector<Node*>>(fine));
  EXPECT_EQ(std::get<std::vector<Node*>>(fine).size(), 2u);
}

TEST(ParseEsm, SpansFollowTheOffsetMapAcrossSkippedBytes) {
  // The block's two lines sit in the page behind a "> " prefix each, which
  // the embedded text leaves out.
  const std::string source = "> import a from \"a\"\n> export const bb = 1\n";
  LocationIndex index(source);
  const std::string block = "import a from \"a\"\nexport const bb = 1";
  // Each pair is an embedded offset and its page offset. Line one is 20 bytes with its prefix and
  // newline, so "export", at 18 in the block, is at 20 + 2 = 22 in the page.
  const hast::OffsetPair pairs[] = {{0, 2}, {18, 22}};
  const hast::OffsetMap map = pairs;
  memory::Arena arena;
  auto items = std::get<std::vector<Node*>>(parseEsmToItems(arena, block, map, &index));
  const Node* exported = items[1];
  // Spans count from 1 with an exclusive end, hence the minus one for substr; the length needs no
  // correction.
  EXPECT_EQ(source.substr(exported->span.start - 1, exported->span.end - exported->span.start),
            "export const bb = 1");
  const Node* id = exported->a->list[0]->a;
  ASSERT_EQ(id->kind, NodeKind::Identifier);
  // The name is 13 bytes into the export, at page offset 35, so its span is 36 to 38. This shows
  // that nested nodes are mapped too, not just the statement.
  EXPECT_EQ(source.substr(id->span.start - 1, id->span.end - id->span.start), "bb");
}

struct ExpressionCase {
  std::string text;
  ExpressionKind kind;
  std::string result;  // printed expression, "none" for no expression, or "!" + message
};

TEST(ParseExpression, EmptyTrailingAndSpreadRules) {
  using K = ExpressionKind;
  // Blank text and closed comments give no expression for the plain kind, but a spread must have
  // its argument. A line comment needs its line ending: "a // after" fails while the same text
  // with a newline gives a.
  const ExpressionCase cases[] = {
      {"", K::expression, "none"},
      {" \n\t ", K::expression, "none"},
      {"/* only */", K::expression, "none"},
      {"a /* after */", K::expression, "a"},
      {"a // after\n", K::expression, "a"},
      {"(a) ", K::expression, "a"},
      {"a b", K::expression, "!0:0: " + kExpressionPrefix + "Unexpected content after expression"},
      {"a // after", K::expression,
       "!0:0: " + kExpressionPrefix + "Unexpected unclosed line comment, expected line ending: `\\n`"},
      {"...props", K::attributeSpread, "props"},
      {" ...a.b ", K::attributeSpread, "a.b"},
      {"...a, ...b", K::attributeSpread, "!0:0: " + kSpreadExtra},
      {"...a, b", K::attributeSpread, "!0:0: " + kSpreadExtra},
      {"a", K::attributeSpread, "!0:0: " + kSpreadProp},
      {"a: 1", K::attributeSpread, "!0:0: " + kSpreadProp},
      {"", K::attributeSpread, "!0:0: " + kSpreadProp},
      {"1 + 1", K::attributeValue, "1 + 1"},
  };
  for (const ExpressionCase& c : cases) {
    memory::Arena arena;
    auto parsed = parseExpressionToTree(arena, c.text, c.kind, {}, nullptr);
    std::string got;
    // A null tree is a valid result, so failure is told by the variant's type and not by a null
    // node.
    if (auto* failure = std::get_if<Diagnostic>(&parsed)) {
      got = "!";
      got += formatDiagnostic(*failure);
    } else {
      Node* e = std::get<Node*>(parsed);
      got = e == nullptr ? "none" : ecmascript::print(e).value();
    }
    EXPECT_EQ(got, c.result) << "text: " << c.text;
  }
}

TEST(ParseExpression, ParserFailuresKeepTheParsersWordsAndThePlace) {
  testing::Page page("Text\n\n{1 +}\n\n// only\n");
  memory::Arena arena;
  // An operator without its right operand: a parser message placed in the
  // page.
  auto missing = parseExpressionToTree(arena, "1 +", ExpressionKind::expression, page.map_of("1 +"), &page.index);
  ASSERT_TRUE(std::holds_alternative<Diagnostic>(missing));
  // Only the line is fixed here; the column depends on where the parser notices the missing
  // operand.
  EXPECT_EQ(formatDiagnostic(std::get<Diagnostic>(missing)).rfind("3:", 0), 0u) << formatDiagnostic(std::get<Diagnostic>(missing));
  EXPECT_NE(formatDiagnostic(std::get<Diagnostic>(missing)).find(kExpressionPrefix), std::string::npos);

  // A lone line comment is not empty (it would swallow the closing brace):
  // the parser sees no expression.
  auto comment = parseExpressionToTree(arena, "// only", ExpressionKind::expression, {}, nullptr);
  ASSERT_TRUE(std::holds_alternative<Diagnostic>(comment));
  EXPECT_EQ(formatDiagnostic(std::get<Diagnostic>(comment)).rfind("0:0: " + kExpressionPrefix, 0), 0u);

  // The parser reads past the expression into an open block comment and
  // rejects it itself.
  auto open = parseExpressionToTree(arena, "a /* open", ExpressionKind::expression, {}, nullptr);
  ASSERT_TRUE(std::holds_alternative<Diagnostic>(open));
  EXPECT_EQ(formatDiagnostic(std::get<Diagnostic>(open)).rfind("0:0: " + kExpressionPrefix, 0), 0u);

  // Empty attribute values are never the absent expression.
  auto empty_value = parseExpressionToTree(arena, "", ExpressionKind::attributeValue, {}, nullptr);
  ASSERT_TRUE(std::holds_alternative<Diagnostic>(empty_value));
  EXPECT_EQ(formatDiagnostic(std::get<Diagnostic>(empty_value)).rfind("0:0: " + kExpressionPrefix, 0), 0u);

  // Spread faults are placed at the start of the attribute's text.
  testing::Page spread("<A {...a, ...b} />");
  auto extra = parseExpressionToTree(arena, "...a, ...b", ExpressionKind::attributeSpread,
                                     spread.map_of("...a"), &spread.index);
  // "<A {" fills four columns, so the spread text starts at column 5, although the extra content
  // comes later.
  EXPECT_EQ(formatDiagnostic(std::get<Diagnostic>(extra)), "1:5: " + kSpreadExtra);
}

TEST(ParseExpression, SpreadArgumentSpansCoverItsPageBytes) {
  const std::string source = "<Box {...props} />";
  LocationIndex index(source);
  memory::Arena arena;
  // The result is the argument without its dots. The text starts at page offset 6 and the dots
  // take three bytes, so props begins at 9.
  auto parsed = parseExpressionToTree(arena, "...props", ExpressionKind::attributeSpread, testing::offsets({{0, 6}}), &index);
  Node* e = std::get<Node*>(parsed);
  ASSERT_EQ(e->kind, NodeKind::Identifier);
  EXPECT_EQ(source.substr(e->span.start - 1, e->span.end - e->span.start), "props");
}

TEST(EmbeddedCode, SkipsOnlyWhiteSpaceAndClosedComments) {
  const std::string p = "Could not parse expression with P: ";
  struct Case {
    const char* text;
    // Where scanning begins, normally just past the parsed expression.
    std::size_t start;
    std::optional<std::uint32_t> offset;
    std::string message;
  } cases[] = {
      {"", 0, std::nullopt, ""},
      {" \t\r\n\f", 0, std::nullopt, ""},
      {"a /* b */ ", 1, std::nullopt, ""},
      {"a // b\n", 1, std::nullopt, ""},
      {"a // b\r", 1, std::nullopt, ""},
      {"a b", 1, 2, p + "Unexpected content after expression"},
      {"a /", 1, 2, p + "Unexpected content after expression"},
      {"a /* b", 1, 6, p + "Unexpected unclosed multiline comment, expected closing: `*/`"},
      {"a // b", 1, 6, p + "Unexpected unclosed line comment, expected line ending: `\\n`"},
      {"abc", 10, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto failure = skipWhitespaceAndComments(c.text, c.start, "P");
    // Must stop on a mismatch, since the checks below read both optionals.
    ASSERT_EQ(failure.has_value(), c.offset.has_value()) << c.text;
    if (failure) {
      EXPECT_EQ(failure->offset, *c.offset) << c.text;
      EXPECT_EQ(failure->message, c.message) << c.text;
    }
  }
}

TEST(EmbeddedCode, MapsEmbeddedOffsetsThroughTheLastPairBelow) {
  // "ab" at page offset 10, then "cd" at page offset 20 (a prefix skipped).
  const hast::OffsetPair pairs[] = {{0, 10}, {2, 20}};
  const hast::OffsetMap map = pairs;
  EXPECT_EQ(relativeToAbsolute(map, 0), 10u);
  // Offset 1 has no pair of its own; the last pair at or below it is 0 to 10, which gives 10 + 1.
  EXPECT_EQ(relativeToAbsolute(map, 1), 11u);
  EXPECT_EQ(relativeToAbsolute(map, 2), 20u);
  EXPECT_EQ(relativeToAbsolute(map, 3), 21u);
  EXPECT_FALSE(relativeToAbsolute({}, 0));
  // The first pair begins at 5, so nothing at or below 4 can place it.
  EXPECT_FALSE(relativeToAbsolute(testing::offsets({{5, 10}}), 4));

  std::string page = "0123456789\n123456789\nab";
  LocationIndex index(page);
  auto point = relativeToPoint(map, 1, &index);
  ASSERT_TRUE(point);
  EXPECT_EQ(point->line, 2u);
  EXPECT_EQ(point->column, 1u);
  EXPECT_FALSE(relativeToPoint(map, 1, nullptr));
  // The mapping succeeds, but 1000 is beyond the 23-byte page, so there is no point.
  EXPECT_FALSE(relativeToPoint(testing::offsets({{0, 1000}}), 0, &index));
}

}  // namespace
}  // namespace tavelle
