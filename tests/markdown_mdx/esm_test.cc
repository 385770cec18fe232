/*
 * Checks how an import or export block at the head of a page is recognised and where it ends.
 * Pages are cut into lines by `lines_of` and go through `read_esm_block`, or line by line through
 * `EsmBlockReader`, with `brace_check` deciding whether the text so far is complete. A blank line
 * ends the block unless the check asks for more, in which case reading goes on to the next blank
 * line or the end of the page. The tests compare the value, line count, page offsets and errors
 * that come out.
 */
#include "markdown/mdx/esm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace tavelle::markdown::mdx {
namespace {

using testing::expect_map_lands;
using testing::lines_of;

// The word must stand at column 0 in lower case with a real space after it: `import \n` passes on
// its space alone, while a tab, a brace or the line ending after the word does not count.
TEST(IsEsmStart, TheWordAndASpace) {
  struct Case {
    std::string line;
    bool esm;
  };
  const Case cases[] = {
      {"import a from \"a\"\n", true}, {"export const a = 1", true}, {"export {a}\n", true},
      {"import \n", true},             {"important things\n", false}, {"exporter\n", false},
      {"import{a} from \"a\"\n", false}, {"import\n", false},        {"export", false},
      {" import a from \"a\"\n", false}, {"Import a from \"a\"\n", false}, {"import\ta\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_esm_start(c.line), c.esm) << c.line;
}

// A stand-in for the script check: a block is incomplete while its braces
// are unbalanced, rejected at the first `!`, and fine otherwise.
EsmCheckResult brace_check(std::string_view text) {
  // The search for `!` comes before the brace count, so a `!` rejects the text even while a brace
  // is open. The offset returned counts from the start of the checked text.
  std::size_t bang = text.find('!');
  if (bang != std::string_view::npos) return EsmError{"bang", bang};
  long depth = 0;
  // A surplus `}` drives the depth below zero, and that passes as complete, since just a positive
  // depth asks for more.
  for (char c : text) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
  if (depth > 0) return EsmIncomplete{"unbalanced"};
  return EsmOk{};
}

// In the fourth page the first blank line finds one brace open, so reading continues; the blank
// line after `}` finds depth zero and ends the block at four lines. Blank lines inside the block
// count, but the line ending after its last line is left out of the value.
TEST(ReadEsmBlock, EndsAtABlankLineUnlessIncomplete) {
  struct Case {
    std::string page;
    std::string value;
    std::size_t line_count;
  };
  const Case cases[] = {
      {"import a from \"a\"\n\n# Hi\n", "import a from \"a\"", 1},
      {"import a from \"a\"", "import a from \"a\"", 1},
      {"import {A} from \"./a\"\nexport const b = 1\n\n<A />\n", "import {A} from \"./a\"\nexport const b = 1", 2},
      {"export const a = {\n\n  b: 1\n}\n\ntext\n", "export const a = {\n\n  b: 1\n}", 4},
      {"export const a = {\n\n\n \n}\n", "export const a = {\n\n\n \n}", 5},
      {"import a from \"a\"\n\nimport b from \"b\"\n", "import a from \"a\"", 1},
      {"import a from \"a\"\r\nexport {a}\r\n\r\nx", "import a from \"a\"\r\nexport {a}", 2},
      {"import a from \"a\"\n  \t\nb\n", "import a from \"a\"", 1},  // white space only is blank
  };
  for (const Case& c : cases) {
    std::vector<Chunk> lines = lines_of(c.page);
    EsmRead read = read_esm_block(lines, brace_check);
    ASSERT_EQ(read.outcome, EsmRead::Outcome::Esm) << c.page << ": " << read.error.message;
    EXPECT_EQ(read.block.value, c.value) << c.page;
    EXPECT_EQ(read.block.line_count, c.line_count) << c.page;
    EXPECT_EQ(read.block.start, 0u);
    // The block starts at offset 0 and keeps inner line endings, `\r\n` included, as they are on
    // the page, so its length is also its end offset.
    EXPECT_EQ(read.block.end, c.value.size()) << c.page;
    expect_map_lands(read.block.value, read.block.offset_map, c.page);
  }
}

TEST(ReadEsmBlock, TheCheckSeesTheLinesWithTheirLineEndings) {
  std::vector<std::string> seen;
  auto recording = [&](std::string_view text) {
    // Copies the text, so the later comparison does not depend on the buffer behind the view.
    seen.emplace_back(text);
    return brace_check(text);
  };
  std::string page = "export const a = {\n\nb}\n\ntext\n";
  std::vector<Chunk> lines = lines_of(page);
  EsmRead read = read_esm_block(lines, recording);
  ASSERT_EQ(read.outcome, EsmRead::Outcome::Esm);
  // Two blank lines, so two calls, both with the text from the start of the block. The blank line
  // that triggers a call is not in its text, though an earlier one is.
  EXPECT_EQ(seen, (std::vector<std::string>{"export const a = {\n", "export const a = {\n\nb}\n"}));
}

// An error found by the check keeps the check's own offset. An incomplete result has none, so when
// the page runs out the error is put at the page's end: 19 + 1 + 5 = 25 in the third case.
TEST(ReadEsmBlock, Rejections) {
  struct Case {
    std::string page;
    std::string message;
    std::size_t offset;
  };
  const Case cases[] = {
      {"import a from \"a\"\nb!\n\ntext\n", "bang", 19},  // the check's offset, on the page
      {"export const a = {\n\ntext!\n", "bang", 24},       // found after an incomplete check
      {"export const a = {\n\ntext\n", "unbalanced", 25},  // still incomplete at the end of the page
      {"export const a = {\n\n\n", "unbalanced", 21},      // only blank lines after it
  };
  for (const Case& c : cases) {
    std::vector<Chunk> lines = lines_of(c.page);
    EsmRead read = read_esm_block(lines, brace_check);
    ASSERT_EQ(read.outcome, EsmRead::Outcome::Error) << c.page;
    EXPECT_EQ(read.error.message, c.message) << c.page;
    EXPECT_EQ(read.error.offset, c.offset) << c.page;
  }
}

TEST(EsmBlockReader, SaysWhichLineEndedTheBlock) {
  std::string page = "import a from \"a\"\nexport {a}\n\nnext\n";
  std::vector<Chunk> lines = lines_of(page);
  EsmBlockReader reader(brace_check);
  EXPECT_EQ(reader.add_line(lines[0]), Step::NeedMore);
  EXPECT_EQ(reader.add_line(lines[1]), Step::NeedMore);
  EXPECT_EQ(reader.add_line(lines[2]), Step::Done);  // the blank line is not part of it
  EXPECT_EQ(reader.block().line_count, 2u);
  // The first line takes 18 bytes and `export {a}` ten more; the line ending after it is not
  // counted.
  EXPECT_EQ(reader.block().end, 28u);

  EsmBlockReader unchecked{EsmCheck{}};  // no check: every block is fine
  EXPECT_EQ(unchecked.add_line(lines[0]), Step::NeedMore);
  // `finish` stands for the end of the page, which closes a block that no blank line has ended.
  EXPECT_EQ(unchecked.finish(), Step::Done);
  EXPECT_EQ(unchecked.block().value, "import a from \"a\"");
}

TEST(ReadEsmBlock, FixtureBlocks) {
  // Fixture pages whose first block ends where the fixture's `mdxjsEsm`
  // node ends, read with a check that accepts balanced braces.
  struct Case {
    std::string name;
    std::size_t end;
  };
  const Case cases[] = {{"esm-blank-inside.mdx", 28}, {"esm-import-export.mdx", 99}, {"esm-export-from.mdx", 52},
                        {"esm-eof-no-newline.mdx", 17}, {"esm-two-blocks.mdx", 17}};
  for (const Case& c : cases) {
    std::optional<testing::FixtureCase> fixture = testing::read_fixture_case("site.jsonl", c.name);
    ASSERT_TRUE(fixture.has_value()) << c.name;
    std::vector<Chunk> lines = lines_of(fixture->source);
    EsmRead read = read_esm_block(lines, brace_check);
    ASSERT_EQ(read.outcome, EsmRead::Outcome::Esm) << c.name;
    EXPECT_EQ(read.block.end, c.end) << c.name;
    // The block opens the page, so the page's text up to `end` must be the value byte for byte.
    EXPECT_EQ(fixture->source.substr(0, c.end), read.block.value) << c.name;
  }
}

}  // namespace
}  // namespace tavelle::markdown::mdx
