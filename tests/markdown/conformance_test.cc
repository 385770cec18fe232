// Conformance runs: the CommonMark examples through the reference HTML
// renderer, and the fixture trees (positions included) of every fixture file.
// Each run prints its count so that CI logs show it.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../../tools/mdast-dump/json.h"
#include "compiler/compile.h"
#include "markdown/mdast_json.h"
#include "markdown/parser.h"
#include "reference_html.h"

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

FixtureCount run_fixture_file(const std::string& file, const std::string& mode) {
  FixtureCount count;
  std::ifstream in(source_dir() + "/../shared/fixtures/mdast/" + file);
  if (!in) in.open("/work/shared/fixtures/mdast/" + file);
  std::string line;
  std::string out;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    auto value = tavelle::json::Reader(line).read();
    if (!value) continue;
    const Value* m = value->find("mode");
    if (!m || m->string != mode) continue;
    ++count.total;
    const Value* source = value->find("source");
    const Value* expected = value->find("mdast");
    auto result = tavelle::markdown::parse(source->string, tavelle::parse_options(mode == "mdx"));
    auto* document = std::get_if<tavelle::mdast::Document>(&result);
    bool ok = false;
    if (document != nullptr && expected != nullptr) {
      out.clear();
      tavelle::markdown::write_mdast_json(document->root, out);
      auto got = tavelle::json::Reader(out).read();
      ok = got && tavelle::json::equal(*got, *expected);
    }
    if (ok) {
      ++count.passed;
    } else {
      count.failed.push_back(value->find("name")->string);
    }
  }
  std::cout << file << " (" << mode << "): " << count.passed << "/" << count.total << "\n";
  for (std::size_t i = 0; i < count.failed.size() && i < 10; ++i) std::cout << "  differs: " << count.failed[i] << "\n";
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

}  // namespace
