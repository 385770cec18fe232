#pragma once

#include <string>
#include <vector>

#include "plugin_toc/plugin_toc.h"

namespace tavelle {

// The options of one compilation, as read from JavaScript.
struct CompileOptions {
  std::string value;
  std::string filepath;
  bool development = false;
  std::string root;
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
};

}  // namespace tavelle
