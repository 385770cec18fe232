// Reads fixture cases (one JSON object a line: name, mode, source) and prints
// one line per case: the parsed tree in normalized form, or the rejection.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "compiler/compile.h"
#include "markdown/parser.h"
#include "support/json_reader.h"
#include "support/mdast_json.h"
#include "utils/output.h"

namespace {

// Hands back the exit status, so that main can print the message and return in one statement.
int usage() {
  tavelle::write_stderr("usage: mdast-dump --fixtures FILE   (FILE may be - for standard input)\n");
  return 2;
}

}  // namespace

// Cases are handled one at a time as they are read, so output for earlier lines is already written
// when a later line stops the run.
int main(int argc, char** argv) {
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--fixtures" && i + 1 < argc) {
      path = argv[++i];
    } else {
      return usage();
    }
  }
  if (path.empty()) return usage();
  std::ifstream file;
  // Lets one loop serve both sources. The pointer owns nothing; the file stream declared above it
  // lives until main returns.
  std::istream* in = &std::cin;
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file) {
      tavelle::write_stderr("mdast-dump: cannot read " + path + "\n");
      return 1;
    }
    in = &file;
  }
  std::string line;
  std::string out;
  std::size_t number = 0;
  while (std::getline(*in, line)) {
    // Counted before empty lines are skipped, so the number in the error message matches the line
    // in the file.
    ++number;
    if (line.empty()) continue;
    auto value = tavelle::json::parse(line);
    const tavelle::json::Value* name = value ? value->find("name") : nullptr;
    const tavelle::json::Value* mode = value ? value->find("mode") : nullptr;
    const tavelle::json::Value* source = value ? value->find("source") : nullptr;
    // Name and source are required, while mode may be missing. The first line that breaks this
    // ends the run with status 1.
    if (!name || !source || source->kind != tavelle::json::Value::Kind::String) {
      tavelle::write_stderr("mdast-dump: line " + std::to_string(number) + " is not a fixture case\n");
      return 1;
    }
    // A missing mode, or one other than "mdx", selects plain Markdown.
    bool mdx = mode && mode->text == "mdx";
    tavelle::markdown::ParseOptions options = tavelle::parse_options(mdx);
    tavelle::markdown::ParseResult result = tavelle::markdown::parse(source->text, options);
    // The buffer is shared by all cases and must be emptied here, or a line would repeat the cases
    // before it.
    out.clear();
    out += "{\"name\":";
    tavelle::json::append_quoted(out, name->text);
    // A rejected source is a normal result: it gets its own output line with message and offset,
    // and the run goes on.
    if (auto* error = std::get_if<tavelle::markdown::ParseError>(&result)) {
      out += ",\"error\":{\"message\":";
      tavelle::json::append_quoted(out, error->message);
      out += ",\"offset\":" + std::to_string(error->point.offset) + "}}\n";
    } else {
      out += ",\"mdast\":";
      tavelle::markdown::write_mdast_json(std::get<tavelle::mdast::Document>(result).root, out);
      out += "}\n";
    }
    tavelle::write_stdout(out);
  }
  return 0;
}
