// Leaf blocks: paragraphs and the definitions at their start, code, HTML,
// headings and tables.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "markdown/block_parser.h"
#include "unicode/unicode.h"

namespace tavelle::markdown::detail {

using mdast::Node;
using mdast::NodeType;

// ---------------------------------------------------------------- leaves

void BlockParser::finish_paragraph(OpenBlock& block) {
  std::size_t consumed = 0;
  take_definitions(block, consumed);
  Node* node = block.node;
  if (consumed == block.lines.size()) {
    // only definitions: the paragraph itself goes away
    mdast::remove_child(node);
    return;
  }
  LineList rest = block.lines;
  rest.drop_front(consumed);
  node->span.start = rest.front().start;
  node->span.end = rest.back().end;
  pending_.push_back(PendingLeaf{node, rest, true});
}

// Takes the link reference definitions at the start of a paragraph's lines,
// adding `definition` nodes before the paragraph. Returns the number of
// definitions taken.
std::size_t BlockParser::take_definitions(OpenBlock& block, std::size_t& consumed) {
  consumed = 0;
  if (!k_.definition || block.lines.empty() || src_[block.lines.front().start] != '[') return 0;
  // a label ends with `]:` on one line
  bool colon_after_bracket = false;
  for (const Segment& s : block.lines) {
    if (src_.substr(s.start, s.end - s.start).find("]:") != npos) {
      colon_after_bracket = true;
      break;
    }
  }
  if (!colon_after_bracket) return 0;
  // Join the lines into one buffer with a map back to the page.
  std::string& buffer = definition_text_;
  std::vector<std::size_t>& line_offsets = definition_lines_;
  buffer.clear();
  line_offsets.clear();
  // continuation lines keep their indentation here: labels and titles hold it
  auto line_begin = [&](std::size_t index) -> std::size_t {
    const Segment& s = block.lines[index];
    return index == 0 || s.virtual_spaces > 0 || s.indent_start > s.start ? s.start : s.indent_start;
  };
  for (std::size_t index = 0; index < block.lines.size(); ++index) {
    const Segment& s = block.lines[index];
    line_offsets.push_back(buffer.size());
    std::size_t begin = line_begin(index);
    buffer.append(src_.substr(begin, s.end - begin));
    buffer.push_back('\n');
  }
  line_offsets.push_back(buffer.size());
  auto to_page = [&](std::size_t at) -> std::size_t {
    std::size_t line = static_cast<std::size_t>(std::upper_bound(line_offsets.begin(), line_offsets.end(), at) - line_offsets.begin()) - 1;
    if (line >= block.lines.size()) return block.lines.back().end;
    return line_begin(line) + (at - line_offsets[line]);
  };
  auto line_of = [&](std::size_t at) {
    return static_cast<std::size_t>(std::upper_bound(line_offsets.begin(), line_offsets.end(), at) - line_offsets.begin()) - 1;
  };
  std::string_view text(buffer);
  std::size_t count = 0;
  std::size_t at = 0;
  while (true) {
    // a later definition starts after its line's indentation
    if (count > 0) {
      while (at < text.size() && is_space_or_tab(text[at])) ++at;
    }
    if (at >= text.size() || text[at] != '[') break;
    std::string_view label;
    std::size_t pos = scan_link_label(text, at, label);
    if (pos == npos || pos >= text.size() || text[pos] != ':') break;
    // the label must hold something besides white space
    bool has_content = false;
    for (char ch : label) {
      if (!is_space_or_tab(ch) && !is_line_ending(ch)) has_content = true;
    }
    // (a label that starts with `^` but makes no footnote definition, such
    // as `[^a b]`, defines a link)
    if (!has_content) break;
    ++pos;
    std::size_t p = pos;
    bool seen_eol = false;
    while (p < text.size() && (is_space_or_tab(text[p]) || text[p] == '\n')) {
      if (text[p] == '\n') {
        if (seen_eol) break;
        seen_eol = true;
      }
      ++p;
    }
    std::string_view raw_dest;
    std::size_t dest_end = scan_link_destination(text, p, raw_dest);
    if (dest_end == npos) break;
    if (dest_end == p && (p >= text.size() || text[p] != '<')) break;
    // optional title, separated by white space
    std::size_t q = dest_end;
    bool space = false;
    bool eol = false;
    while (q < text.size() && (is_space_or_tab(text[q]) || text[q] == '\n')) {
      if (text[q] == '\n') {
        if (eol) break;
        eol = true;
      }
      space = true;
      ++q;
    }
    std::string_view raw_title;
    std::size_t end = npos;
    bool has_title = false;
    if (space && q < text.size()) {
      std::size_t title_end = scan_link_title(text, q, raw_title);
      if (title_end != npos) {
        std::size_t r = title_end;
        while (r < text.size() && is_space_or_tab(text[r])) ++r;
        if (r >= text.size() || text[r] == '\n') {
          end = title_end;
          has_title = true;
        }
      }
    }
    if (end == npos) {
      std::size_t r = dest_end;
      while (r < text.size() && is_space_or_tab(text[r])) ++r;
      if (r < text.size() && text[r] != '\n') break;
      end = dest_end;
    }
    // the definition must end its line
    std::size_t after = end;
    while (after < text.size() && text[after] != '\n') ++after;
    std::size_t next = after < text.size() ? after + 1 : after;

    std::string key = normalize_label(label);
    Node* def = c_.document->make(NodeType::Definition);
    // decoded into the arena (the joined text's buffer is reused)
    auto decoded = [this](std::string_view raw) {
      std::string_view value = decode_string_view(c_, raw);
      return value.data() == raw.data() ? c_.copy(value) : value;
    };
    def->set_label(decoded(label));
    def->set_identifier(c_.identifier(key));
    if (raw_dest.size() >= 2 && raw_dest.front() == '<' && raw_dest.back() == '>') raw_dest = raw_dest.substr(1, raw_dest.size() - 2);
    def->set_url(decoded(raw_dest));
    if (has_title) def->set_title(decoded(raw_title.substr(1, raw_title.size() - 2)));
    def->span = mdast::Span::of(to_page(at), 0);
    std::size_t end_page = to_page(after == 0 ? 0 : after - 1) + 1;
    def->span.end = end_page;
    mdast::insert_before(block.node, def);
    c_.definitions.try_emplace(std::move(key), DefinitionEntry{def->url(), def->title()});
    ++count;
    at = next;
    consumed = line_of(next == text.size() ? text.size() - 1 : next);
    if (next >= text.size()) consumed = block.lines.size();
  }
  return count;
}

std::string_view write_lines(ParseContext& c, std::string_view src, std::span<const Segment> lines, std::size_t count,
                             bool trim_end, std::vector<InlineSource::Piece>* pieces) {
  // line i: its text, the last one's maybe without trailing white space,
  // then the page's line ending unless the next continues the same line
  auto text_end = [&](std::size_t i) {
    std::size_t end = lines[i].end;
    if (trim_end && i + 1 == count) {
      while (end > lines[i].start && is_space_or_tab(src[end - 1])) --end;
    }
    return end;
  };
  auto ending_length = [&](std::size_t i) -> std::size_t {
    if (i + 1 == count || lines[i + 1].joined) return 0;
    const std::size_t e = lines[i].end;
    if (e < src.size() && src[e] == '\r') return e + 1 < src.size() && src[e + 1] == '\n' ? 2 : 1;
    return 1;
  };
  // Lines that follow each other in the page with nothing stripped between
  // them (no container prefix, indentation or tab columns) are one run of
  // the page: the text is a view of it.
  bool one_run = count > 0;
  for (std::size_t i = 0; i < count && one_run; ++i) {
    const Segment& s = lines[i];
    if (s.virtual_spaces != 0) one_run = false;
    if (i + 1 < count) {
      const std::size_t ending = ending_length(i);
      if (lines[i + 1].start != s.end + ending || (ending == 1 && src[s.end] != '\n')) one_run = false;
    }
  }
  if (one_run) {
    if (pieces != nullptr) {
      for (std::size_t i = 0; i < count; ++i)
        pieces->push_back(
            {lines[i].start - lines[0].start, lines[i].start, 0, lines[i].indent_start, lines[i].indent_column,
             lines[i].indent_in_tab});
    }
    return src.substr(lines[0].start, text_end(count - 1) - lines[0].start);
  }
  std::size_t size = 0;
  for (std::size_t i = 0; i < count; ++i) size += lines[i].virtual_spaces + (text_end(i) - lines[i].start) + ending_length(i);
  char* const buffer = static_cast<char*>(c.document->arena.allocate(size, 1));
  char* out = buffer;
  for (std::size_t i = 0; i < count; ++i) {
    const Segment& s = lines[i];
    if (pieces != nullptr)
      pieces->push_back(
          {static_cast<std::size_t>(out - buffer), s.start, s.virtual_spaces, s.indent_start, s.indent_column,
           s.indent_in_tab});
    std::memset(out, ' ', s.virtual_spaces);
    out += s.virtual_spaces;
    const std::size_t end = text_end(i);
    std::memcpy(out, src.data() + s.start, end - s.start);
    out += end - s.start;
    const std::size_t ending = ending_length(i);
    if (ending > 0 && s.end < src.size() && src[s.end] == '\r') {
      std::memcpy(out, src.data() + s.end, ending);
    } else if (ending > 0) {
      *out = '\n';
    }
    out += ending;
  }
  return std::string_view(buffer, size);
}

std::string_view join_lines(ParseContext& c, std::string_view src, std::span<const Segment> lines, std::size_t count) {
  if (count == 0) return {};
  if (count == 1 && lines[0].virtual_spaces == 0) return src.substr(lines[0].start, lines[0].end - lines[0].start);
  return write_lines(c, src, lines, count, false, nullptr);
}

void BlockParser::finish_code_indented(OpenBlock& block) {
  // trailing blank lines that are not indented enough are not part of it
  std::size_t count = block.strong_lines;
  Node* node = block.node;
  std::string_view value = join_lines(c_, src_, block.lines, count);
  // the final line ending (of an empty last line) is dropped
  if (!value.empty() && value.back() == '\n') value.remove_suffix(1);
  if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
  node->value = c_.without_nul(value);
  node->span.end = count > 0 ? block.lines[count - 1].end : node->span.start;
}

void BlockParser::finish_code_fenced(OpenBlock& block) {
  Node* node = block.node;
  std::size_t count = block.lines.size();
  if (node->span.end == 0) {
    // Unclosed: the block ends with its last line. The value loses its
    // last line ending: the one before an empty last line, or at the end
    // of the page the page's own, which is not in the lines.
    // A new container on the next line leaves it the line ending before.
    std::size_t end = count > 0 ? block.lines.back().end : block.fence_line_end;
    const bool takes_final_line_ending = leaf_reaches_page_end_ && !src_.empty() && is_line_ending(src_.back());
    node->span.end = leaf_reaches_page_end_ ? src_.size() : closing_for_new_container_ ? line_start_ : end;
    // (an empty last line of the page gives it nothing past its line
    // ending: not the prefixes of the containers around)
    if (leaf_reaches_page_end_ && !takes_final_line_ending && count > 0 &&
        block.lines.back().start == block.lines.back().end && block.lines.back().end == src_.size() &&
        block.lines.back().virtual_spaces == 0) {
      std::size_t line = src_.size();
      while (line > 0 && !is_line_ending(src_[line - 1])) --line;
      if (line > node->span.start) node->span.end = line;
    }
    if (!takes_final_line_ending && !closing_for_new_container_ && count > 0 &&
        block.lines.back().start == block.lines.back().end && block.lines.back().virtual_spaces == 0)
      --count;
  }
  node->value = c_.without_nul(join_lines(c_, src_, block.lines, count));
}

void BlockParser::finish_html(OpenBlock& block) {
  std::size_t count = block.lines.size();
  Node* node = block.node;
  if (leaf_reaches_page_end_ && !ends_at_blank_line(block.html_kind) && count > 0 &&
      block.lines[count - 1].end < src_.size()) {
    // still open at the end of the page: the last line ending belongs to it
    block.lines.push_back(Segment::of(src_.size(), src_.size()));
    ++count;
  } else if (closing_for_new_container_ && !ends_at_blank_line(block.html_kind) && count > 0 &&
             block.lines[count - 1].end < line_start_) {
    // still open where a new container starts: so does the line ending before
    block.lines.push_back(Segment::of(line_start_, line_start_));
    ++count;
  }
  node->value = c_.without_nul(join_lines(c_, src_, block.lines, count));
  node->span.end = count > 0 ? block.lines[count - 1].end : node->span.start;
}

// ---------------------------------------------------------------- tables

std::size_t BlockParser::scan_table_delimiter_row(std::size_t at, std::vector<mdast::Align>& aligns) const {
  aligns.clear();
  std::size_t i = at;
  if (peek(i) == '|') ++i;
  while (true) {
    while (i < content_end_ && is_space_or_tab(src_[i])) ++i;
    if (i >= content_end_) break;
    bool left = false, right = false;
    if (src_[i] == ':') {
      left = true;
      ++i;
    }
    std::size_t dashes = 0;
    while (i < content_end_ && src_[i] == '-') {
      ++i;
      ++dashes;
    }
    if (dashes == 0) return npos;
    if (i < content_end_ && src_[i] == ':') {
      right = true;
      ++i;
    }
    while (i < content_end_ && is_space_or_tab(src_[i])) ++i;
    aligns.push_back(left && right ? mdast::Align::Center
                     : left        ? mdast::Align::Left
                     : right       ? mdast::Align::Right
                                   : mdast::Align::None);
    if (i >= content_end_) break;
    if (src_[i] != '|') return npos;
    ++i;
  }
  if (aligns.empty()) return npos;
  // a row of dashes alone, without pipes or colons, is a setext underline
  bool has_pipe = false;
  for (std::size_t j = at; j < content_end_; ++j) {
    if (src_[j] == '|') has_pipe = true;
  }
  bool has_colon = false;
  for (std::size_t j = at; j < content_end_; ++j) {
    if (src_[j] == ':') has_colon = true;
  }
  if (!has_pipe && aligns.size() == 1 && !has_colon) return npos;
  return i;
}

// Splits a row line [start, end) into cells at unescaped pipes outside code.
void BlockParser::split_table_row(std::size_t start, std::size_t end, std::vector<TableCellSpan>& cells) const {
  cells.clear();
  std::size_t full_end = end;
  while (end > start && is_space_or_tab(src_[end - 1])) --end;
  std::size_t i = start;
  std::size_t cell_start = start;
  bool leading = i < end && src_[i] == '|';
  if (leading) ++i;
  std::size_t content_start = i;
  auto push_cell = [&](std::size_t cell_end, std::size_t content_end, std::size_t next_start) {
    std::size_t cs = content_start, ce = content_end;
    while (cs < ce && is_space_or_tab(src_[cs])) ++cs;
    while (ce > cs && is_space_or_tab(src_[ce - 1])) --ce;
    cells.push_back(TableCellSpan{cell_start, cell_end, cs, ce});
    cell_start = next_start;
  };
  while (i < end) {
    char ch = src_[i];
    if (ch == '\\' && i + 1 < end && src_[i + 1] == '|') {
      i += 2;
      continue;
    }
    if (ch == '|') {
      // a pipe closes the cell; the closing pipe of the last cell belongs to it
      if (i + 1 >= end) {
        push_cell(full_end, i, i + 1);
        content_start = i + 1;
        i = end;
        return;
      }
      push_cell(i, i, i);
      content_start = i + 1;
      ++i;
      continue;
    }
    ++i;
  }
  if (content_start < end || (cells.empty() && !leading)) push_cell(full_end, end, end);
}

bool BlockParser::try_table_start(std::size_t container) {
  OpenBlock& para = stack_[container];
  if (para.lines.empty()) return false;
  std::vector<mdast::Align> aligns;
  std::size_t end = scan_table_delimiter_row(first_nonspace_, aligns);
  if (end == npos) return false;
  const Segment header = para.lines.back();
  std::vector<TableCellSpan> cells;
  split_table_row(header.start, header.end, cells);
  if (cells.size() != aligns.size()) return false;
  // The lines before the header stay a paragraph.
  Node* table = c_.document->make(NodeType::Table);
  table->span = mdast::Span::of(header.start, 0);
  mdast::Align* align = c_.document->arena.make_array<mdast::Align>(aligns.size());
  std::copy(aligns.begin(), aligns.end(), align);
  table->set_align(std::span<mdast::Align>(align, aligns.size()));
  para.lines.pop_back();
  Node* para_node = para.node;
  bool para_empty = para.lines.empty();
  if (!para_empty) {
    // the rest stays a paragraph before the table
    close_top();
  } else {
    stack_.pop_back();
  }
  Node* parent = stack_.back().node;
  if (para_empty) {
    mdast::insert_before(para_node, table);
    mdast::remove_child(para_node);
  } else {
    mdast::append_child(parent, table);
  }
  OpenBlock block;
  block.kind = BlockKind::Table;
  block.lines = LineList(&segments_);
  block.node = table;
  block.columns = aligns.size();
  stack_.push_back(std::move(block));
  add_table_row(stack_.back(), header.start, header.end);
  table->span.end = end;
  return true;
}

void BlockParser::add_table_row(OpenBlock& table, std::size_t start, std::size_t end) {
  std::vector<TableCellSpan> cells;
  split_table_row(start, end, cells);
  // a row of a lone pipe is one empty cell
  if (cells.empty()) cells.push_back(TableCellSpan{start, end, start, start});
  Node* row = c_.document->make(NodeType::TableRow);
  std::size_t row_end = end;
  row->span = mdast::Span::of(start, row_end);
  mdast::append_child(table.node, row);
  for (const TableCellSpan& cell : cells) {
    Node* node = c_.document->make(NodeType::TableCell);
    node->span = mdast::Span::of(cell.start, cell.end);
    mdast::append_child(row, node);
    if (cell.content_end > cell.content_start) {
      pending_.push_back(
          PendingLeaf{node, one_segment(Segment::of(cell.content_start, cell.content_end, cell.content_start)), true});
    }
  }
  table.node->span.end = row_end;
}

// ---------------------------------------------------------------- headings

void BlockParser::add_atx_heading(std::size_t container) {
  std::uint8_t depth = 0;
  std::size_t after = scan_atx(first_nonspace_, depth);
  std::size_t start = first_nonspace_;
  add_child_block(container, BlockKind::Paragraph, NodeType::Heading, start);
  OpenBlock& block = stack_.back();
  Node* node = block.node;
  node->depth = depth;
  // content: after the opening run, without the closing run
  std::size_t end = content_end_;
  while (end > after && is_space_or_tab(src_[end - 1])) --end;
  std::size_t content_end = end;
  std::size_t j = end;
  while (j > after && src_[j - 1] == '#') --j;
  if (j < end && (j == after || is_space_or_tab(src_[j - 1]))) {
    content_end = j;
    while (content_end > after && is_space_or_tab(src_[content_end - 1])) --content_end;
  }
  std::size_t content_start = after;
  while (content_start < content_end && is_space_or_tab(src_[content_start])) ++content_start;
  node->span.end = content_end_;
  stack_.pop_back();
  if (content_end > content_start) {
    pending_.push_back(PendingLeaf{node, one_segment(Segment::of(content_start, content_end)), true});
  }
}

}  // namespace tavelle::markdown::detail
