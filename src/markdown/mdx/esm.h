#pragma once

// ESM blocks: lines of `import` and `export` statements at the top level of
// an MDX page. A block runs to a blank line or the end of the page; there the
// collected text is checked, and a block that might still become valid with
// more lines (`incomplete`) takes the blank lines and the lines after them.

#include <cstddef>
#include <vector>

#include "markdown/mdx/scan.h"
#include "markdown/parser.h"

namespace tavelle::markdown::mdx {

// Whether a line (from column 1) starts an ESM block: the word `import` or
// `export` followed by a space. `important`, `exporter`, `import{a}` do not.
bool is_esm_start(std::string_view line);

// Whether a line holds nothing but spaces and tabs before its line ending.
bool is_blank_line(std::string_view line);

struct EsmBlock {
  // The source of the block's lines, line endings between them kept, without
  // the line ending of its last line and without the blank lines after it.
  std::string value;
  OffsetMap offset_map;
  std::size_t start = 0;       // page offset of the first byte
  std::size_t end = 0;         // page offset just past the value
  std::size_t line_count = 0;  // lines in the block, blank lines inside it included
};

// Reads a block line by line: feed the start line and then each following
// line (whole lines, line endings included).
class EsmBlockReader {
 public:
  // An empty `check` takes every block as it is.
  explicit EsmBlockReader(EsmCheck check) : check_(std::move(check)) {}

  // NeedMore: the line belongs to the block (or may, when it is a blank line
  // after an incomplete check); feed the next one or finish.
  // Done: the block ended before this line, which is not part of it.
  // Error: the check rejected the block.
  Step add_line(const Chunk& line);
  // The end of the page.
  Step finish();

  // After Done.
  EsmBlock& block() { return block_; }
  // After Error: the check's message, at the page offset it gave, or at the
  // end of the page when the block was still incomplete there.
  const ScanError& error() const { return error_; }

 private:
  Step check(bool at_end);

  EsmCheck check_;
  Step status_ = Step::NeedMore;
  bool unchecked_ = false;  // lines were added since the last check
  std::size_t lines_ = 0;   // lines taken, pending blank lines excluded
  std::size_t end_of_input_ = 0;
  std::size_t value_length_ = 0;  // the text up to the end of the last non-blank line, line ending excluded
  std::size_t value_end_ = 0;
  std::vector<Chunk> blank_lines_;  // after an incomplete check, not yet followed by another line
  std::string incomplete_message_;
  ValueBuilder text_;
  EsmBlock block_;
  ScanError error_;
};

struct EsmRead {
  enum class Outcome : std::uint8_t { Esm, Error };
  Outcome outcome = Outcome::Error;
  EsmBlock block;
  ScanError error;
};

// Reads the block that starts at `lines[0]`, given the lines of the page from
// there to its end.
EsmRead read_esm_block(Chunks lines, const EsmCheck& check);

}  // namespace tavelle::markdown::mdx
