#pragma once

// The code of a page whose HTML tree holds only what Markdown makes
// (elements, texts, comments, doctypes, and the imports and `img` JSX
// elements the link pass makes of images), written in one walk of the tree
// straight into the output: no script tree, no rewrite walk, no printer. The
// bytes (and mappings) are those the general path (hastToProgram, document
// wrapping, component references, printProgram) gives the same tree; the
// text around the content is taken from what that path printed for two
// small trees, and every piece of JSX is written by the printer's own
// functions or decided by the converter's and the rewrite pass's.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecmascript/printer.h"
#include "hast/hast.h"

namespace tavelle {

// The text of the code around a page's content, its components object and
// the imports the passes add (of images).
struct PageFrame {
  std::string before_imports;     // up to the first added import
  std::string after_import;       // after each added import
  std::string head;               // after the imports up to the first tag of the components object
  std::string key_value;          // between a tag's key and its value
  std::string between_tags;       // between two tags
  std::string after_tags;         // after the last tag, up to the content
  std::string head_without_tags;  // up to the content, for a page that uses no tag
  std::string tail;               // after the content
};

// The two trees the frame is taken from: a root holding two imports
// (kFrameImports) and two elements without children (kFrameTags, in that
// order), and an empty root.
inline constexpr std::string_view kFrameTags[2] = {"tavelleframefirst", "tavelleframesecond"};
inline constexpr std::string_view kFrameImports[2] = {"import tavelleimportfirst from \"tavelle-frame\";",
                                                      "import tavelleimportsecond from \"tavelle-frame\";"};
hast::Tree frameSampleTree(bool with_tags);

// Takes the frame apart from the code the general path gave the two sample
// trees; nothing when that code does not have the expected form (the
// writer is then never used).
std::optional<PageFrame> pageFrameOf(std::string_view code_with_tags, std::string_view code_without_tags);

struct WrittenCode {
  std::string code;
  std::vector<ecmascript::Mapping> mappings;  // when asked for
};

// Why the writer left a page to the general path.
enum class WriterFallback {
  none,
  authored,     // ESM, an expression or JSX the author wrote (or not of the passes' forms)
  tag_name,     // a tag name that does not take `_components.` as is, or too many tags
  deep,         // nested so deep that the printer would print it in pieces
  marker_byte,  // an attribute string holding byte 1, which the printer moves
  not_root,     // the tree is no root (the last value)
};
inline constexpr std::size_t kWriterFallbacks = static_cast<std::size_t>(WriterFallback::not_root) + 1;

// The page's code with the frame around the content, and with `mapped` its
// mappings (as printProgram gives them). Nothing, with the reason in
// `fallback` (when given), when the tree holds what only the general path
// writes. `expected_size` is room for the content made up front. With
// `release` (the tree `tree` belongs to), a tree whose code is written is
// freed before the code is put together from its pieces.
std::optional<WrittenCode> writeMarkdownCode(const hast::Node& tree, const PageFrame& frame, bool mapped,
                                             std::size_t expected_size, WriterFallback* fallback = nullptr,
                                             hast::Tree* release = nullptr);

}  // namespace tavelle
