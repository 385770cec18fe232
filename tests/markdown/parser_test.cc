// Behaviour of the parser beyond the conformance runs: construct switches,
// spans, line endings, frontmatter placement, and robustness on hostile and
// deeply nested input (also on a thread with a small stack).

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "markdown/parser.h"
#include "support/mdast_json.h"
#include "support/small_stack.h"

namespace {

using tavelle::markdown::ParseOptions;
using tavelle::mdast::Node;
using tavelle::mdast::NodeType;

ParseOptions gfm_options() {
  ParseOptions options;
  auto& c = options.constructs;
  c.frontmatter = c.gfm_autolink_literal = c.gfm_footnote_definition = c.gfm_label_start_footnote = true;
  c.gfm_strikethrough = c.gfm_table = c.gfm_task_list_item = true;
  return options;
}

std::string dump(std::string_view source, const ParseOptions& options) {
  auto result = tavelle::markdown::parse(source, options);
  auto* document = std::get_if<tavelle::mdast::Document>(&result);
  if (document == nullptr) return "error";
  std::string out;
  tavelle::markdown::write_mdast_json(document->root, out);
  return out;
}

std::vector<NodeType> child_types(std::string_view source, const ParseOptions& options) {
  auto result = tavelle::markdown::parse(source, options);
  std::vector<NodeType> types;
  auto& document = std::get<tavelle::mdast::Document>(result);
  for (Node* child : tavelle::mdast::children(document.root)) types.push_back(child->type);
  return types;
}

TEST(Constructs, SwitchedOffConstructsAreNotRecognised) {
  struct Case {
    const char* source;
    void (*switch_off)(ParseOptions&);
    NodeType on, off;
  };
  const Case cases[] = {
      {"a\n\n    code\n", [](ParseOptions& o) { o.constructs.code_indented = false; }, NodeType::Code, NodeType::Paragraph},
      {"<div>\nx\n</div>\n", [](ParseOptions& o) { o.constructs.html_flow = false; }, NodeType::Html, NodeType::Paragraph},
      {"> quote\n", [](ParseOptions& o) { o.constructs.block_quote = false; }, NodeType::Blockquote, NodeType::Paragraph},
      {"- item\n", [](ParseOptions& o) { o.constructs.list_item = false; }, NodeType::List, NodeType::Paragraph},
      {"***\n", [](ParseOptions& o) { o.constructs.thematic_break = false; }, NodeType::ThematicBreak, NodeType::Paragraph},
      {"# h\n", [](ParseOptions& o) { o.constructs.heading_atx = false; }, NodeType::Heading, NodeType::Paragraph},
      {"```\nx\n```\n", [](ParseOptions& o) { o.constructs.code_fenced = false; }, NodeType::Code, NodeType::Paragraph},
  };
  for (const Case& c : cases) {
    ParseOptions options;
    std::vector<NodeType> on = child_types(c.source, options);
    c.switch_off(options);
    std::vector<NodeType> off = child_types(c.source, options);
    ASSERT_FALSE(on.empty()) << c.source;
    ASSERT_FALSE(off.empty()) << c.source;
    EXPECT_EQ(on.back(), c.on) << c.source;
    EXPECT_EQ(off.back(), c.off) << c.source;
  }
}

TEST(Constructs, InlineSwitches) {
  ParseOptions options;
  options.constructs.html_text = false;
  options.constructs.autolink = false;
  EXPECT_EQ(dump("a <b> <http://x.y>", options),
            R"({"type":"root","position":[0,18],"children":[{"type":"paragraph","position":[0,18],"children":[{"type":"text","value":"a <b> <http://x.y>","position":[0,18]}]}]})");
  ParseOptions gfm = gfm_options();
  // one tilde stays text, two strike through
  EXPECT_EQ(dump("~a~ ~~b~~", gfm),
            R"({"type":"root","position":[0,9],"children":[{"type":"paragraph","position":[0,9],"children":[{"type":"text","value":"~a~ ","position":[0,4]},{"type":"delete","position":[4,9],"children":[{"type":"text","value":"b","position":[6,7]}]}]}]})");
}

TEST(Spans, OffsetsFollowEveryLineEnding) {
  for (const std::string_view eol : {"\n", "\r\n", "\r"}) {
    std::string source = std::string("a") + std::string(eol) + std::string(eol) + "# b";
    auto result = tavelle::markdown::parse(source, ParseOptions{});
    auto& document = std::get<tavelle::mdast::Document>(result);
    Node* heading = document.root->last_child;
    ASSERT_EQ(heading->type, NodeType::Heading) << eol;
    EXPECT_EQ(heading->span.start, 1 + 2 * eol.size()) << eol;
    EXPECT_EQ(heading->first_child->span.start, heading->span.start + 2) << eol;
    EXPECT_EQ(heading->first_child->span.end, source.size()) << eol;
  }
}

TEST(Spans, PagesTooLargeForThemAreRefused) {
  // The page is refused before any byte of it is read: a mapping that is
  // never touched stands in for it.
  const std::size_t size = std::size_t{UINT32_MAX};
  void* page = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (page == MAP_FAILED) GTEST_SKIP() << "no room to map the page";
  auto result = tavelle::markdown::parse(std::string_view(static_cast<const char*>(page), size), ParseOptions{});
  munmap(page, size);
  auto* error = std::get_if<tavelle::markdown::ParseError>(&result);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(error->message.find("4 GB"), std::string::npos) << error->message;
  EXPECT_EQ(error->point.line, 1u);
}

TEST(Text, SoftBreaksKeepTheLineEndingAsWritten) {
  EXPECT_EQ(dump("a  \r\nb\rc", ParseOptions{}),
            R"({"type":"root","position":[0,8],"children":[{"type":"paragraph","position":[0,8],"children":[{"type":"text","value":"a","position":[0,1]},{"type":"break","position":[1,5]},{"type":"text","value":"b\rc","position":[5,8]}]}]})");
}

TEST(Frontmatter, OnlyAtTheVeryStart) {
  ParseOptions options = gfm_options();
  EXPECT_EQ(child_types("---\na: 1\n---\n", options), std::vector<NodeType>{NodeType::Yaml});
  EXPECT_EQ(child_types("+++\na = 1\n+++\n", options), std::vector<NodeType>{NodeType::Toml});
  // later, or unclosed, the fences are other blocks
  EXPECT_EQ(child_types("x\n\n---\na: 1\n---\n", options),
            (std::vector<NodeType>{NodeType::Paragraph, NodeType::ThematicBreak, NodeType::Heading}));
  EXPECT_EQ(child_types("---\na: 1\n", options), (std::vector<NodeType>{NodeType::ThematicBreak, NodeType::Paragraph}));
}

TEST(Footnotes, ReferenceNeedsADefinition) {
  ParseOptions options = gfm_options();
  std::string out = dump("[^a] [^b]\n\n[^A]: note\n", options);
  EXPECT_NE(out.find(R"("type":"footnoteReference","identifier":"a","label":"a")"), std::string::npos) << out;
  EXPECT_NE(out.find(R"([^b])"), std::string::npos) << out;
}

TEST(Links, LongDestinationsEndWhereShortOnesDo) {
  // the byte that matters lies past the first sixteen of the destination,
  // with more text behind it
  struct Case {
    std::string rest;  // after "https://example.com/"
    const char* url;   // nullptr: no link
  };
  const std::vector<Case> cases = {
      {"a/b", "https://example.com/a/b"},
      {"x y", nullptr},
      {"x\ty", nullptr},
      {"x\x7fy", nullptr},
      {"(x)y", "https://example.com/(x)y"},
      {"x\\)y", "https://example.com/x)y"},
      {"\xC3\xA9t\xC3\xA9", "https://example.com/\xC3\xA9t\xC3\xA9"},
  };
  for (const Case& c : cases) {
    std::string out = dump("[a](https://example.com/" + c.rest + ") and more text after it\n", ParseOptions{});
    if (c.url == nullptr) {
      EXPECT_EQ(out.find(R"("type":"link")"), std::string::npos) << c.rest << ": " << out;
    } else {
      EXPECT_NE(out.find(std::string(R"("type":"link","url":")") + c.url + "\""), std::string::npos)
          << c.rest << ": " << out;
    }
  }
}

TEST(Labels, MatchAfterFullCaseFolding) {
  std::string out = dump("[ẞ]\n\n[SS]: /u\n", ParseOptions{});
  EXPECT_NE(out.find(R"("type":"linkReference")"), std::string::npos) << out;
}

// Runs `body` on a thread with a 1 MiB stack, as thread pools give.
void on_small_stack(const std::function<void()>& body) { tavelle::testing::run_on_small_stack(body, 1 << 20); }

std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (std::size_t i = 0; i < count; ++i) out.append(unit);
  return out;
}

std::vector<std::string> deep_inputs() {
  const std::size_t n = 100000;
  return {
      repeat(">", n) + " a\n",
      repeat("- ", n) + "a\n",
      repeat("*", n) + "a" + repeat("*", n) + "\n",
      repeat("*a ", n) + repeat(" a*", n) + "\n",
      repeat("[", n) + "a" + repeat("](b)", n) + "\n",
      repeat("![a", n) + repeat("](b)", n) + "\n",
      repeat("[a", n) + repeat("]", n) + "\n",
      repeat("> - ", n / 2) + "a\n" + repeat(">", n / 2) + " b\n",
  };
}

std::vector<std::string> deep_mdx_inputs() {
  const std::size_t n = 100000;
  return {
      repeat("<a>\n", n) + repeat("</a>\n", n),
      "x " + repeat("<a>", n) + repeat("</a>", n) + "\n",
      "x " + repeat("{", n) + repeat("}", n) + "\n",
      repeat("<a>\n", n),
      repeat("> <a>\n", 10) + repeat("{", n),
  };
}

void parse_and_dump_all() {
  ParseOptions mdx_options = gfm_options();
  auto& k = mdx_options.constructs;
  k.code_indented = k.html_flow = k.html_text = k.autolink = false;
  k.mdx_esm = k.mdx_expression_flow = k.mdx_expression_text = k.mdx_jsx_flow = k.mdx_jsx_text = true;
  for (const std::string& input : deep_mdx_inputs()) {
    auto result = tavelle::markdown::parse(input, mdx_options);
    if (auto* document = std::get_if<tavelle::mdast::Document>(&result)) {
      std::string out;
      tavelle::markdown::write_mdast_json(document->root, out);
      EXPECT_FALSE(out.empty());
    } else {
      EXPECT_FALSE(std::get<tavelle::markdown::ParseError>(result).message.empty());
    }
  }
  ParseOptions options = gfm_options();
  for (const std::string& input : deep_inputs()) {
    auto result = tavelle::markdown::parse(input, options);
    auto* document = std::get_if<tavelle::mdast::Document>(&result);
    ASSERT_NE(document, nullptr);
    std::string out;
    tavelle::markdown::write_mdast_json(document->root, out);
    EXPECT_FALSE(out.empty());
  }
}

TEST(Nesting, HundredThousandLevelsOnTheMainThread) { parse_and_dump_all(); }

TEST(Nesting, HundredThousandLevelsOnASmallStack) { on_small_stack(parse_and_dump_all); }

ParseOptions mdx_options() {
  ParseOptions options;
  auto& k = options.constructs;
  k.code_indented = k.html_flow = k.html_text = k.autolink = false;
  k.mdx_esm = k.mdx_expression_flow = k.mdx_expression_text = k.mdx_jsx_flow = k.mdx_jsx_text = true;
  return options;
}

TEST(Mdx, RejectionsSayWhereAndWhat) {
  const ParseOptions options = mdx_options();
  struct Case {
    const char* source;
    std::size_t line, column;
    const char* words;
  };
  const Case cases[] = {
      {"a <1\n", 1, 4, "before name"},
      {"a\n\n{b\n", 4, 1, "closing brace"},  // at the end of the page
      {"<a></b>\n", 1, 4, "`</b>`"},
      {"<Foo>\n\ntext\n", 1, 1, "`<Foo>`"},
      // a flow construct that runs on into a line without the container
      // prefix, placed after the prefixes the line has
      {"> {a\nb}\n", 2, 1, "lazy line in expression in container"},
      {"* {1 +\n2}\n", 2, 1, "lazy line in expression in container"},
      {"> <A\nb/>\n", 2, 1, "lazy line in tag in container"},
      {"> {\n\n> }\n", 2, 1, "prefixed with `>`"},
      {"- > <A b={1}\r\n  c/>\r\n", 2, 3, "lazy line in tag"},
      {"1. {\n   a\n  b}\n", 3, 1, "lazy line in expression"},
  };
  for (const Case& c : cases) {
    auto result = tavelle::markdown::parse(c.source, options);
    auto* error = std::get_if<tavelle::markdown::ParseError>(&result);
    ASSERT_NE(error, nullptr) << c.source;
    EXPECT_EQ(error->point.line, c.line) << c.source;
    EXPECT_EQ(error->point.column, c.column) << c.source;
    EXPECT_NE(error->message.find(c.words), std::string::npos) << error->message;
  }
}

// The values of expressions and expression attributes in page order, with
// their offset maps.
void collect_values(const Node* node, std::vector<std::pair<std::string_view, tavelle::mdast::OffsetMap>>& out) {
  if (node->type == NodeType::MdxFlowExpression || node->type == NodeType::MdxTextExpression)
    out.push_back({node->value, node->offset_map()});
  for (const auto& attribute : node->attributes()) {
    if (!attribute.offset_map.empty()) out.push_back({attribute.value, attribute.offset_map});
  }
  for (const Node* child : tavelle::mdast::children(node)) collect_values(child, out);
}

TEST(Mdx, ValuesAcrossLinesSkipContainerPrefixesAndMapBackToThePage) {
  const ParseOptions options = mdx_options();
  struct Case {
    std::string source;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"> {\n>   a +\n>   b\n> }\n", {"\na +\nb\n"}},
      // more lines, and so more pieces of the page, than the map keeps on
      // the stack
      {"> {\n>   1\n>   2\n>   3\n>   4\n>   5\n>   6\n>   7\n>   8\n>   9\n> }\n", {"\n1\n2\n3\n4\n5\n6\n7\n8\n9\n"}},
      {"- <Y\n    b={2 +\n    3}\n  />\n", {"2 +\n3"}},
      // a tab after `>` or in a list item's indentation is consumed in part
      {">\t{\n>\t\ta\n>\t}\n", {"\n\ta\n"}},
      {"- {\n\t1}\n", {"\n1"}},
      {"-\t{\n\t\t1}\n", {"\n\t1"}},
      {"> - <A b={1 +\n>  \t2} />\n", {"1 +\n2"}},
      // a tab that reaches past the indentation taken off stays whole
      {"   > {\n   >\ta}\n", {"\n\ta"}},
      // blank lines continue a list item, also inside a block quote
      {"- {\n\n  }\n", {"\n\n"}},
      {"> - {\n>\n>   a}\n", {"\n\na"}},
      // every line ending, in flow and text values
      {"> {\r\n>   a\r\n> }\r\n", {"\r\na\r\n"}},
      {"> {\r>   a\r> }\r", {"\ra\r"}},
      {"a {b\r\nc} d\r\n", {"b\r\nc"}},
      {">\ta {b\r>\tc}\r", {"b\rc"}},
      {"<A b={1 +\r\n  2} {...c\r\n} d=\"&amp;\" />\r\n", {"1 +\r\n2", "...c\r\n"}},
      {"x <A b={&amp;\r\n  c} /> y\r\n", {"&amp;\r\nc"}},
      // a line is judged whole before its tags count: here the closing tag
      // is part of a text expression
      {"{\n</A>}/> x\n", {"\n</A>"}},
  };
  for (const Case& c : cases) {
    auto result = tavelle::markdown::parse(c.source, options);
    auto* document = std::get_if<tavelle::mdast::Document>(&result);
    ASSERT_NE(document, nullptr) << c.source << ": " << std::get<tavelle::markdown::ParseError>(result).message;
    std::vector<std::pair<std::string_view, tavelle::mdast::OffsetMap>> found;
    collect_values(document->root, found);
    ASSERT_EQ(found.size(), c.values.size()) << c.source;
    for (std::size_t v = 0; v < found.size(); ++v) {
      const auto& [value, map] = found[v];
      EXPECT_EQ(value, c.values[v]) << c.source;
      // every byte of a value maps back to the same byte of the page
      ASSERT_FALSE(map.empty()) << c.source;
      std::size_t pair = 0;
      for (std::size_t o = 0; o < value.size(); ++o) {
        while (pair + 1 < map.size() && map[pair + 1].value_offset <= o) ++pair;
        std::size_t at = o - map[pair].value_offset + map[pair].page_offset;
        ASSERT_LT(at, c.source.size()) << c.source;
        EXPECT_EQ(c.source[at], value[o]) << c.source << " at " << o;
      }
    }
  }
}

TEST(Hostile, OddInputNeverFails) {
  ParseOptions options = gfm_options();
  const std::string inputs[] = {
      std::string("\0\0\r\r\n\t>\t-\t\t[\\\0", 14),
      "\xFF\xFE\xC3 *\xE2\x82 _\xF0\x9F",
      "|a|\n|-|\n" + repeat("|", 5000) + "\n",
      repeat("[a]: <", 3000),
      repeat("<a b='", 3000),
      repeat("&#x", 3000) + repeat(";", 10),
      "- [ ]\n- [x]\n- [X] \n",
      "```\n",
      "\xEF\xBB\xBF---\n---\n",
  };
  for (const std::string& input : inputs) {
    auto result = tavelle::markdown::parse(input, options);
    ASSERT_NE(std::get_if<tavelle::mdast::Document>(&result), nullptr);
  }
}

// The search for emphasis openers passes over each delimiter run a bounded
// number of times, whatever mix of `*`, `_` and `~` runs the page holds: ten
// times the page is at most twelve times the work (counted, not timed).
TEST(Hostile, EmphasisOpenerSearchGrowsWithThePage) {
  struct Shape {
    const char* name;
    std::string (*make)(std::size_t n);
  };
  const Shape shapes[] = {
      {"*a _ … x … _ a*", [](std::size_t n) { return repeat("*a _", n) + "x" + repeat("_ a*", n); }},
      {"_a * … x … * a_", [](std::size_t n) { return repeat("_a *", n) + "x" + repeat("* a_", n); }},
      {"**a * … x … * a**", [](std::size_t n) { return repeat("**a *", n) + "x" + repeat("* a**", n); }},
      {"*a ~~ … x … ~~ a*", [](std::size_t n) { return repeat("*a ~~", n) + "x" + repeat("~~ a*", n); }},
      {"*a … a*", [](std::size_t n) { return repeat("*a ", n) + repeat(" a*", n); }},
      {"*a**", [](std::size_t n) { return repeat("*a**", n); }},
      {"a*_", [](std::size_t n) { return repeat("a*_", n); }},
  };
  ParseOptions options = gfm_options();
  auto work = [&](const std::string& page) {
    tavelle::markdown::ParseWork counted;
    options.work = &counted;
    auto result = tavelle::markdown::parse(page, options);
    EXPECT_NE(std::get_if<tavelle::mdast::Document>(&result), nullptr);
    return counted.emphasis_steps;
  };
  for (const Shape& shape : shapes) {
    std::size_t small = work(shape.make(1000));
    std::size_t large = work(shape.make(10000));
    EXPECT_LE(large, 12 * small + 100) << shape.name << ": " << small << " then " << large;
  }
}

// ESM that stays incomplete is checked again at every blank line; the
// checks of a page read a bounded multiple of it, so ten times the page is
// at most about ten times the checking (counted, not timed). Without the
// bound both shapes cost the square of the page.
TEST(Hostile, EsmLeftIncompleteIsCheckedInBoundedWork) {
  struct Shape {
    const char* name;
    std::string (*make)(std::size_t n);
  };
  const Shape shapes[] = {
      {"export {b0}\n\nexport {b1}\n\n …",
       [](std::size_t n) {
         std::string page;
         for (std::size_t i = 0; i < n; ++i) page += "export {b" + std::to_string(i) + "}\n\n";
         return page;
       }},
      {"export const a = [\n\n1,\n\n …", [](std::size_t n) { return "export const a = [\n\n" + repeat("1,\n\n", n); }},
  };
  ParseOptions options = tavelle::parse_options(true);
  auto work = [&](const std::string& page) {
    tavelle::markdown::ParseWork counted;
    options.work = &counted;
    auto result = tavelle::markdown::parse(page, options);
    EXPECT_NE(std::get_if<tavelle::markdown::ParseError>(&result), nullptr);
    return counted.esm_checked_bytes;
  };
  for (const Shape& shape : shapes) {
    std::size_t small = work(shape.make(1000));
    std::size_t large = work(shape.make(10000));
    EXPECT_LE(large, 12 * small) << shape.name << ": " << small << " then " << large;
  }
}

}  // namespace
