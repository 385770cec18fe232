#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavelle {

// The options of one compilation, as read from JavaScript.
struct CompileOptions {
  std::string value;
  std::string filepath;
  bool development = false;
  std::string root;
};

// One table-of-contents entry.
struct TocItem {
  std::string text;
  std::string id;
  std::uint8_t depth = 0;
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
