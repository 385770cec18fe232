// Runs the test262 parser corpus: pass/ must parse, print the same as its
// pass-explicit/ twin and print stably; fail/ and early/ must be rejected.
// Prints the four counts; each must stay at or above the floor reached.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ecmascript/parser.h"
#include "ecmascript/printer.h"
#include "same_tree.h"
#include "utils/location_index.h"

namespace tavelle::ecmascript {
namespace {

namespace fs = std::filesystem;

// TAVELLE_SOURCE_DIR has to be defined by the build as a string, since it is a macro and not a
// variable set at run time. The result is only a path; the test itself checks that the directory
// exists.
fs::path corpus() { return fs::path(TAVELLE_SOURCE_DIR) / "node_modules" / "test262-parser-tests"; }

// Binary mode keeps each byte as stored, so that carriage returns and odd line endings reach the
// parser and error offsets match the file. The stream state is not checked: a file that cannot be
// opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// A directory iterator gives entries in no fixed order, so the sort keeps verbose output
// comparable between runs. The iterator throws when the directory is missing, which is why the
// corpus is checked for first.
std::vector<fs::path> files_in(const char* dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(corpus() / dir)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The goal comes from the file name alone: "x.module.js" is parsed as a module, "x.js" as a
// script. The same path also picks the goal for the pass-explicit/ twin, which has the same file
// name.
Goal goal_of(const fs::path& path) {
  return path.filename().string().find(".module.js") != std::string::npos ? Goal::Module : Goal::Script;
}

// Parses and prints; empty optional on a syntax error.
bool parse_and_print(const std::string& source, Goal goal, std::string& printed, std::string* error = nullptr) {
  // The arena holds the tree and dies on return, so only the printed string leaves this function.
  memory::Arena arena;
  ParseResult result = parse(source, goal, arena);
  if (!result.ok()) {
    if (error != nullptr && !result.errors.empty()) {
      // Spans are offsets plus one, hence the `- 1`. A start of 12 in "let a;\nlet a;" is offset
      // 11, which gives 2:5. A position that cannot be looked up falls back to a default Point
      // instead of throwing.
      const Point at =
          LocationIndex(source, LineEndings::Ecmascript).point(result.errors[0].start - 1).value_or(Point{});
      *error = std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + result.errors[0].message;
    }
    // `printed` stays untouched here, so a caller that passed an empty string still has an empty
    // one after a rejection.
    return false;
  }
  // print returns an empty optional when it gives up on a tree; value() then throws, which fails
  // the test.
  printed = print(result.root).value();
  return true;
}

// Being set is enough, whatever the value: "0" turns the output on too.
bool verbose() { return std::getenv("TAVELLE_CONFORMANCE_VERBOSE") != nullptr; }

// Floors: raise them as the parser improves; never lower them.
constexpr int kPassFloor = 1981;
// Counts files that pass all four print conditions below, so it can never exceed the pass count.
// With both counts at their floors, 1981 - 1947 = 34 parsed files print differently or unstably.
constexpr int kPrintFloor = 1947;
// This floor and the next work against the pass floor: a parser that rejects too much raises these
// counts but lowers that one, so a change has to hold all of them.
constexpr int kFailFloor = 722;
constexpr int kEarlyFloor = 664;

TEST(Test262, Corpus) {
  if (!fs::exists(corpus())) GTEST_SKIP() << "test262-parser-tests is not installed";
  int pass_total = 0, pass_ok = 0, print_ok = 0, same_tree_ok = 0;
  for (const fs::path& path : files_in("pass")) {
    ++pass_total;
    std::string source = read_file(path);
    std::string printed, error;
    // A rejected file counts only in the total. Leaving here keeps the print and tree counts at or
    // below `pass_ok`.
    if (!parse_and_print(source, goal_of(path), printed, &error)) {
      if (verbose()) std::cout << "pass rejected: " << path.filename().string() << " " << error << "\n";
      continue;
    }
    ++pass_ok;
    {
      // Printing keeps the program: the printed text parses to the same tree.
      memory::Arena a1, a2;
      // The source is parsed again because the first tree went with its arena. Both trees must be
      // alive for the comparison, so each has its own arena in this scope.
      ParseResult original = parse(source, goal_of(path), a1);
      ParseResult again = parse(printed, goal_of(path), a2);
      // An empty string means equal trees. A rejected reprint gets a text of its own, so it counts
      // as a difference and its root is never looked at.
      std::string difference = again.ok() ? testing::tree_difference(original.root, again.root) : "reprint rejected";
      if (difference.empty()) ++same_tree_ok;
      else if (verbose()) std::cout << "tree changed by printing: " << path.filename().string() << " " << difference << "\n";
    }
    std::string explicit_printed, reprinted;
    // The twin is the same program with its implied parts written out, so the two must print to
    // identical text.
    bool explicit_ok = parse_and_print(read_file(corpus() / "pass-explicit" / path.filename()), goal_of(path),
                                       explicit_printed);
    bool again_ok = parse_and_print(printed, goal_of(path), reprinted, &error);
    // The two flags matter beside the comparisons: a rejected text leaves its string empty, and
    // empty strings could otherwise compare equal.
    if (explicit_ok && again_ok && explicit_printed == printed && reprinted == printed) {
      ++print_ok;
    } else if (verbose()) {
      std::cout << "print mismatch: " << path.filename().string()
                << (explicit_ok ? "" : " (explicit rejected)") << (again_ok ? "" : " (reprint rejected: " + error + ")")
                << (explicit_printed == printed ? "" : " (differs from explicit)")
                << (reprinted == printed ? "" : " (unstable)") << "\n";
    }
  }
  int fail_total = 0, fail_ok = 0;
  for (const fs::path& path : files_in("fail")) {
    ++fail_total;
    std::string printed;
    // Only rejection is counted, not which error was given, so a file refused for the wrong reason
    // still adds to the count.
    if (!parse_and_print(read_file(path), goal_of(path), printed)) ++fail_ok;
    else if (verbose()) std::cout << "fail accepted: " << path.filename().string() << "\n";
  }
  int early_total = 0, early_ok = 0;
  for (const fs::path& path : files_in("early")) {
    ++early_total;
    std::string printed;
    if (!parse_and_print(read_file(path), goal_of(path), printed)) ++early_ok;
    else if (verbose()) std::cout << "early accepted: " << path.filename().string() << "\n";
  }
  std::cout << "test262 pass/ parsed: " << pass_ok << "/" << pass_total << "\n"
            << "test262 pass/ printed like pass-explicit/ and stable: " << print_ok << "/" << pass_total << "\n"
            << "test262 pass/ printed to the same tree: " << same_tree_ok << "/" << pass_total << "\n"
            << "test262 fail/ rejected: " << fail_ok << "/" << fail_total << "\n"
            << "test262 early/ rejected: " << early_ok << "/" << early_total << "\n";
  EXPECT_GE(pass_ok, kPassFloor);
  EXPECT_GE(print_ok, kPrintFloor);
  // This one has no floor: each file that parses has to keep its tree through printing.
  EXPECT_EQ(same_tree_ok, pass_ok);
  EXPECT_GE(fail_ok, kFailFloor);
  EXPECT_GE(early_ok, kEarlyFloor);
}

}  // namespace
}  // namespace tavelle::ecmascript

namespace tavelle::ecmascript {
namespace {

// Large real programs (used as data): they parse, and printing keeps them.
TEST(RealPrograms, ParseAndPrintToTheSameTree) {
  fs::path root = fs::path(TAVELLE_SOURCE_DIR) / "node_modules";
  int checked = 0;
  for (const char* relative : {"react-dom/cjs/react-dom-client.development.js",
                               "react-dom/cjs/react-dom-server.node.development.js", "react/cjs/react.development.js"}) {
    fs::path file = root / relative;
    // A missing package is passed over, so the test checks whatever is installed and is skipped
    // only when none of the files exists.
    if (!fs::exists(file)) continue;
    ++checked;
    std::string source = read_file(file);
    memory::Arena a1, a2;
    ParseResult original = parse(source, Goal::Script, a1);
    // The message is evaluated only when the assertion fails, so errors[0] is not read on an empty
    // list after success.
    ASSERT_TRUE(original.ok()) << relative << ": " << original.errors[0].message;
    std::string printed = print(original.root).value();
    ParseResult again = parse(printed, Goal::Script, a2);
    ASSERT_TRUE(again.ok()) << relative << ": " << again.errors[0].message;
    EXPECT_EQ(testing::tree_difference(original.root, again.root), "") << relative;
    // Compares an optional with a string: an empty optional is unequal, so a failed print shows up
    // as a test failure and not as an exception.
    EXPECT_EQ(print(again.root), printed) << relative;
  }
  if (checked == 0) GTEST_SKIP() << "no real programs in node_modules";
}

}  // namespace
}  // namespace tavelle::ecmascript
