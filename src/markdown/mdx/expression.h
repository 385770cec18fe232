#pragma once

// Expressions in braces: `{` … `}`, matched by counting nested braces only.
// Strings, comments and template literals are not understood, so `{"}"}`
// ends at the first `}`; the code is parsed later, from the value.

#include <cstddef>
#include <string>

#include "markdown/mdx/scan.h"

namespace tavelle::markdown::mdx {

struct Expression {
  std::string value;      // the text between the braces, indentation of later lines removed
  OffsetMap offset_map;   // value offsets to page offsets
  std::size_t start = 0;  // page offset of `{`
  std::size_t end = 0;    // page offset just past `}`
};

struct ExpressionScan {
  enum class Outcome : std::uint8_t { Expression, Error };
  Outcome outcome = Outcome::Error;
  Expression expression;  // Outcome::Expression
  Location end;           // just past `}`
  ScanError error;        // Outcome::Error
};

// Scans the expression whose `{` is at `start`. An expression still open at
// the end of the chunks is an error at the end of the last chunk.
ExpressionScan scan_expression(Chunks chunks, Location start, const ScanOptions& options = {});

// The same scan, fed one chunk at a time, for a caller that only knows the
// next line once the current one is used up.
class ExpressionScanner {
 public:
  explicit ExpressionScanner(const ScanOptions& options = {}) : options_(options) {}

  // The first chunk is read from `begin`, which must hold `{`; later chunks
  // are read from their start.
  Step feed(const Chunk& chunk, std::size_t begin = 0);
  // No more input.
  Step finish();

  // After Done: the index just past `}` in the last chunk fed.
  std::size_t end_index() const { return end_index_; }
  // After Done.
  Expression& expression() { return expression_; }
  // After Error.
  const ScanError& error() const { return error_; }

 private:
  ScanOptions options_;
  Step status_ = Step::NeedMore;
  bool started_ = false;
  std::size_t depth_ = 0;
  std::size_t end_of_input_ = 0;
  std::size_t end_index_ = 0;
  std::size_t start_ = 0;
  ValueBuilder value_;
  Expression expression_;
  ScanError error_;
};

}  // namespace tavelle::markdown::mdx
