#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compile.h"
#include "compiler/source_map.h"
#include "support/fixtures.h"
#include "support/json_reader.h"
#include "support/small_stack.h"

namespace tavelle {
namespace {

// One decoded segment: from `column` of its code line on, the code comes
// from page line `line` (from 0) and UTF-16 column `page_column`, or from
// nowhere when `mapped` is false.
struct Segment {
  long long column = 0;
  bool mapped = false;
  long long source = 0, line = 0, page_column = 0, name = -1;
};

// A Base64 VLQ decoder of the "mappings" field, written from the format's
// description; fails the test on a malformed field.
std::vector<std::vector<Segment>> decode(std::string_view mappings) {
  std::vector<std::vector<Segment>> lines(1);
  long long source = 0, line = 0, page_column = 0, name = 0;
  long long column = 0;
  std::vector<long long> fields;
  long long value = 0;
  int shift = 0;
  auto end_segment = [&] {
    if (fields.empty()) return;
    EXPECT_TRUE(fields.size() == 1 || fields.size() == 4 || fields.size() == 5) << mappings;
    Segment segment;
    column += fields[0];
    segment.column = column;
    if (fields.size() >= 4) {
      segment.mapped = true;
      segment.source = source += fields[1];
      segment.line = line += fields[2];
      segment.page_column = page_column += fields[3];
      if (fields.size() == 5) segment.name = name += fields[4];
    }
    lines.back().push_back(segment);
    fields.clear();
  };
  const std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (char c : mappings) {
    if (c == ',' || c == ';') {
      EXPECT_EQ(shift, 0) << "a number runs into a separator: " << mappings;
      end_segment();
      if (c == ';') {
        lines.emplace_back();
        column = 0;
      }
      continue;
    }
    const std::size_t digit = digits.find(c);
    if (digit == std::string_view::npos) {
      ADD_FAILURE() << "not a Base64 digit: " << c;
      return lines;
    }
    value += static_cast<long long>(digit & 31) << shift;
    if (digit & 32) {
      shift += 5;
    } else {
      fields.push_back(value & 1 ? -(value >> 1) : value >> 1);
      value = 0;
      shift = 0;
    }
  }
  end_segment();
  return lines;
}

// UTF-16 code units of UTF-8 text.
long long utf16_length(std::string_view text) {
  long long units = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 && c <= 0xF4 ? 2 : 1;
  return units;
}

struct CodePlace {
  long long line = 0, column = 0;
};

// The code line (from 0) and UTF-16 column of byte `offset`.
CodePlace code_place(std::string_view code, std::size_t offset) {
  const std::size_t line_start = code.rfind('\n', offset == 0 ? 0 : offset - 1);
  CodePlace place;
  for (std::size_t i = 0; i < offset; ++i) place.line += code[i] == '\n';
  const std::size_t from = line_start == std::string_view::npos || offset == 0 ? 0 : line_start + 1;
  place.column = utf16_length(code.substr(from, offset - from));
  return place;
}

// What a consumer finds for a code place: the last segment of its line at
// or before its column.
std::optional<Segment> lookup(const std::vector<std::vector<Segment>>& lines, CodePlace place) {
  if (place.line >= static_cast<long long>(lines.size())) return std::nullopt;
  std::optional<Segment> found;
  for (const Segment& segment : lines[static_cast<std::size_t>(place.line)])
    if (segment.column <= place.column) found = segment;
  return found;
}

struct Mapped {
  std::string code;
  SourceMap map;
  std::vector<std::vector<Segment>> lines;
};

Mapped compile_mapped(const std::string& page, const char* path = "docs/page.mdx") {
  CompileOutcome outcome = compileDocument({page, path, false, "docs", true});
  Mapped out;
  if (!outcome.result || !outcome.result->map) {
    ADD_FAILURE() << "no result or no map for " << page;
    return out;
  }
  for (const Diagnostic& d : outcome.diagnostics) ADD_FAILURE() << d.reason;
  out.code = outcome.result->code;
  out.map = *outcome.result->map;
  out.lines = decode(out.map.mappings);
  return out;
}

// A token of the code, `at` bytes into the first occurrence of `needle`,
// and where it comes from: page line counted from 1, UTF-16 column from 0
// (-1: from nowhere), and the identifier the segment names (may be empty).
struct Token {
  const char* needle;
  std::size_t at;
  long long line;
  long long column;
  const char* name;
};

void expect_tokens(const Mapped& mapped, const std::vector<Token>& tokens) {
  for (const Token& token : tokens) {
    const std::size_t found = mapped.code.find(token.needle);
    ASSERT_NE(found, std::string::npos) << token.needle << " not in\n" << mapped.code;
    const CodePlace place = code_place(mapped.code, found + token.at);
    std::optional<Segment> segment = lookup(mapped.lines, place);
    if (token.column < 0) {
      EXPECT_TRUE(!segment || !segment->mapped) << token.needle << " maps to line " << segment->line + 1;
      continue;
    }
    ASSERT_TRUE(segment && segment->mapped) << token.needle << " maps to nothing";
    EXPECT_EQ(segment->source, 0) << token.needle;
    EXPECT_EQ(segment->line + 1, token.line) << token.needle;
    EXPECT_EQ(segment->page_column, token.column) << token.needle;
    std::string name;
    if (segment->name >= 0 && segment->name < static_cast<long long>(mapped.map.names.size()))
      name = mapped.map.names[static_cast<std::size_t>(segment->name)];
    EXPECT_EQ(name, token.name) << token.needle;
  }
}

TEST(SourceMap, TokensMapToTheirPagePlacesInUtf16Columns) {
  // "Ça va 😀 " is 12 bytes and 9 UTF-16 code units: the link starts at
  // column 9. "Ünïcødé 😀 " before the second link: 17 bytes, 11 units.
  const std::string page =
      "import {Chart} from './chart.js'\n"
      "\n"
      "# Ünïcode 😀 heading\n"
      "\n"
      "Ça va 😀 [the guide](./guide.md) and more.\n"
      "\n"
      "<Chart data={props.values} title=\"t\" />\n"
      "\n"
      "Ünïcødé 😀 [x](y) {1 + 2} ![i](./i.png)\n"
      "\n"
      "export function Foo() {\n"
      "  return 1\n"
      "}\n";
  const Mapped mapped = compile_mapped(page);
  expect_tokens(mapped, {
      {"import {Chart} from \"./chart.js\"", 0, 1, 0, ""},
      {"import {Chart} from \"./chart.js\"", 8, 1, 8, "Chart"},
      {"import {Chart} from \"./chart.js\"", 20, 1, 20, ""},
      {"<_components.h1", 0, 3, 0, ""},
      {"{\"Ünïcode 😀 heading\"}", 0, 3, 2, ""},
      {"<_components.p>{\"Ça va", 0, 5, 0, ""},
      {"{\"Ça va", 0, 5, 0, ""},
      {"<_components.a href=\"/guide\"", 0, 5, 9, ""},
      {"{\"the guide\"}", 0, 5, 10, ""},
      {"</_components.a>{\" and more.\"}", 0, 5, 9, ""},
      {"{\" and more.\"}", 0, 5, 32, ""},
      {"<Chart data", 0, 7, 0, ""},
      {"data={props", 0, 7, 7, ""},
      {"title=\"t\"", 0, 7, 27, ""},
      {"props.values", 0, 7, 13, "props"},
      {"props.values", 5, 7, 13, ""},
      {"props.values", 6, 7, 19, "values"},
      {"<_components.a href=\"/y\"", 0, 9, 11, ""},
      {"{1 + 2}", 0, 9, 18, ""},
      {"1 + 2", 0, 9, 19, ""},
      {"1 + 2", 4, 9, 23, ""},
      {"<img src={image_0}", 0, 9, 26, ""},
      {"export function Foo", 0, 11, 0, ""},
      {"export function Foo", 16, 11, 16, "Foo"},
      {"return 1;", 0, 12, 2, ""},
      // The closing brace's line begins inside the function's body.
      {"return 1;\n}", 10, 11, 22, ""},
      // Scaffolding: the provider import, the content function, and what
      // follows the page's JSX on its line.
      {"import {useMDXComponents", 0, 0, -1, ""},
      {"import image_0", 0, 0, -1, ""},
      {"function _createMdxContent", 0, 0, -1, ""},
      {"</>;", 3, 0, -1, ""},
      {"export default MDXContent", 0, 0, -1, ""},
  });
  EXPECT_EQ(mapped.map.names, (std::vector<std::string>{"Chart", "Foo", "props", "values"}));
}

// Names are listed once each, in the order the code first gives them, and
// every segment names its own: past the first few (which are looked up
// differently from the rest) as well.
TEST(SourceMap, EveryNameIsListedOnceAndEachSegmentNamesItsOwn) {
  constexpr int kNames = 40;
  std::vector<std::string> expected;
  for (int i = 0; i < kNames; ++i) {
    std::string name = "v";
    name += std::to_string(i);
    expected.push_back(name);
  }
  std::string page = "{[";
  for (int round = 0; round < 2; ++round) {
    for (const std::string& name : expected) {
      page += name;
      page += ", ";
    }
  }
  page += "]}\n";
  const Mapped mapped = compile_mapped(page);
  EXPECT_EQ(mapped.map.names, expected);
  // The `n`th place of a name in a text, as a whole word.
  auto place_of = [](std::string_view text, const std::string& name, int n) {
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
      const std::size_t end = at + name.size();
      if ((end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]))) && n-- == 0) return at;
    }
    return std::string_view::npos;
  };
  for (int i = 0; i < kNames; ++i) {
    const std::string& name = expected[static_cast<std::size_t>(i)];
    for (int n = 0; n < 2; ++n) {
      const std::size_t in_code = place_of(mapped.code, name, n), in_page = place_of(page, name, n);
      ASSERT_NE(in_code, std::string::npos) << name << " " << n << " in\n" << mapped.code;
      const std::optional<Segment> segment = lookup(mapped.lines, code_place(mapped.code, in_code));
      ASSERT_TRUE(segment && segment->mapped) << name;
      EXPECT_EQ(segment->page_column, static_cast<long long>(in_page)) << name;
      ASSERT_GE(segment->name, 0) << name;
      ASSERT_LT(segment->name, static_cast<long long>(mapped.map.names.size())) << name;
      EXPECT_EQ(mapped.map.names[static_cast<std::size_t>(segment->name)], name);
    }
  }
}

TEST(SourceMap, TextAfterPiecesOfDeepJsxMapsToItsOwnElements) {
  // 300 nested quotes are printed as several pieces spliced together: every
  // closing tag still maps to its own quote, which begins two bytes further
  // for each level.
  constexpr int kDepth = 300;
  std::string page;
  for (int i = 0; i < kDepth; ++i) page += "> ";
  page += "deep\n\nafter\n";
  const Mapped mapped = compile_mapped(page, "docs/page.md");
  std::vector<std::size_t> closings;
  const std::string closing = "</_components.blockquote>";
  for (std::size_t at = mapped.code.find(closing); at != std::string::npos; at = mapped.code.find(closing, at + 1))
    closings.push_back(at);
  ASSERT_EQ(closings.size(), static_cast<std::size_t>(kDepth));
  for (int i = 0; i < kDepth; ++i) {
    std::optional<Segment> segment = lookup(mapped.lines, code_place(mapped.code, closings[i]));
    ASSERT_TRUE(segment && segment->mapped) << i;
    EXPECT_EQ(segment->line, 0) << i;
    EXPECT_EQ(segment->page_column, 2 * (kDepth - 1 - i)) << i;
  }
  expect_tokens(mapped, {{"{\"deep\"}", 0, 1, 2 * kDepth, ""}, {"<_components.p>{\"after\"}", 0, 3, 0, ""}});
}

// Recording the map takes more stack: deep pages still print on the
// smallest stack the module is meant for, to the same code.
TEST(SourceMap, DeepPagesGiveTheSameCodeOnA64KiBStack) {
  auto nested = [](const char* open, const char* inner, const char* close, int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
  };
  struct Case {
    const char* name;
    std::string value;
    const char* path;
  } cases[] = {
      {"block quotes", nested("> ", "a", "", 20000), "page.md"},
      {"list items", nested("- ", "a", "", 20000), "page.md"},
      {"JSX elements", nested("<a>", "{x}", "</a>", 20000), "page.mdx"},
  };
  testing::run_on_small_stack(
      [&] {
        for (const Case& c : cases) {
          CompileOutcome plain = compileDocument({c.value, c.path, false, "."});
          CompileOutcome mapped = compileDocument({c.value, c.path, false, ".", true});
          ASSERT_TRUE(plain.result && mapped.result && mapped.result->map) << c.name;
#ifndef TAVELLE_SANITIZE
          // (Sanitizer frames are several times larger: there either may
          // run out of stack, and says so.)
          EXPECT_TRUE(mapped.diagnostics.empty()) << c.name << ": " << mapped.diagnostics.front().reason;
#endif
          EXPECT_EQ(plain.result->code, mapped.result->code) << c.name;
        }
      },
      64 * 1024);
}

TEST(SourceMap, BytesReplacedInTheCodeKeepTheTokensAfterThemInPlace) {
  // Through the C++ API a page may hold bytes that are no UTF-8; the code
  // gets U+FFFD for each (three bytes for one), and one UTF-16 unit.
  const std::string page = "a\xFF\xFE b [x](y)\n";
  const Mapped mapped = compile_mapped(page, "docs/page.md");
  ASSERT_NE(mapped.code.find("a\xEF\xBF\xBD\xEF\xBF\xBD b "), std::string::npos) << mapped.code;
  expect_tokens(mapped, {{"<_components.a href=\"/y\"", 0, 1, 6, ""}, {"{\"x\"}", 0, 1, 7, ""}});
}

TEST(SourceMap, PageLineEndingsOfEveryKindCountAsLines) {
  const Mapped mapped = compile_mapped("# a\r\n\r\nb\r\rc\n\nd", "docs/page.md");
  expect_tokens(mapped, {{"<_components.h1", 0, 1, 0, ""},
                         {"<_components.p>{\"b\"}", 0, 3, 0, ""},
                         {"<_components.p>{\"c\"}", 0, 5, 0, ""},
                         {"<_components.p>{\"d\"}", 0, 7, 0, ""}});
}

// The line (from 0) and UTF-16 column of byte `offset`, counted one byte
// at a time; `ecmascript`: U+2028 and U+2029 end lines too.
CodePlace naive_place(std::string_view text, std::size_t offset, bool ecmascript) {
  CodePlace place;
  std::size_t start = 0;
  for (std::size_t i = 0; i < offset;) {
    std::size_t ending = 0;
    if (text[i] == '\n') ending = 1;
    if (text[i] == '\r') ending = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    if (ecmascript && text.substr(i, 2) == "\xE2\x80" && i + 2 < text.size() &&
        (text[i + 2] == '\xA8' || text[i + 2] == '\xA9'))
      ending = 3;
    if (ending == 0) {
      ++i;
      continue;
    }
    i += ending;
    start = i;
    ++place.line;
  }
  place.column = utf16_length(text.substr(start, offset - start));
  return place;
}

// Pages and code of every mix of plain text, characters of two, three and
// four bytes and line endings of every kind, in runs of every length (so
// that they fall on either side of the walks' 16-byte blocks), with
// mappings that go on into the page, back to a place mapped before, back
// to one never mapped, and to no place: every mapping's code place finds a
// segment for its own page place, as counted byte by byte.
TEST(SourceMap, SegmentsLandWhereTheirMappingsPointInMixedText) {
  const std::vector<std::string_view> page_pieces = {"a", "abcdefghijklmnopq", "\xC3\xA9", "\xE2\x82\xAC",
                                                     "\xF0\x9F\x98\x80", "\n", "\r\n", "\r", "\xE2\x80\xA8"};
  const std::vector<std::string_view> code_pieces = {"x", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "\xC3\xA9",
                                                     "\xE2\x80\xA6", "\xF0\x9F\x98\x80", "\n", "\r\n", "\r",
                                                     "\xE2\x80\xA8", "\xE2\x80\xA9"};
  std::mt19937 random(15);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int round = 0; round < 300; ++round) {
    // The text and the offsets where its characters begin.
    auto make = [&](const std::vector<std::string_view>& pieces, std::string& text, std::vector<std::size_t>& starts) {
      const std::size_t count = 1 + pick(60);
      for (std::size_t i = 0; i < count; ++i) {
        std::string_view piece = pieces[pick(pieces.size())];
        // (a "\r" and a "\n" after it are one line ending, with no
        // character starting between them)
        while (!text.empty() && text.back() == '\r' && piece.front() == '\n') piece = pieces[pick(pieces.size())];
        starts.push_back(text.size());
        text += piece;
      }
      starts.push_back(text.size());
    };
    std::string page, code;
    std::vector<std::size_t> page_starts, code_starts;
    make(page_pieces, page, page_starts);
    make(code_pieces, code, code_starts);
    std::vector<ecmascript::Mapping> mappings;
    std::vector<std::uint32_t> mapped_before;
    std::uint32_t last = 0;
    for (std::size_t at : code_starts) {
      if (pick(3) == 0) continue;
      std::uint32_t source = 0;
      switch (pick(4)) {
        case 0:  // on into the page
          source = static_cast<std::uint32_t>(page_starts[std::min(page_starts.size() - 1,
                                                                   pick(page_starts.size()))]) + 1;
          if (source < last) source = last;
          break;
        case 1:  // back to a place mapped before
          if (!mapped_before.empty()) source = mapped_before[pick(mapped_before.size())];
          break;
        case 2:  // anywhere in the page, often where nothing mapped before
          source = static_cast<std::uint32_t>(page_starts[pick(page_starts.size())]) + 1;
          break;
        default:  // to no place
          break;
      }
      if (!mappings.empty() && mappings.back().source == source) continue;
      if (source != 0) {
        mapped_before.push_back(source);
        last = std::max(last, source);
      }
      mappings.push_back({at, source, {}});
    }
    const LocationIndex location(page);
    const SourceMap map = buildSourceMap(code, mappings, page, location);
    const std::vector<std::vector<Segment>> lines = decode(map.mappings);
    for (const ecmascript::Mapping& mapping : mappings) {
      // A mapping at the very end of the code holds for no text.
      if (mapping.generated == code.size()) continue;
      const CodePlace code_place = naive_place(code, mapping.generated, true);
      const std::optional<Segment> segment = lookup(lines, code_place);
      SCOPED_TRACE(::testing::Message() << "round " << round << ", code byte " << mapping.generated << ", page byte "
                                      << mapping.source - 1);
      if (mapping.source == 0) {
        EXPECT_TRUE(!segment || !segment->mapped);
        continue;
      }
      ASSERT_TRUE(segment && segment->mapped);
      EXPECT_EQ(segment->column, code_place.column);
      const CodePlace page_place = naive_place(page, mapping.source - 1, false);
      EXPECT_EQ(segment->line, page_place.line);
      EXPECT_EQ(segment->page_column, page_place.column);
    }
  }
}

TEST(SourceMap, VlqNumbers) {
  struct Case {
    long long value;
    const char* text;
  } cases[] = {{0, "A"},      {1, "C"},         {-1, "D"},         {15, "e"},
               {-15, "f"},    {16, "gB"},       {-16, "hB"},       {511, "+f"},
               {512, "ggB"},  {1000000000, "gglrz7B"}, {-2147483648LL, "hgggggE"}};
  for (const Case& c : cases) {
    std::string out;
    appendVlq(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
  }
}

TEST(SourceMap, OnlyWhenAsked) {
  CompileOutcome outcome = compileDocument({"# a", "docs/a.md", false, "docs"});
  ASSERT_TRUE(outcome.result);
  EXPECT_FALSE(outcome.result->map);
}

// Over real pages: asking for the map leaves the code as it is, and every
// segment is well formed and lands inside the page.
TEST(FixtureSourceMap, RealPagesKeepTheirCodeAndMapInsideThePage) {
  for (const char* file : {"pages-vue.jsonl", "pages-mdxdocs.jsonl"}) {
    for (const std::string& record : testing::fixture_records(file)) {
      std::optional<json::Value> value = json::parse(record);
      ASSERT_TRUE(value);
      const json::Value* source = value->find("source");
      const json::Value* name = value->find("name");
      ASSERT_TRUE(source && name);
      std::string_view base = name->text;
      base = base.substr(0, base.rfind('.'));
      for (const char* suffix : {".mdx", ".md"}) {
        const std::string path = "docs/" + std::string(base) + suffix;
        CompileOutcome plain = compileDocument({source->text, path, false, "docs"});
        CompileOutcome mapped = compileDocument({source->text, path, false, "docs", true});
        ASSERT_TRUE(plain.result && mapped.result && mapped.result->map) << path;
        EXPECT_EQ(plain.result->code, mapped.result->code) << path;
        const std::vector<std::vector<Segment>> lines = decode(mapped.result->map->mappings);
        std::vector<std::string_view> page_lines, code_lines;
        LocationIndex index(source->text);
        const std::vector<std::uint32_t>& ends = index.entries();
        std::size_t start = 0;
        for (std::size_t end : ends) {
          page_lines.push_back(std::string_view(source->text).substr(start, end - start));
          start = end;
        }
        std::string_view code = mapped.result->code;
        for (std::size_t at = 0; at <= code.size();) {
          std::size_t end = std::min(code.find('\n', at), code.size());
          code_lines.push_back(code.substr(at, end - at));
          at = end + 1;
        }
        ASSERT_LE(lines.size(), code_lines.size()) << path;
        std::size_t mapped_segments = 0;
        for (std::size_t l = 0; l < lines.size(); ++l) {
          long long previous = -1;
          for (const Segment& segment : lines[l]) {
            EXPECT_GT(segment.column, previous) << path << " code line " << l;
            EXPECT_LE(segment.column, utf16_length(code_lines[l])) << path << " code line " << l;
            previous = segment.column;
            if (!segment.mapped) continue;
            ++mapped_segments;
            EXPECT_EQ(segment.source, 0);
            ASSERT_GE(segment.line, 0);
            ASSERT_LT(segment.line, static_cast<long long>(page_lines.size())) << path;
            EXPECT_LE(segment.page_column, utf16_length(page_lines[static_cast<std::size_t>(segment.line)]))
                << path << " page line " << segment.line + 1;
            EXPECT_LT(segment.name, static_cast<long long>(mapped.result->map->names.size()));
          }
        }
        // A page rejected as MDX has the code of the empty page.
        if (mapped.diagnostics.empty()) {
          EXPECT_GT(mapped_segments, 0u) << path;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavelle
