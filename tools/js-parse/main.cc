// js-parse: parses one file as a module, a script or an expression; with
// --print writes the printed program. Exit status 1 on a syntax error.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "ecmascript/parser.h"
#include "ecmascript/printer.h"
#include "utils/location_index.h"

using namespace tavelle::ecmascript;
using tavelle::LineEndings;
using tavelle::LocationIndex;
using tavelle::Point;

// Returns 2 for a bad command line or an unreadable file, 1 for a failed parse or a tree too deep
// to print, and 0 otherwise. Without --goal the file is parsed as a module.
int main(int argc, char** argv) {
  Goal goal = Goal::Module;
  bool print_it = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--print") {
      print_it = true;
    } else if (arg == "--goal" && i + 1 < argc) {
      std::string g = argv[++i];
      if (g == "module") goal = Goal::Module;
      else if (g == "script") goal = Goal::Script;
      else if (g == "expression") goal = Goal::Expression;
      else {
        std::fprintf(stderr, "js-parse: unknown goal '%s' (module, script or expression)\n", g.c_str());
        return 2;
      }
    } else if (path == nullptr && arg.rfind("--", 0) != 0) {
      // The first argument not starting with "--" is the file. A second one, an unknown option, or
      // a --goal with no word after it falls through to the usage message.
      path = argv[i];
    } else {
      std::fprintf(stderr, "usage: js-parse --goal module|script|expression [--print] FILE\n");
      return 2;
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: js-parse --goal module|script|expression [--print] FILE\n");
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "js-parse: cannot read %s\n", path);
    return 2;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string source = buffer.str();
  tavelle::memory::Arena arena;
  ParseResult result = parse(source, goal, arena);
  if (result.ok() && goal == Goal::Expression) {
    // The whole file must be the one expression.
    std::size_t end = result.end;
    while (end < source.size() && std::strchr(" \t\r\n", source[end]) != nullptr) ++end;
    // Anything left after trailing white space becomes an error of the same form as the parser's,
    // with one-based offsets. For "a b" with the expression ending at 1, the scan stops at 2 and
    // the error covers 3 to 4.
    if (end < source.size()) {
      result.errors.push_back({static_cast<std::uint32_t>(end + 1), static_cast<std::uint32_t>(end + 2),
                               "Unexpected content after expression"});
    }
  }
  if (!result.errors.empty() || result.root == nullptr) {
    // A null root without errors still gets a message, placed at the start of the file. The
    // conditional yields a temporary, which the reference keeps alive to the end of the block.
    const SyntaxError& e = result.errors.empty() ? SyntaxError{1, 1, "Parse failed"} : result.errors.front();
    // Error offsets count from one and the index is asked from zero, hence the subtraction; the
    // guard keeps a start of 0 from wrapping around.
    const Point at =
        LocationIndex(source, LineEndings::Ecmascript).point(e.start > 0 ? e.start - 1 : 0).value_or(Point{});
    std::fprintf(stderr, "%s:%zu:%zu: %s\n", path, at.line, at.column, e.message.c_str());
    return 1;
  }
  if (print_it) {
    std::optional<std::string> text = print(result.root);
    if (!text) {
      // The precision passes the message's length, so it need not end in a null character.
      std::fprintf(stderr, "%s: %.*s\n", path, static_cast<int>(kPrintTooDeepMessage.size()), kPrintTooDeepMessage.data());
      return 1;
    }
    if (goal == Goal::Expression) *text += '\n';
    // Written by length, so a null character in the program would not cut the output short.
    std::fwrite(text->data(), 1, text->size(), stdout);
  }
  return 0;
}
