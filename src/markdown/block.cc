// Block structure: the page is read line by line against a stack of open
// blocks (containers first, at most one open leaf on top). Each line goes
// through three phases: the prefixes of the open blocks it continues (one
// prefix function per container kind), the blocks that start on it, and the
// text that is left. Leaf contents are collected as segments of the page and
// handed to the inline parser once the whole page, and so every definition,
// is known.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "markdown/autolink_literal.h"
#include "markdown/block_parser.h"
#include "unicode/unicode.h"

namespace tavelle::markdown::detail {

using mdast::Node;
using mdast::NodeType;

// ---------------------------------------------------------------- lines

void BlockParser::scan_first_nonspace() {
  nonspace_line_ = partially_consumed_tab_ ? kNoLine : line_start_;
  nonspace_from_ = offset_;
  std::size_t chars_to_tab = 4 - (column_ % 4);
  std::size_t i = offset_;
  std::size_t col = column_;
  if (partially_consumed_tab_) {
    // the rest of a half-consumed tab counts as indentation
    i = offset_ + 1;
    col = column_ + chars_to_tab;
    chars_to_tab = 4;
    // fall through with the next characters
    first_nonspace_column_ = col;
  }
  first_nonspace_ = i;
  first_nonspace_column_ = col;
  while (i < content_end_) {
    char ch = src_[i];
    if (ch == ' ') {
      ++i;
      ++col;
      if (--chars_to_tab == 0) chars_to_tab = 4;
    } else if (ch == '\t') {
      ++i;
      col += chars_to_tab;
      chars_to_tab = 4;
    } else {
      break;
    }
  }
  first_nonspace_ = i;
  first_nonspace_column_ = col;
  indent_ = first_nonspace_column_ - column_;
  blank_ = first_nonspace_ >= content_end_;
}

// Advances by `count` characters or, when `columns`, by `count` columns; a
// tab that is only partly needed stays partly consumed.
void BlockParser::advance_offset(std::size_t count, bool columns) {
  while (count > 0 && offset_ < content_end_) {
    char ch = src_[offset_];
    if (ch == '\t') {
      std::size_t chars_to_tab = 4 - (column_ % 4);
      if (columns) {
        partially_consumed_tab_ = chars_to_tab > count;
        std::size_t chars_to_advance = std::min(count, chars_to_tab);
        column_ += chars_to_advance;
        if (!partially_consumed_tab_) ++offset_;
        count -= chars_to_advance;
      } else {
        partially_consumed_tab_ = false;
        column_ += chars_to_tab;
        ++offset_;
        --count;
      }
    } else {
      partially_consumed_tab_ = false;
      ++offset_;
      ++column_;
      --count;
    }
  }
}

void BlockParser::add_line(OpenBlock& leaf, bool strip_leading) {
  Segment segment = Segment::of(offset_, content_end_, offset_);
  segment.indent_column = static_cast<std::uint32_t>(column_);
  segment.indent_in_tab = partially_consumed_tab_;
  if (partially_consumed_tab_) {
    // the unconsumed columns of the tab become spaces
    std::size_t chars_to_tab = 4 - (column_ % 4);
    segment.start = offset_ + 1;
    segment.virtual_spaces = chars_to_tab;
  }
  if (strip_leading) {
    segment.virtual_spaces = 0;
    while (segment.start < segment.end && is_space_or_tab(src_[segment.start])) ++segment.start;
  }
  leaf.lines.push_back(segment);
}

// ---------------------------------------------------------------- scanners of block starts

std::size_t BlockParser::scan_thematic_break(std::size_t at) {
  char marker = peek(at);
  if (marker != '*' && marker != '-' && marker != '_') return npos;
  // nested list markers retry the same line: remember where it failed
  if (tb_fail_line_ == line_start_ && tb_fail_marker_ == marker && at < tb_fail_at_) return npos;
  std::size_t count = 0;
  std::size_t last = at;
  for (std::size_t i = at; i < content_end_; ++i) {
    char ch = src_[i];
    if (ch == marker) {
      ++count;
      last = i + 1;
    } else if (!is_space_or_tab(ch)) {
      tb_fail_line_ = line_start_;
      tb_fail_marker_ = marker;
      tb_fail_at_ = i;
      return npos;
    }
  }
  return count >= 3 ? last : npos;
}

std::size_t BlockParser::scan_atx(std::size_t at, std::uint8_t& depth) const {
  std::size_t i = at;
  while (i < content_end_ && src_[i] == '#' && i - at < 7) ++i;
  std::size_t level = i - at;
  if (level == 0 || level > 6) return npos;
  if (i < content_end_ && !is_space_or_tab(src_[i])) return npos;
  depth = static_cast<std::uint8_t>(level);
  return i;
}

// 1 for `=`, 2 for `-`, 0 when the line is no setext underline.
int BlockParser::scan_setext(std::size_t at) const {
  char marker = peek(at);
  if (marker != '=' && marker != '-') return 0;
  std::size_t i = at;
  while (i < content_end_ && src_[i] == marker) ++i;
  while (i < content_end_ && is_space_or_tab(src_[i])) ++i;
  if (i < content_end_) return 0;
  return marker == '=' ? 1 : 2;
}

bool BlockParser::scan_fence_open(std::size_t at, OpenBlock& data, std::size_t& info_start) const {
  char marker = peek(at);
  if (marker != '`' && marker != '~') return false;
  std::size_t i = at;
  while (i < content_end_ && src_[i] == marker) ++i;
  std::size_t length = i - at;
  if (length < 3) return false;
  if (marker == '`') {
    for (std::size_t j = i; j < content_end_; ++j) {
      if (src_[j] == '`') return false;
    }
  }
  data.fence_char = marker;
  data.fence_length = length;
  info_start = i;
  return true;
}

bool BlockParser::is_fence_close(const OpenBlock& block, std::size_t at) const {
  std::size_t i = at;
  while (i < content_end_ && src_[i] == block.fence_char) ++i;
  if (i - at < block.fence_length) return false;
  while (i < content_end_ && is_space_or_tab(src_[i])) ++i;
  return i == content_end_;
}

bool BlockParser::parse_list_marker(bool interrupts_paragraph, std::size_t& marker_length, OpenBlock& data,
                                    std::uint32_t& start) {
  std::size_t pos = first_nonspace_;
  char ch = peek(pos);
  if (ch == '*' || ch == '+' || ch == '-') {
    ++pos;
    if (pos < content_end_ && !is_space_or_tab(src_[pos])) return false;
    if (interrupts_paragraph) {
      std::size_t i = pos;
      while (i < content_end_ && is_space_or_tab(src_[i])) ++i;
      if (i >= content_end_) return false;
    }
    data.ordered = false;
    data.marker = ch;
    start = 1;
  } else if (is_ascii_digit(ch)) {
    std::uint32_t value = 0;
    std::size_t digits = 0;
    while (pos < content_end_ && is_ascii_digit(src_[pos]) && digits < 10) {
      value = value * 10 + static_cast<std::uint32_t>(src_[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits > 9) return false;
    char delimiter = peek(pos);
    if (delimiter != '.' && delimiter != ')') return false;
    ++pos;
    if (pos < content_end_ && !is_space_or_tab(src_[pos])) return false;
    if (interrupts_paragraph) {
      if (value != 1) return false;
      std::size_t i = pos;
      while (i < content_end_ && is_space_or_tab(src_[i])) ++i;
      if (i >= content_end_) return false;
    }
    data.ordered = true;
    data.marker = delimiter;
    start = value;
  } else {
    return false;
  }
  marker_length = pos - first_nonspace_;
  return true;
}

bool BlockParser::scan_footnote_definition(std::size_t at, std::string_view& label, std::size_t& after) const {
  if (peek(at) != '[' || peek(at + 1) != '^') return false;
  std::size_t i = at + 2;
  std::size_t start = i;
  while (i < content_end_ && src_[i] != ']') {
    char ch = src_[i];
    if (ch == '[' || is_space_or_tab(ch)) return false;
    if (ch == '\\' && i + 1 < content_end_ && (src_[i + 1] == ']' || src_[i + 1] == '[' || src_[i + 1] == '\\')) ++i;
    ++i;
    if (i - start > 999) return false;
  }
  if (i >= content_end_ || i == start) return false;
  if (peek(i + 1) != ':') return false;
  label = src_.substr(start, i - start);
  after = i + 2;
  return true;
}

// ---------------------------------------------------------------- stack

namespace {

// Whether [from, to) of the page holds a whole line of nothing but white
// space and block quote markers: a blank line with its containers' prefixes.
bool holds_blank_line(std::string_view src, std::size_t from, std::size_t to) {
  std::size_t i = from;
  while (i < to && !is_line_ending(src[i])) ++i;
  while (i < to) {
    i += src[i] == '\r' && i + 1 < src.size() && src[i + 1] == '\n' ? 2 : 1;
    std::size_t j = i;
    while (j < to && (is_space_or_tab(src[j]) || src[j] == '>')) ++j;
    if (j < to && is_line_ending(src[j])) return true;
    while (j < to && !is_line_ending(src[j])) ++j;
    i = j;
  }
  return false;
}

bool blank_line_between(std::string_view src, const Node* a, const Node* b) {
  return a->span && b->span && holds_blank_line(src, a->span.end, b->span.start);
}

// Footnote definitions and flow JSX do not keep their blank lines from the
// list item around them (lists and block quotes do).
bool passes_blank_lines_up(const Node* node) {
  return node->type == NodeType::FootnoteDefinition || node->type == NodeType::MdxJsxFlowElement;
}

// A list or list item is spread when a blank line comes between two of its
// children, or after the last one before its own end (a list item also when
// one comes inside a footnote definition or flow JSX it holds).
bool is_spread(std::string_view src, const Node* node) {
  const Node* last = node->last_child;
  if (last == nullptr) return false;
  if (last->span && node->span && holds_blank_line(src, last->span.end, node->span.end))
    return true;
  std::vector<const Node*> inside;
  for (const Node* c = node->first_child; c != nullptr; c = c->next) {
    if (c->next != nullptr && blank_line_between(src, c, c->next)) return true;
    if (node->type == NodeType::ListItem && passes_blank_lines_up(c)) inside.push_back(c);
  }
  while (!inside.empty()) {
    const Node* n = inside.back();
    inside.pop_back();
    if (n->first_child == nullptr) continue;
    if (n->span && n->first_child->span && holds_blank_line(src, n->span.start, n->first_child->span.start))
      return true;
    // a footnote definition whose label ends its line
    if (n->type == NodeType::FootnoteDefinition && n->span && n->first_child->span) {
      const std::size_t start = n->span.start;
      if (src.substr(start, n->first_child->span.start - start).find_first_of("\r\n") !=
          std::string_view::npos)
        return true;
    }
    if (n->span && n->last_child->span && holds_blank_line(src, n->last_child->span.end, n->span.end))
      return true;
    for (const Node* c = n->first_child; c != nullptr; c = c->next) {
      if (c->next != nullptr && blank_line_between(src, c, c->next)) return true;
      if (passes_blank_lines_up(c)) inside.push_back(c);
    }
  }
  return false;
}

}  // namespace

OpenBlock& BlockParser::push(BlockKind kind, NodeType type, std::size_t start) {
  Node* node = c_.document->make(type);
  node->span = mdast::Span::of(start, 0);
  {
    OpenBlock& top = stack_.back();
    top.trailing_blank = false;
    mdast::append_child(top.node, node);
  }
  if (is_markdown_container(kind)) ++markdown_containers_;
  const std::size_t index = stack_.size();
  // made in place: the stack keeps its room, and a block holds a string
  OpenBlock& block = stack_.emplace_back();
  block.kind = kind;
  block.lines = LineList(&segments_);
  block.node = node;
  block.in_footnote = stack_[index - 1].in_footnote || kind == BlockKind::FootnoteDefinition;
  block.in_quote = stack_[index - 1].in_quote || kind == BlockKind::BlockQuote;
  if (kind == BlockKind::JsxFlow) {
    ++open_jsx_flow_;
    const OpenBlock& parent = stack_[index - 1];
    block.jsx_run_start = parent.kind == BlockKind::JsxFlow ? parent.jsx_run_start : index;
    stack_[block.jsx_run_start].jsx_run_end = index + 1;
  }
  if (kind == BlockKind::FootnoteDefinition) {
    const OpenBlock& parent = stack_[index - 1];
    block.footnote_run_start = parent.kind == BlockKind::FootnoteDefinition ? parent.footnote_run_start : index;
    stack_[block.footnote_run_start].footnote_run_end = index + 1;
  }
  return block;
}

bool BlockParser::can_contain(BlockKind parent, BlockKind child) const {
  if (parent == BlockKind::List) return child == BlockKind::ListItem;
  if (child == BlockKind::ListItem) return parent == BlockKind::List;
  return is_container(parent);
}

void BlockParser::add_child_block(std::size_t& container, BlockKind kind, NodeType type, std::size_t start) {
  close_to(container + 1);
  while (!can_contain(stack_.back().kind, kind)) close_top();
  push(kind, type, start);
  container = stack_.size() - 1;
}

void BlockParser::close_to(std::size_t depth) {
  while (stack_.size() > depth) close_top();
}

void BlockParser::close_top() {
  OpenBlock& block = stack_.back();
  Node* node = block.node;
  switch (block.kind) {
    case BlockKind::Document: break;
    case BlockKind::BlockQuote: {
      // a leaf that took the line ending before a new container takes the
      // quote along
      std::size_t end = container_exit_ != npos ? container_exit_ : last_token_end_;
      const Node* last = node->last_child;
      if (last != nullptr && last->span) end = std::max<std::size_t>(end, last->span.end);
      node->span.end = end;
      break;
    }
    case BlockKind::FootnoteDefinition: {
      std::size_t end = container_exit_ != npos ? container_exit_ : last_token_end_;
      const Node* last = node->last_child;
      if (last != nullptr && last->span) end = std::max<std::size_t>(end, last->span.end);
      node->span.end = end;
      break;
    }
    case BlockKind::List: {
      // ending where the new line's prefix ends, the list holds its
      // trailing blank lines
      std::size_t end = container_exit_ != npos ? container_exit_ : last_token_end_;
      Node* last = node->last_child;
      if (last != nullptr && last->span) end = std::max<std::size_t>(end, last->span.end);
      node->span.end = end;
      // a footnote definition's indentation on a line between the last
      // item's content and the list's end (a line of block quote markers)
      // hides the line ending before it: the item ends with the list, and
      // holds the blank lines before that end
      if (last != nullptr && last->span) {
        const std::size_t line = footnote_indent_line_ < end ? footnote_indent_line_ : footnote_indent_before_;
        if (line > last->span.end && line < end) {
          last->span.end = end;
          last->spread = last->first_child != nullptr ? is_spread(src_, last)
                                                      : holds_blank_line(src_, last->span.start, end);
        }
      }
      node->spread = is_spread(src_, node);
      break;
    }
    case BlockKind::ListItem: {
      // up to its last content, or further when its last child goes on; a
      // fenced code that took the line ending before the next item leaves
      // the item ending after that item's marker
      std::size_t end = std::max<std::size_t>(last_content_end_, node->span.start);
      const Node* last = node->last_child;
      if (last != nullptr && last->span) end = std::max<std::size_t>(end, last->span.end);
      // (so does an item whose next item's line holds a footnote
      // definition's indentation, which hides the line ending before it;
      // the items of a list right inside a footnote definition that the
      // line continues end where the line's prefix ends, unless a blank
      // line comes before it)
      const bool in_footnote_list = stack_.size() >= 3 && stack_[stack_.size() - 3].kind == BlockKind::FootnoteDefinition &&
                                    stack_.size() - 3 <= line_.container;
      if (container_exit_ != npos && (exit_after_leaf_line_ending_ ||
                                      (in_footnote_list && !holds_blank_line(src_, end, container_exit_))))
        end = container_exit_;
      if (sibling_prefix_end_ != npos && stack_.size() - 2 == line_.container) {
        // (the fenced code may end a footnote definition the item holds, or
        // the last item of a list inside it; one item a line gets here)
        const Node* leaf = last;
        while (leaf != nullptr && leaf->last_child != nullptr &&
               (leaf->type == NodeType::FootnoteDefinition ||
                ((leaf->type == NodeType::List || leaf->type == NodeType::ListItem) && leaf->span &&
                 leaf->span.end == line_start_)))
          leaf = leaf->last_child;
        if ((leaf != nullptr && (leaf->type == NodeType::Code || leaf->type == NodeType::Html) && leaf->span &&
             leaf->span.end == line_start_) ||
            footnote_indent_line_ == line_start_)
          end = sibling_prefix_end_;
      }
      node->span.end = end;
      node->spread = is_spread(src_, node);
      break;
    }
    case BlockKind::Paragraph: finish_paragraph(block); break;
    case BlockKind::CodeIndented: finish_code_indented(block); break;
    case BlockKind::CodeFenced: finish_code_fenced(block); break;
    case BlockKind::Html: finish_html(block); break;
    case BlockKind::Table: break;
    case BlockKind::JsxFlow:
      if (!block.jsx_closed) {
        // the innermost open element is found out by the block that ends
        // around the elements
        const Node* ended = node->parent;
        if (node == jsx_unclosed_next_) {
          ended = jsx_unclosed_around_;
        } else {
          while (ended->type == NodeType::MdxJsxFlowElement) ended = ended->parent;
        }
        jsx_unclosed_next_ = node->parent;
        jsx_unclosed_around_ = ended;
        fail_unclosed(c_, block.jsx_name, node->span.start, block.jsx_tag_end, ended->type,
                      ended->span ? ended->span.start : 0, at_eof_ ? src_.size() : line_start_);
      }
      break;
    case BlockKind::Esm: finish_esm(block, false); break;
  }
  bool blank = block.trailing_blank;
  if (is_markdown_container(block.kind)) --markdown_containers_;
  if (block.kind == BlockKind::JsxFlow) {
    stack_[block.jsx_run_start].jsx_run_end = stack_.size() - 1;
    --open_jsx_flow_;
  }
  if (block.kind == BlockKind::FootnoteDefinition)
    stack_[block.footnote_run_start].footnote_run_end = stack_.size() - 1;
  stack_.pop_back();
  // blank lines inside a nested block quote stay there
  if (!stack_.empty() && blank && is_container(stack_.back().kind) && block.kind != BlockKind::BlockQuote &&
      block.kind != BlockKind::FootnoteDefinition)
    stack_.back().trailing_blank = true;
}

// ---------------------------------------------------------------- the page

bool BlockParser::try_frontmatter() {
  const std::size_t begin = line_start_;
  if (!k_.frontmatter || src_.size() < begin + 3) return false;
  char marker = src_[begin];
  if (marker != '-' && marker != '+') return false;
  auto line_end_at = [&](std::size_t at) {
    std::size_t e = at;
    while (e < src_.size() && !is_line_ending(src_[e])) ++e;
    return e;
  };
  auto fence_line = [&](std::size_t at, std::size_t end) {
    if (end - at < 3) return false;
    if (src_[at] != marker || src_[at + 1] != marker || src_[at + 2] != marker) return false;
    for (std::size_t i = at + 3; i < end; ++i) {
      if (!is_space_or_tab(src_[i])) return false;
    }
    return true;
  };
  auto next_line = [&](std::size_t e) {
    if (e < src_.size() && src_[e] == '\r' && e + 1 < src_.size() && src_[e + 1] == '\n') return e + 2;
    return e < src_.size() ? e + 1 : e;
  };
  std::size_t first_end = line_end_at(begin);
  if (!fence_line(begin, first_end)) return false;
  std::size_t value_start = next_line(first_end);
  if (value_start == first_end) return false;
  std::size_t at = value_start;
  while (at < src_.size()) {
    std::size_t e = line_end_at(at);
    if (fence_line(at, e)) {
      Node* node = c_.document->make(marker == '-' ? NodeType::Yaml : NodeType::Toml);
      std::size_t value_end = at;
      if (value_end > value_start) {
        // drop the line ending before the closing fence
        if (src_[value_end - 1] == '\n') --value_end;
        if (value_end > value_start && src_[value_end - 1] == '\r') --value_end;
      }
      node->value = c_.without_nul(src_.substr(value_start, value_end > value_start ? value_end - value_start : 0));
      node->span = mdast::Span::of(begin, e);
      mdast::append_child(stack_[0].node, node);
      last_token_end_ = e;
      last_content_end_ = e;
      line_start_ = next_line(e);
      return true;
    }
    if (e >= src_.size()) break;
    at = next_line(e);
  }
  return false;
}

void BlockParser::run() {
  OpenBlock document;
  document.kind = BlockKind::Document;
  document.node = c_.document->make(NodeType::Root);
  document.node->span = mdast::Span::of(0, 0);
  stack_.push_back(std::move(document));

  // a byte order mark is no content, but positions still count its bytes
  line_start_ = src_.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  try_frontmatter();
  // The line index knows where every line ends: entry i is the offset just
  // past the ending of line i + 1 (past the page's end for the last line).
  const std::vector<std::uint32_t>& ends = c_.lines->entries();
  segments_.reserve(ends.size() + 16);
  std::size_t line = 0;
  while (line_start_ < src_.size()) {
    while (ends[line] <= line_start_) ++line;
    const std::size_t next = ends[line];
    if (next > src_.size()) {
      content_end_ = line_end_ = src_.size();
    } else {
      line_end_ = next;
      content_end_ = next - (next >= 2 && src_[next - 1] == '\n' && src_[next - 2] == '\r' ? 2 : 1);
    }
    process_line();
    line_start_ = std::max(line_end_, resume_at_);
    // nothing after a fault of the block structure can come before it
    if (c_.rejected_in_flow()) break;
  }
  finish_document();
}

// ---------------------------------------------------------------- one line

// A line is read in three phases: the prefixes of the open blocks it
// continues, the blocks that start on it, and where its remaining text goes.
void BlockParser::process_line() {
  // a blank line after one that continued every open block and left
  // nothing but lists, list items and footnote definitions open changes
  // nothing but this (no paragraph or code is open before it): it is not
  // read again through every one of them
  if (blank_lines_change_nothing_) {
    blank_lines_change_nothing_ = false;
    if (whitespace_only(line_start_, content_end_)) {
      blank_lines_change_nothing_ = true;
      footnote_item_interrupts_ = false;
      return;
    }
  }
  offset_ = line_start_;
  column_ = 0;
  partially_consumed_tab_ = false;
  line_ = LineState{};
  line_.prefix_end = line_start_;
  // (flow JSX elements around the leaf take nothing of the line: a run of
  // them right in the page continues every line)
  if ((stack_.size() == 2 || (stack_.size() > 2 && stack_[1].kind == BlockKind::JsxFlow && stack_[1].jsx_run_end == stack_.size() - 1)) &&
      continue_top_leaf())
    return;
  const bool had_content = content_end_ > line_start_;

  check_open_blocks();
  if (line_.done) {
    last_token_end_ = content_end_;
    last_content_end_ = content_end_;
    return;
  }
  line_.all_matched = line_.container == stack_.size() - 1;
  line_.maybe_lazy = stack_.back().kind == BlockKind::Paragraph;
  for (std::size_t i = line_.container + 1; i < stack_.size(); ++i) {
    const BlockKind kind = stack_[i].kind;
    if (kind == BlockKind::ListItem || kind == BlockKind::BlockQuote || kind == BlockKind::FootnoteDefinition) {
      line_.ended_container = kind;
      break;
    }
  }
  track_footnote_item_interrupts();

  open_new_blocks();
  if (line_.done) {
    // a flow construct may have taken later lines too
    if (content_end_ > line_start_) last_token_end_ = std::max(last_token_end_, content_end_);
    last_content_end_ = std::max(last_content_end_, content_end_);
    return;
  }

  add_text_to_container();
  record_line_end(had_content);
  if (blank_ && !line_.started && only_items_open() && whitespace_only(line_start_, content_end_))
    blank_lines_change_nothing_ = true;
}

// Whether the open blocks are all lists, list items that hold something,
// and footnote definitions (besides the page): a blank line continues each
// of them without a change. After a blank line, only flow JSX and the top
// can be anything else (a leaf is open only at the top, a block quote
// does not go on over a blank line, and only the top item can be empty).
bool BlockParser::whitespace_only(std::size_t from, std::size_t to) const {
  while (from < to && is_space_or_tab(src_[from])) ++from;
  return from >= to;
}

bool BlockParser::only_items_open() const {
  const OpenBlock& top = stack_.back();
  return open_jsx_flow_ == 0 &&
         (top.kind == BlockKind::FootnoteDefinition || (top.kind == BlockKind::ListItem && top.node->has_children()));
}

// ---------------------------------------------------------------- phase 1: open blocks

void BlockParser::check_open_blocks() {
  for (std::size_t i = 1; i < stack_.size(); ++i) {
    OpenBlock& block = stack_[i];
    find_first_nonspace();
    PrefixMatch match = PrefixMatch::Matched;
    switch (block.kind) {
      case BlockKind::BlockQuote: match = parse_block_quote_prefix(); break;
      case BlockKind::ListItem: match = parse_item_prefix(i); break;
      case BlockKind::FootnoteDefinition:
        match = parse_item_prefix(i);
        // on a blank line, or with no indentation left, the rest of the run
        // goes on as this one
        if (match == PrefixMatch::Matched && (blank_ || indent_ == 0) &&
            stack_[i - 1].kind == BlockKind::FootnoteDefinition)
          i = stack_[block.footnote_run_start].footnote_run_end - 1;
        break;
      case BlockKind::CodeFenced: match = parse_code_fenced_prefix(i); break;
      case BlockKind::CodeIndented: match = parse_code_indented_prefix(); break;
      case BlockKind::Html: match = parse_html_prefix(block); break;
      case BlockKind::Paragraph:
      case BlockKind::Table: match = blank_ ? PrefixMatch::NotMatched : PrefixMatch::Matched; break;
      case BlockKind::JsxFlow:
        // the whole run of nested elements continues
        i = block.jsx_run_end - 1;
        break;
      case BlockKind::List:
      case BlockKind::Esm:
      case BlockKind::Document: break;
    }
    if (match == PrefixMatch::LineUsed) {
      line_.done = true;
      return;
    }
    if (match == PrefixMatch::NotMatched) break;
    line_.container = i;
    line_.prefix_end = content_start();
    if (is_markdown_container(block.kind) && block.kind != BlockKind::List) line_.continued_container = true;
  }
}

PrefixMatch BlockParser::parse_block_quote_prefix() {
  if (!small_indent(indent_) || peek(first_nonspace_) != '>') return PrefixMatch::NotMatched;
  advance_offset(indent_ + 1, true);
  if (offset_ < content_end_ && is_space_or_tab(src_[offset_])) advance_offset(1, true);
  line_.quote_prefix_end = offset_;
  return PrefixMatch::Matched;
}

// List items and footnote definitions: enough indentation, or a blank line
// inside a block that already holds something.
PrefixMatch BlockParser::parse_item_prefix(std::size_t index) {
  const OpenBlock& block = stack_[index];
  // a list item begins with at most one blank line
  if (blank_ && block.kind == BlockKind::ListItem && !block.node->has_children()) return PrefixMatch::NotMatched;
  // a footnote definition takes none of a blank line's white space
  if (blank_ && block.kind == BlockKind::FootnoteDefinition) return PrefixMatch::Matched;
  if (indent_ >= block.content_indent) {
    advance_offset(block.content_indent, true);
    if (block.kind == BlockKind::FootnoteDefinition && footnote_indent_line_ != line_start_) {
      footnote_indent_before_ = footnote_indent_line_;
      footnote_indent_line_ = line_start_;
    }
    return PrefixMatch::Matched;
  }
  // a footnote definition right inside another, whose indentation the line
  // just gave, goes on with no white space of its own
  if (block.kind == BlockKind::FootnoteDefinition && indent_ == 0 &&
      stack_[index - 1].kind == BlockKind::FootnoteDefinition)
    return PrefixMatch::Matched;
  if (blank_ &&
      (block.node->has_children() || index + 1 < stack_.size())) {
    advance_offset(first_nonspace_ - offset_, false);
    return PrefixMatch::Matched;
  }
  return PrefixMatch::NotMatched;
}

PrefixMatch BlockParser::parse_code_fenced_prefix(std::size_t index) {
  OpenBlock& block = stack_[index];
  if (small_indent(indent_) && peek(first_nonspace_) == block.fence_char && is_fence_close(block, first_nonspace_)) {
    block.node->span.end = content_end_;
    close_to(index + 1);
    close_top();
    return PrefixMatch::LineUsed;
  }
  advance_offset(std::min(indent_, block.fence_indent), true);
  return PrefixMatch::Matched;
}

PrefixMatch BlockParser::parse_code_indented_prefix() {
  code_line_strong_ = indent_ >= 4;
  if (indent_ >= 4) {
    advance_offset(4, true);
    return PrefixMatch::Matched;
  }
  if (blank_) {
    advance_offset(first_nonspace_ - offset_, false);
    return PrefixMatch::Matched;
  }
  return PrefixMatch::NotMatched;
}

PrefixMatch BlockParser::parse_html_prefix(const OpenBlock& block) const {
  return blank_ && ends_at_blank_line(block.html_kind) ? PrefixMatch::NotMatched : PrefixMatch::Matched;
}

// In a footnote definition, a list item is held to the rules of one that
// interrupts a paragraph (starts at 1, is not empty) on a line after a
// paragraph or indented code line that continued every open container, and
// on the lines after such a line that end a block quote or footnote
// definition; a line that ends a list item lifts this.
void BlockParser::track_footnote_item_interrupts() {
  if (line_.ended_container == BlockKind::ListItem) {
    footnote_item_interrupts_ = false;
  } else if (line_.ended_container == BlockKind::Document) {
    const BlockKind leaf = stack_.back().kind;
    footnote_item_interrupts_ = leaf == BlockKind::Paragraph || leaf == BlockKind::CodeIndented;
  }
}

// ---------------------------------------------------------------- phase 2: new blocks

void BlockParser::open_new_blocks() {
  while (true) {
    BlockKind kind = stack_[line_.container].kind;
    // these take their lines as they are
    if (kind == BlockKind::CodeFenced || kind == BlockKind::CodeIndented || kind == BlockKind::Html ||
        kind == BlockKind::Esm)
      return;
    find_first_nonspace();
    switch (open_block_start()) {
      case BlockStart::Container:
        // what follows the new container's marker is no lazy paragraph line
        line_.started = true;
        line_.maybe_lazy = false;
        continue;
      case BlockStart::Leaf: line_.started = true; return;
      case BlockStart::LineUsed:
        line_.started = true;
        line_.done = true;
        return;
      case BlockStart::None:
      case BlockStart::Text: return;
    }
  }
}

// Tries the block starts in their order of precedence at the first
// non-space character of the rest of the line.
namespace {

// The bytes that some block start begins with (after at most three columns
// of indentation): markers of quotes, headings, fences, HTML and JSX,
// setext underlines, table delimiter rows, thematic breaks, list items,
// footnote definitions, expressions, and the `import`/`export` of ESM.
constexpr std::array<bool, 256> make_block_start_bytes() {
  std::array<bool, 256> table{};
  for (char ch : std::string_view(">#`~<=-|:*_+[{ie0123456789")) table[static_cast<unsigned char>(ch)] = true;
  return table;
}
constexpr std::array<bool, 256> kBlockStartBytes = make_block_start_bytes();

}  // namespace

BlockStart BlockParser::open_block_start() {
  const BlockKind kind = stack_[line_.container].kind;
  // without indented code, indentation never stops a block from starting
  const bool indented = k_.code_indented && indent_ >= 4;
  // most lines of text start with a byte that begins no block, and a
  // blank line starts none
  if ((!indented || blank_) && !kBlockStartBytes[static_cast<unsigned char>(peek(first_nonspace_))])
    return BlockStart::Text;
  if (k_.mdx_esm && try_esm_start(line_.container)) return BlockStart::Leaf;
  if ((k_.mdx_jsx_flow || k_.mdx_expression_flow) && try_mdx_flow(line_.container)) return BlockStart::LineUsed;
  const char ch = peek(first_nonspace_);
  auto in_paragraph = [&] { return stack_[line_.container].kind == BlockKind::Paragraph; };
  // lines that a flow construct ran over as it was tried start no containers
  const bool containers = line_start_ >= no_containers_until_;
  if (!indented && ch == '>' && k_.block_quote && containers) return open_block_quote();
  std::uint8_t depth;
  if (!indented && ch == '#' && k_.heading_atx && scan_atx(first_nonspace_, depth) != npos) {
    add_atx_heading(line_.container);
    line_.container = stack_.size() - 1;
    return BlockStart::LineUsed;
  }
  if (!indented && k_.code_fenced && (ch == '`' || ch == '~')) {
    OpenBlock fence;
    std::size_t info_start;
    if (scan_fence_open(first_nonspace_, fence, info_start)) return open_code_fenced(info_start, fence);
  }
  if (!indented && ch == '<' && k_.html_flow) {
    if (BlockStart start = open_html_block(); start != BlockStart::None) return start;
  }
  int setext = 0;
  if (!indented && in_paragraph() && line_.container == stack_.size() - 1 && k_.heading_setext &&
      (setext = scan_setext(first_nonspace_)) != 0) {
    if (BlockStart start = open_setext_heading(setext); start != BlockStart::None) return start;
  }
  if (!indented && in_paragraph() && line_.container == stack_.size() - 1 && k_.gfm_table &&
      !starts_list_item() && try_table_start(line_.container)) {
    line_.container = stack_.size() - 1;
    return BlockStart::LineUsed;
  }
  if (!indented && k_.thematic_break && scan_thematic_break(first_nonspace_) != npos) {
    add_child_block(line_.container, BlockKind::Paragraph, NodeType::ThematicBreak, first_nonspace_);
    stack_.back().node->span.end = content_end_;
    stack_.pop_back();
    line_.container = stack_.size() - 1;
    return BlockStart::LineUsed;
  }
  if (!indented && ch == '[' && k_.gfm_footnote_definition && containers) {
    if (BlockStart start = open_footnote_definition(); start != BlockStart::None) return start;
  }
  if ((!indented || kind == BlockKind::List) && k_.list_item && small_indent(indent_) && containers) {
    if (BlockStart start = open_list_item(); start != BlockStart::None) return start;
  }
  if (indented && !line_.maybe_lazy && !blank_ && k_.code_indented) return open_code_indented();
  return BlockStart::Text;
}

// The most common lines: one that goes on with a fenced code block or a
// paragraph right in the document (or in flow JSX elements there) and
// starts nothing. The three phases,
// cut down to what they do with such a line; false (having changed nothing
// that the phases do not do again) for any other line.
bool BlockParser::continue_top_leaf() {
  OpenBlock& leaf = stack_.back();
  find_first_nonspace();
  if (leaf.kind == BlockKind::CodeFenced) {
    if (small_indent(indent_) && peek(first_nonspace_) == leaf.fence_char && is_fence_close(leaf, first_nonspace_))
      return false;
    advance_offset(std::min(indent_, leaf.fence_indent), true);
    find_first_nonspace();
    footnote_item_interrupts_ = false;
  } else if (leaf.kind == BlockKind::Paragraph) {
    if (blank_ || (k_.code_indented && indent_ >= 4) || kBlockStartBytes[static_cast<unsigned char>(peek(first_nonspace_))])
      return false;
    footnote_item_interrupts_ = true;
    line_.maybe_lazy = true;
  } else {
    return false;
  }
  line_.container = stack_.size() - 1;
  line_.all_matched = true;
  line_.prefix_end = content_start();
  add_line(leaf, leaf.kind == BlockKind::Paragraph);
  if (!blank_) {
    last_token_end_ = content_end_;
    last_content_end_ = content_end_;
  }
  return true;
}

// Closes the blocks that a new container on this line does not continue.
// Inside a block quote that the line continues, they end where its prefix
// on this line ends (a list item whose content ends earlier ends there).
void BlockParser::close_for_new_container(bool item_of_container_list) {
  // the deepest block that stays open (a list holds nothing but its items)
  std::size_t keep = line_.container;
  if (stack_[keep].kind == BlockKind::List && !item_of_container_list) --keep;
  if (stack_.size() - 1 <= keep) return;
  closing_for_new_container_ = true;
  const BlockKind around = stack_[keep].kind;
  // Inside a block quote or footnote definition (around the line's
  // container or further out), and after a fenced code or HTML block that
  // takes the line ending before the new container, the blocks end where
  // the line's prefix ends.
  const OpenBlock& leaf = stack_.back();
  const bool leaf_takes_line_ending =
      !item_of_container_list && (leaf.kind == BlockKind::CodeFenced ||
                                  (leaf.kind == BlockKind::Html && !ends_at_blank_line(leaf.html_kind)));
  if (around == BlockKind::BlockQuote || around == BlockKind::FootnoteDefinition ||
      (around == BlockKind::ListItem && (stack_[keep].in_quote || stack_[keep].in_footnote)) ||
      leaf_takes_line_ending)
    container_exit_ = line_.prefix_end;
  exit_after_leaf_line_ending_ = leaf_takes_line_ending;
  close_to(keep + 1);
  exit_after_leaf_line_ending_ = false;
  closing_for_new_container_ = false;
  container_exit_ = npos;
}

// Whether a list item that may interrupt a paragraph starts here (such a
// line is no table delimiter row).
bool BlockParser::starts_list_item() {
  std::size_t marker_length;
  OpenBlock list_data;
  std::uint32_t start_number;
  return k_.list_item && small_indent(indent_) && parse_list_marker(true, marker_length, list_data, start_number);
}

BlockStart BlockParser::open_block_quote() {
  close_for_new_container(false);
  advance_offset(first_nonspace_ + 1 - offset_, false);
  if (offset_ < content_end_ && is_space_or_tab(src_[offset_])) advance_offset(1, true);
  add_child_block(line_.container, BlockKind::BlockQuote, NodeType::Blockquote, first_nonspace_);
  return BlockStart::Container;
}

BlockStart BlockParser::open_code_fenced(std::size_t info_start, const OpenBlock& fence) {
  std::size_t start = first_nonspace_;
  std::size_t fence_indent = indent_;
  add_child_block(line_.container, BlockKind::CodeFenced, NodeType::Code, start);
  OpenBlock& block = stack_.back();
  block.fence_char = fence.fence_char;
  block.fence_length = fence.fence_length;
  block.fence_indent = fence_indent;
  block.fence_line_end = content_end_;
  // info string: language, then meta
  std::size_t i = info_start;
  while (i < content_end_ && is_space_or_tab(src_[i])) ++i;
  std::size_t info_end = content_end_;
  while (info_end > i && is_space_or_tab(src_[info_end - 1])) --info_end;
  if (info_end > i) {
    std::size_t lang_end = i;
    while (lang_end < info_end && !is_space_or_tab(src_[lang_end])) ++lang_end;
    block.node->set_lang(decode_string_view(c_, src_.substr(i, lang_end - i)));
    std::size_t meta_start = lang_end;
    while (meta_start < info_end && is_space_or_tab(src_[meta_start])) ++meta_start;
    // the meta keeps the white space that ends the line
    if (meta_start < info_end)
      block.node->set_meta(decode_string_view(c_, src_.substr(meta_start, content_end_ - meta_start)));
  }
  line_.container = stack_.size() - 1;
  return BlockStart::LineUsed;
}

BlockStart BlockParser::open_html_block() {
  const bool in_paragraph = stack_[line_.container].kind == BlockKind::Paragraph;
  HtmlBlockKind kind = scan_html_block_start(src_.substr(0, content_end_), first_nonspace_, in_paragraph);
  if (kind == HtmlBlockKind::None) return BlockStart::None;
  // A tag alone on a line that would continue a paragraph lazily: the line
  // stays in the paragraph's containers, where the tag ends the paragraph.
  if (kind == HtmlBlockKind::OtherTag && line_.maybe_lazy) line_.container = stack_.size() - 2;
  add_child_block(line_.container, BlockKind::Html, NodeType::Html, content_start());
  stack_.back().html_kind = kind;
  line_.container = stack_.size() - 1;
  return BlockStart::Leaf;
}

// The paragraph above becomes a heading, unless it holds nothing but
// definitions: then it goes away, and the line is read afresh (`===` as
// text, `---` as whatever else it starts).
BlockStart BlockParser::open_setext_heading(int level) {
  OpenBlock& para = stack_[line_.container];
  std::size_t consumed = 0;
  take_definitions(para, consumed);
  if (consumed < para.lines.size()) {
    para.lines.drop_front(consumed);
    Node* node = para.node;
    node->type = NodeType::Heading;
    node->depth = static_cast<std::uint8_t>(level);
    node->span.end = content_end_;
    pending_.push_back(PendingLeaf{node, std::move(para.lines), true});
    stack_.pop_back();
    line_.container = stack_.size() - 1;
    return BlockStart::LineUsed;
  }
  para.lines.clear();
  Node* node = para.node;
  stack_.pop_back();
  mdast::remove_child(node);
  line_.container = stack_.size() - 1;
  line_.maybe_lazy = false;
  line_.all_matched = true;
  return level == 1 ? BlockStart::Text : BlockStart::None;
}

BlockStart BlockParser::open_footnote_definition() {
  std::string_view label;
  std::size_t after;
  if (!scan_footnote_definition(first_nonspace_, label, after)) return BlockStart::None;
  close_for_new_container(false);
  add_child_block(line_.container, BlockKind::FootnoteDefinition, NodeType::FootnoteDefinition, first_nonspace_);
  OpenBlock& block = stack_.back();
  block.content_indent = 4;
  std::string key = normalize_label(label);
  block.node->set_label(c_.without_nul(label));
  block.node->set_identifier(c_.identifier(key));
  c_.footnotes.insert(std::move(key));
  advance_offset(after - offset_, false);
  while (offset_ < content_end_ && is_space_or_tab(src_[offset_])) advance_offset(1, false);
  line_.container = stack_.size() - 1;
  return BlockStart::Container;
}

BlockStart BlockParser::open_list_item() {
  const OpenBlock& container = stack_[line_.container];
  const bool interrupts =
      container.kind == BlockKind::Paragraph || (footnote_item_interrupts_ && container.in_footnote);
  std::size_t marker_length;
  OpenBlock list_data;
  std::uint32_t start_number = 1;
  if (!parse_list_marker(interrupts, marker_length, list_data, start_number)) return BlockStart::None;
  const OpenBlock& around = stack_[line_.container];
  const bool same_list =
      around.kind == BlockKind::List && around.ordered == list_data.ordered && around.marker == list_data.marker;
  std::size_t marker_start = first_nonspace_;
  advance_offset(first_nonspace_ + marker_length - offset_, false);
  // spaces after the marker: without indented code, all of them belong to
  // the marker, however many
  std::size_t save_offset = offset_, save_column = column_;
  bool save_tab = partially_consumed_tab_;
  std::size_t spaces = 0;
  while ((spaces <= 5 || !k_.code_indented) && offset_ < content_end_ && is_space_or_tab(src_[offset_])) {
    std::size_t before = column_;
    advance_offset(1, true);
    spaces += column_ - before;
  }
  bool rest_blank = offset_ >= content_end_;
  std::size_t padding;
  if ((spaces >= 5 && k_.code_indented) || spaces < 1 || rest_blank) {
    padding = marker_length + 1;
    offset_ = save_offset;
    column_ = save_column;
    partially_consumed_tab_ = save_tab;
    if (spaces > 0) advance_offset(1, true);
  } else {
    padding = marker_length + spaces;
  }
  if (rest_blank) {
    offset_ = save_offset;
    column_ = save_column;
    partially_consumed_tab_ = save_tab;
  }
  // the indentation that continues the item, counted from the container
  std::size_t item_indent = indent_ + padding;
  if (same_list) sibling_prefix_end_ = content_start();
  close_for_new_container(same_list);
  sibling_prefix_end_ = npos;
  OpenBlock& cont = stack_[line_.container];
  if (!(cont.kind == BlockKind::List && cont.ordered == list_data.ordered && cont.marker == list_data.marker)) {
    add_child_block(line_.container, BlockKind::List, NodeType::List, marker_start);
    OpenBlock& list = stack_.back();
    list.ordered = list_data.ordered;
    list.marker = list_data.marker;
    list.node->ordered = list_data.ordered;
    if (list_data.ordered) list.node->set_start(start_number);
  } else {
    close_to(line_.container + 1);
    // an empty item that a blank line ended: when this line holds a
    // footnote definition's indentation, that hides the line ending before
    // it, and the item ends after this item's marker, holding the blank lines
    Node* previous = cont.node->last_child;
    if (footnote_indent_line_ == line_start_ && previous != nullptr && previous->first_child == nullptr &&
        previous->span && previous->span.end < line_start_) {
      previous->span.end = content_start();
      previous->spread = holds_blank_line(src_, previous->span.start, content_start());
    }
  }
  OpenBlock& list = stack_.back();
  list.trailing_blank = false;
  push(BlockKind::ListItem, NodeType::ListItem, marker_start);
  OpenBlock& item = stack_.back();
  item.content_indent = item_indent;
  item.started_blank = rest_blank;
  line_.container = stack_.size() - 1;
  last_content_end_ = content_end_;
  return BlockStart::Container;
}

BlockStart BlockParser::open_code_indented() {
  std::size_t start = content_start();
  advance_offset(4, true);
  add_child_block(line_.container, BlockKind::CodeIndented, NodeType::Code, start);
  stack_.back().code_after_container_end = line_.ended_container != BlockKind::Document && !line_.started;
  code_line_strong_ = true;
  line_.container = stack_.size() - 1;
  return BlockStart::Leaf;
}

// ---------------------------------------------------------------- phase 3: the text

// Whether the page from `from` to this line holds one line ending only.
bool BlockParser::single_line_before(std::size_t from) const {
  std::size_t endings = 0;
  for (std::size_t i = from; i < line_start_ && endings < 2; ++i) {
    if (src_[i] == '\n' || (src_[i] == '\r' && (i + 1 >= src_.size() || src_[i + 1] != '\n'))) ++endings;
  }
  return endings == 1;
}

void BlockParser::add_text_to_container() {
  OpenBlock& tip = stack_.back();
  find_first_nonspace();
  if (!line_.started && !line_.all_matched && !blank_ && tip.kind == BlockKind::Paragraph) {
    // lazy continuation line
    add_line(tip, true);
    return;
  }
  // an empty block quote that a blank line of its parent quote ends right
  // after the quote's first line takes that line
  if (blank_ && line_.quote_prefix_end > 0 && stack_.size() - 1 > line_.container &&
      stack_.back().kind == BlockKind::BlockQuote && !stack_.back().node->has_children() &&
      single_line_before(stack_.back().node->span.start))
    last_token_end_ = std::max(last_token_end_, content_end_);
  close_to(line_.container + 1);
  OpenBlock& target = stack_.back();
  if (blank_ && target.kind != BlockKind::CodeFenced && target.kind != BlockKind::Html) {
    // a blank line ends at the innermost container unless a leaf takes it
    for (std::size_t i = stack_.size(); i-- > 0;) {
      if (is_container(stack_[i].kind)) {
        if (!(stack_[i].kind == BlockKind::ListItem && !stack_[i].node->has_children() && line_.started))
          stack_[i].trailing_blank = true;
        break;
      }
    }
  }
  switch (target.kind) {
    case BlockKind::CodeIndented:
      add_line(target, false);
      if (code_line_strong_ && !(blank_ && target.code_after_container_end)) target.strong_lines = target.lines.size();
      if (!blank_) {
        for (std::size_t i = stack_.size(); i-- > 0;) {
          if (is_container(stack_[i].kind)) {
            stack_[i].trailing_blank = false;
            break;
          }
        }
      }
      break;
    case BlockKind::CodeFenced: add_line(target, false); break;
    case BlockKind::Html:
      add_line(target, false);
      if (!ends_at_blank_line(target.html_kind) &&
          scan_html_block_end(target.html_kind, src_.substr(offset_, content_end_ - offset_)))
        close_top();
      break;
    case BlockKind::Table:
      if (!blank_) add_table_row(target, first_nonspace_, content_end_);
      break;
    case BlockKind::Esm: add_esm_line(target); break;
    case BlockKind::Paragraph:
      if (!blank_) add_line(target, true);
      break;
    default:
      if (!blank_) {
        advance_offset(first_nonspace_ - offset_, false);
        std::size_t container = stack_.size() - 1;
        add_child_block(container, BlockKind::Paragraph, NodeType::Paragraph, first_nonspace_);
        add_line(stack_.back(), true);
      }
      break;
  }
}

// A blank line ends an ESM block whose code is complete; one that is not
// continues across it.
void BlockParser::add_esm_line(OpenBlock& block) {
  if (blank_ && !block.esm_continues) {
    finish_esm(block, true);
    if (!block.esm_continues) {
      block.esm_finished = true;
      close_top();
      return;
    }
  }
  if (!blank_) block.esm_continues = false;
  add_line(block, false);
}

// Where the blocks that end here end: the last line that held anything.
void BlockParser::record_line_end(bool had_content) {
  if (!blank_ || line_.started) {
    last_token_end_ = content_end_;
    last_content_end_ = content_end_;
  } else if (had_content) {
    // a blank line: block quote markers count, and so does white space
    // inside a block quote
    if (stack_.back().kind == BlockKind::BlockQuote || line_.quote_prefix_end > 0) last_token_end_ = content_end_;
  }
}

// `[ ]`, `[x]` or `[X]` and white space at the start of the first paragraph
// of a list item make it a task item. The paragraph starts at the check; the
// white space after it stays in the content until the inline parse is done
// (see `drop_task_check_space`).
bool BlockParser::take_task_marker(PendingLeaf& leaf) {
  Node* para = leaf.node;
  Node* item = para->parent;
  if (item == nullptr || item->type != NodeType::ListItem || item->first_child != para) return false;
  Segment& first = leaf.segments.front();
  std::size_t at = first.start;
  if (first.virtual_spaces > 0 || first.end - at < 4) return false;
  if (src_[at] != '[' || src_[at + 2] != ']') return false;
  char mark = src_[at + 1];
  if (mark != ' ' && mark != 'x' && mark != 'X') return false;
  std::size_t after = at + 3;
  if (!is_space_or_tab(src_[after])) return false;
  while (after < first.end && is_space_or_tab(src_[after])) ++after;
  if (after >= first.end && leaf.segments.size() == 1) return false;
  item->checked = (mark == 'x' || mark == 'X') ? mdast::Checked::True : mdast::Checked::False;
  first.start = at + 3;
  first.indent_start = at + 3;
  para->span.start = at;
  return true;
}

namespace {

// The one space or tab after a task list check is no content: it comes off
// the paragraph's first text, which then starts the paragraph, or the text
// goes away when that was all of it.
void drop_task_check_space(Node* para) {
  Node* head = para->first_child;
  if (head == nullptr || head->type != NodeType::Text || head->value.empty()) return;
  head->value.remove_prefix(1);
  if (head->value.empty()) {
    mdast::remove_child(head);
    return;
  }
  head->span.start += 1;
  para->span.start = head->span.start;
}

}  // namespace

// A page that ends with a line ending ends with an empty line. Whether it
// continues the open blocks down to the leaf decides whether an unclosed
// fenced code or HTML block takes that last line ending: a list item or a
// footnote definition with content continues, a block quote does not.
bool BlockParser::empty_line_continues_leaf() const {
  const std::size_t top = stack_.size() - 1;
  for (std::size_t i = 1; i <= top; ++i) {
    const OpenBlock& block = stack_[i];
    switch (block.kind) {
      case BlockKind::Document:
      case BlockKind::List:
      case BlockKind::FootnoteDefinition:
      case BlockKind::JsxFlow: break;
      case BlockKind::ListItem:
        if (!block.node->has_children() && i == top) return false;
        break;
      case BlockKind::CodeFenced: return i == top;
      case BlockKind::Html: return i == top && !ends_at_blank_line(block.html_kind);
      case BlockKind::BlockQuote:
      case BlockKind::Paragraph:
      case BlockKind::Table:
      case BlockKind::CodeIndented:
      case BlockKind::Esm: return false;
    }
  }
  return false;
}

void BlockParser::finish_document() {
  at_eof_ = true;
  const bool final_line_ending = !src_.empty() && is_line_ending(src_.back());
  leaf_reaches_page_end_ = !final_line_ending || empty_line_continues_leaf();
  close_to(1);
  Node* root = stack_[0].node;
  root->span.start = 0;
  root->span.end = src_.size();
  c_.document->root = root;
  // Inline content, now that every definition is known. The pieces keep
  // their room from leaf to leaf; a text of several pieces is written
  // straight into the arena (its nodes view it).
  InlineSource input;
  InlineScratch scratch;
  for (PendingLeaf& leaf : pending_) {
    bool task = k_.gfm_task_list_item && leaf.node->type == NodeType::Paragraph && take_task_marker(leaf);
    input.pieces.clear();
    input.end_page = std::string_view::npos;
    if (leaf.node->type == NodeType::Paragraph && !leaf.segments.empty()) input.end_page = leaf.segments.back().end;
    const Segment& first = leaf.segments.front();
    if (leaf.segments.size() == 1 && first.virtual_spaces == 0) {
      std::size_t end = first.end;
      if (leaf.trim_end) {
        while (end > first.start && is_space_or_tab(src_[end - 1])) --end;
      }
      input.text = src_.substr(first.start, end - first.start);
      input.pieces.push_back({0, first.start, 0});
    } else {
      input.text = write_lines(c_, src_, leaf.segments, leaf.segments.size(), leaf.trim_end, &input.pieces);
    }
    const bool literals = parse_inline(c_, leaf.node, input, scratch);
    if (task) drop_task_check_space(leaf.node);
    if (k_.gfm_autolink_literal && literals) link_literals_in_text(c_, leaf.node);
  }
}

std::size_t InlineSource::line_start(std::size_t buffer_offset) const {
  const Piece& p = piece_at(buffer_offset);
  if (p.buffer_offset != buffer_offset || p.virtual_spaces > 0 || p.indent_start > p.page_offset)
    return to_page(buffer_offset);
  // a prefix that took part of a tab ends after it
  return p.indent_in_tab && p.indent_start < p.page_offset ? p.indent_start + 1 : p.indent_start;
}

}  // namespace tavelle::markdown::detail

namespace tavelle::markdown {

void run_block_parser(detail::ParseContext& context) {
  detail::BlockParser parser(context);
  parser.run();
}

}  // namespace tavelle::markdown
