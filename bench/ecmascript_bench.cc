// Parse and print throughput of the ECMAScript engine, in MB/s of source
// text on one core: the test262 pass/ corpus per goal (each file parsed on
// its own, sizes summed) and large real JavaScript files from node_modules.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ecmascript/parser.h"
#include "ecmascript/printer.h"

using namespace tavelle::ecmascript;
namespace fs = std::filesystem;

namespace {

// One row of the report. The sources are parsed one by one under the same goal, and bytes must
// equal the sum of their sizes, since both rates are computed from it.
struct Input {
  std::string name;
  Goal goal;
  std::vector<std::string> sources;
  std::size_t bytes = 0;
};

// Binary mode keeps the bytes as stored, so the size counted is the file's own. A file that cannot
// be opened gives an empty string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void measure(const Input& input) {
  if (input.sources.empty()) return;
  // Parse only.
  double parse_time = 0;
  std::size_t parse_bytes = 0;
  int rounds = 0;
  bool ok = true;
  auto start = std::chrono::steady_clock::now();
  // Whole passes repeat until at least one second and three rounds are done, so a short set is
  // still timed over a measurable span: at 0.3 s a pass, the loop ends after the fourth, at 1.2 s.
  while (parse_time < 1.0 || rounds < 3) {
    for (const std::string& source : input.sources) {
      // A fresh arena for each source keeps memory from piling up over the rounds; its
      // construction and teardown fall inside the measured time.
      tavelle::memory::Arena arena;
      ParseResult result = parse(source, input.goal, arena);
      ok = ok && result.ok();
    }
    parse_bytes += input.bytes;
    ++rounds;
    parse_time = seconds_since(start);
  }
  // Print only (trees parsed once, outside the timing).
  std::vector<tavelle::memory::Arena> arenas(input.sources.size());
  std::vector<Node*> trees;
  for (std::size_t i = 0; i < input.sources.size(); ++i) trees.push_back(parse(input.sources[i], input.goal, arenas[i]).root);
  double print_time = 0;
  std::size_t print_bytes = 0;
  std::size_t printed_size = 0;
  rounds = 0;
  start = std::chrono::steady_clock::now();
  while (print_time < 1.0 || rounds < 3) {
    // Reset each round, so the check after the loop sees the output of the last round alone.
    printed_size = 0;
    for (Node* tree : trees) {
      // A failed print adds zero to the size.
      if (tree != nullptr) printed_size += print(tree).value_or("").size();
    }
    // Print speed is also counted in source bytes, not output bytes, so the two rates share a
    // base.
    print_bytes += input.bytes;
    ++rounds;
    print_time = seconds_since(start);
  }
  if (printed_size == 0 && !trees.empty()) ok = false;  // nothing printed: a tree was too deep or missing
  std::printf("%-48s %9.2f MB  parse %8.1f MB/s  print %8.1f MB/s%s\n", input.name.c_str(), input.bytes / 1e6,
              parse_bytes / 1e6 / parse_time, print_bytes / 1e6 / print_time, ok ? "" : "  (some inputs rejected)");
}

}  // namespace

int main() {
  fs::path root = fs::path(TAVELLE_SOURCE_DIR) / "node_modules";
  Input scripts{"test262 pass/ (script goal)", Goal::Script, {}, 0};
  Input modules{"test262 pass/ (module goal)", Goal::Module, {}, 0};
  fs::path pass = root / "test262-parser-tests" / "pass";
  if (fs::exists(pass)) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(pass)) files.push_back(entry.path());
    // Directory iteration has no specified order; sorting fixes the order of parsing.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      Input& target = file.filename().string().find(".module.js") != std::string::npos ? modules : scripts;
      target.sources.push_back(read_file(file));
      target.bytes += target.sources.back().size();
    }
  }
  // Without the test262 directory both sets are empty, and measure returns without printing a row
  // for them.
  std::vector<Input> inputs = {scripts, modules};
  for (const char* relative : {"react-dom/cjs/react-dom-client.development.js",
                               "react-dom/cjs/react-dom-server.node.development.js", "esbuild/lib/main.js"}) {
    fs::path file = root / relative;
    if (!fs::exists(file)) continue;
    Input input{relative, Goal::Script, {read_file(file)}, 0};
    input.bytes = input.sources[0].size();
    inputs.push_back(std::move(input));
  }
  for (const Input& input : inputs) measure(input);
  return 0;
}
