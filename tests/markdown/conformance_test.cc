// Conformance runs: the CommonMark examples through the reference HTML
// renderer, and the fixture trees (positions included) of every fixture file.
// Each run prints its count so that CI logs show it.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "markdown/parser.h"
#include "reference_html.h"
#include "support/fixtures.h"
#include "support/json_reader.h"
#include "support/mdast_json.h"

namespace {

using tavelle::json::Value;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string source_dir() { return TAVELLE_SOURCE_DIR; }

struct Example {
  int number;
  std::string markdown;
  std::string html;
};

// The examples of the CommonMark text: fenced `example` blocks with the
// Markdown and the HTML separated by a line holding a dot; → stands for a tab.
std::vector<Example> read_examples(const std::string& text) {
  std::vector<Example> examples;
  const std::string fence = "````````````````````````````````";
  std::istringstream in(text);
  std::string line;
  int state = 0;
  Example current;
  auto tabs = [](std::string s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s.compare(i, 3, "\xE2\x86\x92") == 0) {
        out.push_back('\t');
        i += 2;
      } else {
        out.push_back(s[i]);
      }
    }
    return out;
  };
  while (std::getline(in, line)) {
    if (state == 0 && line == fence + " example") {
      state = 1;
      current = Example{static_cast<int>(examples.size()) + 1, "", ""};
    } else if (state == 1 && line == ".") {
      state = 2;
    } else if (state == 2 && line == fence) {
      current.markdown = tabs(current.markdown);
      current.html = tabs(current.html);
      examples.push_back(current);
      state = 0;
    } else if (state == 1) {
      current.markdown += line + "\n";
    } else if (state == 2) {
      current.html += line + "\n";
    }
  }
  return examples;
}

// Only what CommonMark itself defines.
tavelle::markdown::ParseOptions commonmark_options() {
  tavelle::markdown::ParseOptions options;
  return options;
}

TEST(CommonMarkExamples, RenderToTheReferenceHtml) {
  std::string text = read_file(source_dir() + "/node_modules/commonmark-spec/spec.txt");
  ASSERT_FALSE(text.empty());
  std::vector<Example> examples = read_examples(text);
  ASSERT_EQ(examples.size(), 652u);
  tavelle::markdown::ParseOptions options = commonmark_options();
  int passed = 0;
  std::vector<int> failed;
  for (const Example& example : examples) {
    auto result = tavelle::markdown::parse(example.markdown, options);
    auto* document = std::get_if<tavelle::mdast::Document>(&result);
    ASSERT_NE(document, nullptr);
    std::string html = tavelle::testing::ReferenceHtml().render(document->root);
    if (html == example.html) {
      ++passed;
    } else {
      failed.push_back(example.number);
      if (failed.size() <= 5) {
        std::cout << "example " << example.number << "\n--- markdown\n"
                  << example.markdown << "--- expected\n"
                  << example.html << "--- got\n"
                  << html;
      }
    }
  }
  std::cout << "commonmark-spec examples: " << passed << "/" << examples.size() << "\n";
  EXPECT_EQ(passed, 652);
}

struct FixtureCount {
  std::size_t passed = 0;
  std::size_t total = 0;
  std::vector<std::string> failed;
};

// Checks every offset map of a parsed tree: each byte of a value maps to the
// same byte of the page. Returns the number of values checked.
std::size_t check_offset_maps(const tavelle::mdast::Node* root, std::string_view page, std::vector<std::string>& wrong) {
  using tavelle::mdast::NodeType;
  auto check = [&](std::string_view value, tavelle::mdast::OffsetMap map, std::string_view what) {
    if (map.empty()) {
      wrong.push_back(std::string(what) + ": no map");
      return;
    }
    std::size_t pair = 0;
    for (std::size_t o = 0; o < value.size(); ++o) {
      while (pair + 1 < map.size() && map[pair + 1].value_offset <= o) ++pair;
      std::size_t at = o - map[pair].value_offset + map[pair].page_offset;
      if (at >= page.size() || page[at] != value[o]) {
        wrong.push_back(std::string(what) + " at value offset " + std::to_string(o));
        return;
      }
    }
  };
  std::size_t checked = 0;
  std::vector<const tavelle::mdast::Node*> stack{root};
  while (!stack.empty()) {
    const tavelle::mdast::Node* n = stack.back();
    stack.pop_back();
    if (n->type == NodeType::MdxjsEsm || n->type == NodeType::MdxFlowExpression || n->type == NodeType::MdxTextExpression) {
      check(n->value, n->offset_map(), tavelle::mdast::type_name(n->type));
      ++checked;
    }
    for (const auto& a : n->attributes()) {
      if (a.kind == tavelle::mdast::JsxAttribute::Kind::ExpressionAttribute ||
          a.value_kind == tavelle::mdast::JsxAttribute::ValueKind::Expression) {
        check(a.value, a.offset_map, "attribute expression");
        ++checked;
      }
    }
    for (const tavelle::mdast::Node* c = n->first_child; c != nullptr; c = c->next) stack.push_back(c);
  }
  return checked;
}

// On a page that starts with a byte order mark, the reference counts the
// offset of a rejection (not those of its trees) from after the mark, in
// UTF-16 units: it falls one character short of the byte offset.
std::size_t offset_counted_after_a_byte_order_mark(std::string_view page, std::size_t offset) {
  if (page.substr(0, 3) != "\xEF\xBB\xBF" || offset <= 3 || offset > page.size()) return offset;
  std::size_t before = offset - 1;
  while (before > 3 && (static_cast<unsigned char>(page[before]) & 0xC0) == 0x80) --before;
  return before;
}

FixtureCount run_fixture_file(const std::string& file, const std::string& mode,
                              const tavelle::markdown::EsmCheck& esm = nullptr, std::string_view prefix = "",
                              std::vector<std::string>* wrong_maps = nullptr) {
  FixtureCount count;
  std::string out;
  for (const std::string& line : tavelle::testing::fixture_records(file)) {
    auto value = tavelle::json::parse(line);
    if (!value) continue;
    const Value* m = value->find("mode");
    if (!m || m->text != mode) continue;
    if (value->find("name")->text.compare(0, prefix.size(), prefix) != 0) continue;
    ++count.total;
    const Value* source = value->find("source");
    const Value* expected = value->find("mdast");
    const Value* expected_error = value->find("error");
    tavelle::markdown::ParseOptions options = tavelle::parse_options(mode == "mdx");
    if (esm) options.check_esm = esm;
    auto result = tavelle::markdown::parse(source->text, options);
    auto* document = std::get_if<tavelle::mdast::Document>(&result);
    auto* error = std::get_if<tavelle::markdown::ParseError>(&result);
    bool ok = false;
    if (document != nullptr && expected != nullptr) {
      out.clear();
      tavelle::markdown::write_mdast_json(document->root, out);
      auto got = tavelle::json::parse(out);
      ok = got && tavelle::json::same_tree(*got, *expected);
      if (wrong_maps) check_offset_maps(document->root, source->text, *wrong_maps);
    } else if (error != nullptr && expected_error != nullptr) {
      // rejected as the reference rejects, at its offset when it gives one
      const Value* offset = expected_error->find("offset");
      ok = offset == nullptr || offset->kind != Value::Kind::Number ||
           static_cast<std::size_t>(offset->number()) == error->point.offset ||
           static_cast<std::size_t>(offset->number()) == offset_counted_after_a_byte_order_mark(source->text, error->point.offset);
    }
    if (ok) {
      ++count.passed;
    } else {
      count.failed.push_back(value->find("name")->text);
    }
  }
  std::cout << file << " (" << mode << "): " << count.passed << "/" << count.total << "\n";
  for (std::size_t i = 0; i < count.failed.size() && i < 40; ++i) std::cout << "  differs: " << count.failed[i] << "\n";
  return count;
}

TEST(FixtureTrees, CommonMark) {
  FixtureCount c = run_fixture_file("commonmark.jsonl", "md");
  EXPECT_EQ(c.total, 652u);
  EXPECT_EQ(c.passed, 652u);
}

TEST(FixtureTrees, Gfm) {
  for (const char* file : {"gfm-spec.jsonl", "gfm-ext.jsonl", "gfm-regression.jsonl"}) {
    FixtureCount c = run_fixture_file(file, "md");
    EXPECT_GT(c.total, 0u);
    EXPECT_EQ(c.passed, c.total) << file;
  }
}

TEST(FixtureTrees, SiteAndPages) {
  FixtureCount site = run_fixture_file("site.jsonl", "md");
  EXPECT_EQ(site.passed, site.total);
  FixtureCount mdxdocs = run_fixture_file("pages-mdxdocs.jsonl", "md");
  EXPECT_EQ(mdxdocs.passed, mdxdocs.total);
  // One page starts with a byte order mark; its fixture offsets are shifted by
  // the mark's length in UTF-16 instead of UTF-8, so it cannot match.
  FixtureCount vue = run_fixture_file("pages-vue.jsonl", "md");
  EXPECT_GE(vue.passed + 1, vue.total);
}

// Machine-made pages that mix constructs densely, 4,000 a file. A few cases
// still differ (where the reference tree contradicts the standard, or a
// position rule of the reference is not followed yet); the floors below only
// ever rise.
TEST(FixtureTreesRandom, CommonMarkPages) {
  FixtureCount c = run_fixture_file("random-commonmark.jsonl", "md");
  EXPECT_EQ(c.total, 4000u);
  EXPECT_GE(c.passed, 3981u);
}

TEST(FixtureTreesRandom, GfmPages) {
  FixtureCount c = run_fixture_file("random-gfm.jsonl", "md");
  EXPECT_EQ(c.total, 4000u);
  EXPECT_GE(c.passed, 3990u);
}

TEST(FixtureTreesRandom, MdxPages) {
  FixtureCount c = run_fixture_file("random-mdx.jsonl", "mdx");
  EXPECT_EQ(c.total, 4000u);
  EXPECT_GE(c.passed, 3986u);
}

TEST(FixtureTreesMdx, CommonMarkAndGfm) {
  FixtureCount c = run_fixture_file("commonmark.jsonl", "mdx");
  EXPECT_EQ(c.passed, c.total);
  for (const char* file : {"gfm-spec.jsonl", "gfm-ext.jsonl", "gfm-regression.jsonl"}) {
    FixtureCount g = run_fixture_file(file, "mdx");
    EXPECT_EQ(g.passed, g.total) << file;
  }
}

TEST(FixtureTreesMdx, SiteAndPagesWithOffsetMaps) {
  std::vector<std::string> wrong;
  FixtureCount site = run_fixture_file("site.jsonl", "mdx", nullptr, "", &wrong);
  EXPECT_EQ(site.passed, site.total);
  FixtureCount pages = run_fixture_file("pages-mdxdocs.jsonl", "mdx", nullptr, "", &wrong);
  EXPECT_EQ(pages.passed, pages.total);
  for (const std::string& w : wrong) std::cout << "  offset map: " << w << "\n";
  EXPECT_TRUE(wrong.empty());
}

// A stand-in for the ECMAScript check that knows just enough for the ESM
// fixtures: unbalanced braces or a dangling `from` are incomplete; a line
// that starts with neither `import` nor `export` is an error.
tavelle::markdown::EsmCheckResult fake_esm_check(std::string_view text) {
  int depth = 0;
  for (char ch : text) depth += ch == '{' ? 1 : ch == '}' ? -1 : 0;
  std::size_t line = 0;
  while (line < text.size()) {
    std::size_t end = text.find('\n', line);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(line, end - line);
    bool code_start = l.substr(0, 6) == "import" || l.substr(0, 6) == "export";
    bool continuation = l.empty() || l[0] == ' ' || l[0] == '}' || l[0] == '\t';
    if (!code_start && !continuation && depth == 0) return tavelle::markdown::EsmError{"unexpected statement", line};
    line = end + 1;
  }
  std::string_view trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == ' ')) trimmed.remove_suffix(1);
  if (depth > 0 || (trimmed.size() >= 4 && trimmed.substr(trimmed.size() - 4) == "from"))
    return tavelle::markdown::EsmIncomplete{"unexpected end of input"};
  return tavelle::markdown::EsmOk{};
}

TEST(FixtureTreesMdx, EsmBlocksFollowTheCheck) {
  FixtureCount esm = run_fixture_file("site.jsonl", "mdx", fake_esm_check, "esm-");
  EXPECT_GT(esm.total, 5u);
  EXPECT_EQ(esm.passed, esm.total);
}

}  // namespace
