#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compiler/source_map.h"
#include "plugin_toc/plugin_toc.h"

namespace tavelle {

// The options of one compilation, as read from JavaScript.
struct CompileOptions {
  std::string value;
  std::string filepath;
  bool development = false;
  std::string root;
  // Also make the source map of `code` back to the page (compilePage only).
  bool source_map = false;
  // Tests and benchmarks only (never read from JavaScript): the code always
  // takes the general script path, even where it could be written straight
  // from the HTML tree.
  bool general_script_path = false;
};

// Everything one compilation returns; every field is always present.
struct CompileResult {
  std::string code;
  std::vector<std::string> links;
  std::string html;
  std::string title;
  std::vector<TocItem> toc;
  std::vector<std::string> languages;
  std::string frontmatter;
  // The names the page's module exports itself besides `default`; returned by
  // compilePage only, for tools that add exports of their own.
  std::vector<std::string> exports;
  // With CompileOptions::source_map: the map of `code` back to `value`.
  std::optional<SourceMap> map;
};

}  // namespace tavelle
