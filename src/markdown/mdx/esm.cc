/*
 * Collects lines into an ESM block and lets a caller-supplied check decide where it ends.
 * `EsmBlockReader` takes lines until a blank line or the end of input triggers the check; an
 * incomplete answer keeps the block open across the blank line. `read_esm_block` drives the reader
 * over a list of lines and calls `finish` if no line settled the outcome. Once a step is done or
 * failed, later calls return that same result.
 */
#include "markdown/mdx/esm.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "markdown/mdx/scan_internal.h"

namespace tavelle::markdown::mdx {
namespace {

std::size_t line_ending_length(std::string_view line) {
  if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') return 2;
  if (!line.empty() && detail::is_line_ending(line.back())) return 1;
  return 0;
}

}  // namespace

bool is_esm_start(std::string_view line) {
  if (line.size() < 7 || line[6] != ' ') return false;
  std::string_view word = line.substr(0, 6);
  return word == "import" || word == "export";
}

bool is_blank_line(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && !detail::is_line_ending(c)) return false;
  }
  return true;
}

Step EsmBlockReader::add_line(const Chunk& line) {
  if (status_ != Step::NeedMore) return status_;
  end_of_input_ = line.offset + line.text.size();
  if (lines_ > 0 && is_blank_line(line.text)) {
    // A run of blank lines triggers one check, as `unchecked_` is set again only by a line with
    // content.
    if (unchecked_) {
      Step result = check(false);
      if (result != Step::NeedMore) return result;
    }
    blank_lines_.push_back(line);
    return Step::NeedMore;
  }
  if (lines_ == 0) text_.start(line.offset);
  // Blank lines are held back until more content follows, so those after the end of the block
  // never enter its value or line count.
  for (const Chunk& blank : blank_lines_) text_.append(blank.text, blank.offset);
  lines_ += blank_lines_.size() + 1;
  blank_lines_.clear();
  text_.append(line.text, line.offset);
  value_length_ = text_.text().size() - line_ending_length(line.text);
  value_end_ = line.offset + line.text.size() - line_ending_length(line.text);
  unchecked_ = true;
  return Step::NeedMore;
}

Step EsmBlockReader::finish() {
  if (status_ != Step::NeedMore) return status_;
  if (unchecked_) return check(true);
  if (lines_ == 0) {
    error_ = {"Expected an ESM block", end_of_input_};
    return status_ = Step::Error;
  }
  // The last check said the block was incomplete and no line came after it.
  error_ = {incomplete_message_, end_of_input_};
  return status_ = Step::Error;
}

// Without a check function any text is accepted. `at_end` turns an incomplete answer into an
// error, since no more lines can complete the block.
Step EsmBlockReader::check(bool at_end) {
  unchecked_ = false;
  EsmCheckResult result = check_ ? check_(text_.text()) : EsmCheckResult{EsmOk{}};
  if (auto* error = std::get_if<EsmError>(&result)) {
    std::size_t relative = std::min(error->offset, text_.text().size());
    std::optional<std::size_t> page = map_to_page(text_.map(), relative);
    error_ = {std::move(error->message), page ? *page : end_of_input_};
    return status_ = Step::Error;
  }
  if (auto* incomplete = std::get_if<EsmIncomplete>(&result)) {
    if (at_end) {
      error_ = {std::move(incomplete->message), end_of_input_};
      return status_ = Step::Error;
    }
    incomplete_message_ = std::move(incomplete->message);
    return Step::NeedMore;
  }
  // The check saw the last line's ending; the value drops it. Map pairs at or beyond the cut go
  // too, except that one is kept for `front()` below.
  text_.text().resize(value_length_);
  OffsetMap& map = text_.map();
  while (map.size() > 1 && map.back().value_offset >= value_length_) map.pop_back();
  block_.value = std::move(text_.text());
  block_.offset_map = std::move(text_.map());
  block_.start = block_.offset_map.front().page_offset;
  block_.end = value_end_;
  block_.line_count = lines_;
  return status_ = Step::Done;
}

EsmRead read_esm_block(Chunks lines, const EsmCheck& check) {
  EsmRead read;
  EsmBlockReader reader(check);
  Step step = Step::NeedMore;
  for (const Chunk& line : lines) {
    step = reader.add_line(line);
    if (step != Step::NeedMore) break;
  }
  if (step == Step::NeedMore) step = reader.finish();
  if (step == Step::Done) {
    read.outcome = EsmRead::Outcome::Esm;
    read.block = std::move(reader.block());
  } else {
    read.error = reader.error();
  }
  return read;
}

}  // namespace tavelle::markdown::mdx
