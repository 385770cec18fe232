// Block structure: the page is read line by line against a stack of open
// blocks (containers first, at most one open leaf on top). Leaf contents are
// collected as segments of the page and handed to the inline parser once the
// whole page, and so every definition, is known.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "markdown/internal.h"
#include "markdown/parser.h"
#include "unicode/unicode.h"

namespace tavelle::markdown {

using mdast::Node;
using mdast::NodeType;
using namespace detail;

namespace {

constexpr std::size_t npos = std::string_view::npos;

enum class Kind : std::uint8_t {
  Document,
  BlockQuote,
  List,
  ListItem,
  FootnoteDefinition,
  Paragraph,
  CodeIndented,
  CodeFenced,
  Html,
  Table,
  JsxFlow,
  Esm,
};

bool is_container(Kind kind) {
  return kind == Kind::Document || kind == Kind::BlockQuote || kind == Kind::List || kind == Kind::ListItem ||
         kind == Kind::FootnoteDefinition || kind == Kind::JsxFlow;
}

// The seven kinds of HTML block, by what starts them and so what ends them.
enum class HtmlBlockKind : std::uint8_t {
  None,
  Raw,          // `<pre`, `<script`, `<style`, `<textarea`: up to their closing tag
  Comment,      // `<!--`: up to `-->`
  Instruction,  // `<?`: up to `?>`
  Declaration,  // `<!` and a letter: up to `>`
  Cdata,        // `<![CDATA[`: up to `]]>`
  BlockTag,     // a block-level tag name: up to a blank line
  OtherTag,     // any other complete tag alone on its line: up to a blank line
};

// The last two kinds end at a blank line, the others at a marker on some line.
bool ends_at_blank_line(HtmlBlockKind kind) { return kind == HtmlBlockKind::BlockTag || kind == HtmlBlockKind::OtherTag; }

struct Open {
  Node* node = nullptr;
  Kind kind = Kind::Document;
  // list items and footnote definitions: columns of indentation that
  // continue the block
  std::size_t content_indent = 0;
  // lists: the bullet or the delimiter of ordered items
  char marker = 0;
  bool ordered = false;
  // list items: the first line held only the marker
  bool started_blank = false;
  // a blank line ended at this container after its last content
  bool trailing_blank = false;
  // fenced code
  char fence_char = 0;
  std::size_t fence_length = 0;
  std::size_t fence_indent = 0;
  // html
  HtmlBlockKind html_kind = HtmlBlockKind::None;
  // leaves: the collected lines
  std::vector<Segment> lines;
  // tables: cells per row, alignment
  std::size_t columns = 0;
  // fenced code: end of the opening line
  std::size_t fence_line_end = 0;
  // indented code: lines up to the last one indented enough
  std::size_t strong_lines = 0;
  // flow JSX: runs of directly nested elements continue every line without
  // consuming anything; the first element of a run knows where it ends
  std::size_t jsx_run_start = 0;
  std::size_t jsx_run_end = 0;
  // flow JSX: the tag name, and whether the closing tag was seen
  std::string jsx_name;
  bool jsx_closed = false;
  // ESM: blank lines kept because the code so far is incomplete; the block
  // was checked and ended at a blank line
  bool esm_continues = false;
  bool esm_finished = false;
};

// A leaf that needs inline parsing once all definitions are known.
struct PendingLeaf {
  Node* node;
  std::vector<Segment> segments;
  // strip trailing white space of the last segment
  bool trim_end;
};

struct TableCellSpan {
  std::size_t start, end;              // the cell, pipes included as the reference does
  std::size_t content_start, content_end;
};

// The text of a flow construct that may run over several lines: the rest of
// this line, then as many later lines as needed, each without the prefixes
// of the open containers and without up to two columns of indentation
// beyond that of the first line (as the values of such constructs are read;
// kept when only the structure is judged), with the page offset of every
// byte. A line that does not continue the containers is lazy: it is not
// taken, and a construct that needs it is an error.
struct FlowText {
  std::string text;
  std::vector<std::size_t> page_of;  // one more entry than `text`: its end
  std::size_t next_line = 0;         // page offset of the first line not yet taken
  std::size_t lazy_line = npos;      // page offset of a lazy line that stopped the taking
  bool can_extend(std::size_t page_size) const { return lazy_line == npos && next_line < page_size; }
};

class BlockParser {
 public:
  BlockParser(ParseContext& context) : c_(context), src_(context.source), k_(context.options->constructs) {}

  void run();

 private:
  // --- line state ---
  std::size_t line_start_ = 0;
  std::size_t content_end_ = 0;  // before the line ending
  std::size_t line_end_ = 0;     // after the line ending
  std::size_t offset_ = 0;
  std::size_t column_ = 0;
  bool partially_consumed_tab_ = false;
  std::size_t first_nonspace_ = 0;
  std::size_t first_nonspace_column_ = 0;
  // Where the last scan for the first non-space character started.
  static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);
  std::size_t nonspace_line_ = kNoLine;
  std::size_t nonspace_from_ = 0;
  std::size_t indent_ = 0;
  bool blank_ = false;

  // end of the last line that held anything (container ends)
  std::size_t last_token_end_ = 0;
  // end of the last line with content after every prefix (list item ends)
  std::size_t last_content_end_ = 0;

  bool at_eof_ = false;
  bool code_line_strong_ = false;

  ParseContext& c_;
  std::string_view src_;
  const Constructs& k_;
  std::vector<Open> stack_;
  std::vector<PendingLeaf> pending_;

  char peek(std::size_t at) const { return at < content_end_ ? src_[at] : '\0'; }

  void find_first_nonspace();
  void advance_offset(std::size_t count, bool columns);
  void process_line();
  bool try_frontmatter();

  Open& push(Kind kind, NodeType type, std::size_t start);
  void close_top();
  void close_to(std::size_t depth);
  void add_child_block(std::size_t& container, Kind kind, NodeType type, std::size_t start);
  bool can_contain(Kind parent, Kind child) const;

  void add_line(Open& leaf, bool strip_leading);
  void finish_paragraph(Open& block);
  std::size_t take_definitions(Open& block, std::size_t& consumed_segments);
  void finish_code_indented(Open& block);
  void finish_code_fenced(Open& block);
  void finish_html(Open& block);

  bool parse_list_marker(bool interrupts_paragraph, std::size_t& marker_length, Open& data, std::uint32_t& start);
  HtmlBlockKind html_block_start(std::size_t at, bool interrupts_paragraph) const;
  bool html_block_end(HtmlBlockKind kind, std::size_t from, std::size_t to) const;
  std::size_t scan_thematic_break(std::size_t at);
  std::size_t tb_fail_line_ = npos, tb_fail_at_ = 0;
  char tb_fail_marker_ = 0;
  std::size_t scan_atx(std::size_t at, std::uint8_t& depth) const;
  int scan_setext(std::size_t at) const;
  bool scan_fence_open(std::size_t at, Open& data, std::size_t& info_start) const;
  bool is_fence_close(const Open& block, std::size_t at) const;
  bool scan_footnote_definition(std::size_t at, std::string_view& label, std::size_t& after) const;
  std::size_t scan_table_delimiter_row(std::size_t at, std::vector<mdast::Align>& aligns) const;
  void split_table_row(std::size_t start, std::size_t end, std::vector<TableCellSpan>& cells) const;
  bool try_table_start(std::size_t container);
  void add_table_row(Open& table, std::size_t start, std::size_t end);

  void add_atx_heading(std::size_t container);
  bool try_mdx_flow(std::size_t& container);
  void extend_flow_text(FlowText& flow, std::size_t container, std::size_t lines, bool strip_indentation = true);
  // Judging a line without building values: the text of the lines taken by
  // an earlier attempt under the same containers, kept for later attempts
  // (without the extra indentation stripped), and where each `{` of the page
  // closes. False when the line is certainly not flow.
  bool may_be_flow(std::size_t container);
  std::size_t brace_close(std::size_t page_offset);
  struct FlowCache {
    // the innermost block quote, list item or footnote definition (it
    // stands for those around it), or none
    const Node* container = nullptr;
    FlowText flow;
    bool valid = false;
  } flow_cache_;
  std::vector<std::size_t> brace_open_, brace_close_;
  bool braces_ready_ = false;
  bool try_esm_start(std::size_t& container);
  void finish_esm(Open& block, bool at_blank);
  // lines up to here were taken by a flow construct that spans lines
  std::size_t resume_at_ = 0;
  bool small_indent(std::size_t indent) const { return !k_.code_indented || indent <= 3; }
  // open block quotes, lists, list items and footnote definitions
  std::size_t markdown_containers_ = 0;
  static bool is_markdown_container(Kind kind) {
    return kind == Kind::BlockQuote || kind == Kind::List || kind == Kind::ListItem || kind == Kind::FootnoteDefinition;
  }
  void take_task_marker(PendingLeaf& leaf);
  void finish_document();
};

// ---------------------------------------------------------------- lines

void BlockParser::find_first_nonspace() {
  // Every open container asks again on the same line; from anywhere inside
  // the same run of white space the answer is the same, so a line nested
  // many containers deep is not rescanned once per container.
  if (!partially_consumed_tab_ && nonspace_line_ == line_start_ && nonspace_from_ <= offset_ &&
      offset_ <= first_nonspace_) {
    indent_ = first_nonspace_column_ - column_;
    return;
  }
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

// ---------------------------------------------------------------- stack

Open& BlockParser::push(Kind kind, NodeType type, std::size_t start) {
  Open block;
  block.kind = kind;
  block.node = c_.document->make(type);
  block.node->position = mdast::Position{};
  block.node->position->start.offset = start;
  Node* parent = stack_.back().node;
  // the list item that receives a new child after a blank line is spread
  Open& top = stack_.back();
  if (top.kind == Kind::ListItem && top.trailing_blank && top.node->has_children()) top.node->spread = true;
  top.trailing_blank = false;
  mdast::append_child(parent, block.node);
  if (is_markdown_container(kind)) ++markdown_containers_;
  std::size_t index = stack_.size();
  if (kind == Kind::JsxFlow) {
    block.jsx_run_start = top.kind == Kind::JsxFlow ? top.jsx_run_start : index;
  }
  stack_.push_back(std::move(block));
  if (kind == Kind::JsxFlow) stack_[stack_.back().jsx_run_start].jsx_run_end = index + 1;
  return stack_.back();
}

bool BlockParser::can_contain(Kind parent, Kind child) const {
  if (parent == Kind::List) return child == Kind::ListItem;
  if (child == Kind::ListItem) return parent == Kind::List;
  return is_container(parent);
}

void BlockParser::add_child_block(std::size_t& container, Kind kind, NodeType type, std::size_t start) {
  close_to(container + 1);
  while (!can_contain(stack_.back().kind, kind)) close_top();
  push(kind, type, start);
  container = stack_.size() - 1;
}

void BlockParser::close_to(std::size_t depth) {
  while (stack_.size() > depth) close_top();
}

void BlockParser::close_top() {
  Open& block = stack_.back();
  Node* node = block.node;
  switch (block.kind) {
    case Kind::Document: break;
    case Kind::BlockQuote:
    case Kind::FootnoteDefinition:
      node->position->end.offset = last_token_end_;
      break;
    case Kind::List:
      node->position->end.offset = last_token_end_;
      break;
    case Kind::ListItem: {
      std::size_t end = std::max(last_content_end_, node->position->start.offset);
      const Node* last = node->last_child;
      if (last != nullptr && last->position &&
          (last->type == NodeType::Blockquote || last->type == NodeType::List || last->type == NodeType::FootnoteDefinition))
        end = std::max(end, last->position->end.offset);
      node->position->end.offset = end;
      break;
    }
    case Kind::Paragraph: finish_paragraph(block); break;
    case Kind::CodeIndented: finish_code_indented(block); break;
    case Kind::CodeFenced: finish_code_fenced(block); break;
    case Kind::Html: finish_html(block); break;
    case Kind::Table: break;
    case Kind::JsxFlow:
      if (!block.jsx_closed) {
        const Node* parent = node->parent;
        fail_structure(c_,
                       "Expected a closing tag for `<" + block.jsx_name + ">` before the end of `" +
                           std::string(parent ? mdast::type_name(parent->type) : "root") + "`",
                       parent && parent->position ? parent->position->start.offset : 0,
                       at_eof_ ? src_.size() : line_start_);
      }
      break;
    case Kind::Esm: finish_esm(block, false); break;
  }
  bool blank = block.trailing_blank;
  if (is_markdown_container(block.kind)) --markdown_containers_;
  if (block.kind == Kind::JsxFlow) stack_[block.jsx_run_start].jsx_run_end = stack_.size() - 1;
  stack_.pop_back();
  // blank lines inside a nested block quote stay there
  if (!stack_.empty() && blank && is_container(stack_.back().kind) && block.kind != Kind::BlockQuote &&
      block.kind != Kind::FootnoteDefinition)
    stack_.back().trailing_blank = true;
}

// ---------------------------------------------------------------- leaves

void BlockParser::add_line(Open& leaf, bool strip_leading) {
  Segment segment{offset_, content_end_, 0, offset_};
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

void BlockParser::finish_paragraph(Open& block) {
  std::size_t consumed = 0;
  take_definitions(block, consumed);
  Node* node = block.node;
  if (consumed == block.lines.size()) {
    // only definitions: the paragraph itself goes away
    mdast::remove_child(node);
    return;
  }
  std::vector<Segment> rest(block.lines.begin() + static_cast<std::ptrdiff_t>(consumed), block.lines.end());
  node->position->start.offset = rest.front().start;
  node->position->end.offset = rest.back().end;
  pending_.push_back(PendingLeaf{node, std::move(rest), true});
}

// Takes the link reference definitions at the start of a paragraph's lines,
// adding `definition` nodes before the paragraph. Returns the number of
// definitions taken.
std::size_t BlockParser::take_definitions(Open& block, std::size_t& consumed) {
  consumed = 0;
  if (!k_.definition || block.lines.empty() || src_[block.lines.front().start] != '[') return 0;
  // Join the lines into one buffer with a map back to the page.
  std::string buffer;
  std::vector<std::size_t> line_offsets;
  // continuation lines keep their indentation here: labels and titles hold it
  auto line_begin = [&](std::size_t index) {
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
  auto to_page = [&](std::size_t at) {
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
  while (at < text.size() && text[at] == '[') {
    std::string_view label;
    std::size_t pos = scan_link_label(text, at, label);
    if (pos == npos || pos >= text.size() || text[pos] != ':') break;
    // the label must hold something besides white space
    bool has_content = false;
    for (char ch : label) {
      if (!is_space_or_tab(ch) && !is_line_ending(ch)) has_content = true;
    }
    if (!has_content) break;
    if (k_.gfm_footnote_definition && !label.empty() && label[0] == '^') break;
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
    def->label = c_.copy(decode_string(label, k_));
    def->identifier = c_.copy(unicode::to_lower(key));
    if (raw_dest.size() >= 2 && raw_dest.front() == '<' && raw_dest.back() == '>') raw_dest = raw_dest.substr(1, raw_dest.size() - 2);
    def->url = c_.copy(decode_string(raw_dest, k_));
    if (has_title) def->title = c_.copy(decode_string(raw_title.substr(1, raw_title.size() - 2), k_));
    def->position = mdast::Position{};
    def->position->start.offset = to_page(at);
    std::size_t end_page = to_page(after == 0 ? 0 : after - 1) + 1;
    def->position->end.offset = end_page;
    mdast::insert_before(block.node, def);
    c_.definitions.try_emplace(std::move(key), DefinitionEntry{def->url, def->title});
    ++count;
    at = next;
    consumed = line_of(next == text.size() ? text.size() - 1 : next);
    if (next >= text.size()) consumed = block.lines.size();
  }
  return count;
}

std::string_view join_lines(ParseContext& c, std::string_view src, const std::vector<Segment>& lines, std::size_t count) {
  if (count == 0) return {};
  if (count == 1 && lines[0].virtual_spaces == 0) return src.substr(lines[0].start, lines[0].end - lines[0].start);
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    const Segment& s = lines[i];
    out.append(s.virtual_spaces, ' ');
    out.append(src.substr(s.start, s.end - s.start));
    if (i + 1 < count) {
      // the line ending of the page, kept as written
      std::size_t e = s.end;
      if (e < src.size() && src[e] == '\r') {
        out.push_back('\r');
        if (e + 1 < src.size() && src[e + 1] == '\n') out.push_back('\n');
      } else {
        out.push_back('\n');
      }
    }
  }
  return c.copy(out);
}

void BlockParser::finish_code_indented(Open& block) {
  // trailing blank lines that are not indented enough are not part of it
  std::size_t count = block.strong_lines;
  Node* node = block.node;
  std::string_view value = join_lines(c_, src_, block.lines, count);
  // the final line ending (of an empty last line) is dropped
  if (!value.empty() && value.back() == '\n') value.remove_suffix(1);
  if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
  node->value = value;
  node->position->end.offset = count > 0 ? block.lines[count - 1].end : node->position->start.offset;
}

void BlockParser::finish_code_fenced(Open& block) {
  Node* node = block.node;
  node->value = join_lines(c_, src_, block.lines, block.lines.size());
  if (node->position->end.offset == 0) {
    // unclosed: the block ends with its last line that held anything
    std::size_t end = block.fence_line_end;
    for (std::size_t i = block.lines.size(); i-- > 0;) {
      if (block.lines[i].end > block.lines[i].start || block.lines[i].virtual_spaces > 0) {
        end = block.lines[i].end;
        break;
      }
    }
    node->position->end.offset = at_eof_ ? src_.size() : end;
  }
}

void BlockParser::finish_html(Open& block) {
  std::size_t count = block.lines.size();
  Node* node = block.node;
  if (at_eof_ && !ends_at_blank_line(block.html_kind) && count > 0 && block.lines[count - 1].end < src_.size()) {
    // still open at the end of the page: the last line ending belongs to it
    block.lines.push_back(Segment{src_.size(), src_.size(), 0});
    ++count;
  }
  node->value = join_lines(c_, src_, block.lines, count);
  node->position->end.offset = count > 0 ? block.lines[count - 1].end : node->position->start.offset;
}

// ---------------------------------------------------------------- block starts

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

bool BlockParser::scan_fence_open(std::size_t at, Open& data, std::size_t& info_start) const {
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

bool BlockParser::is_fence_close(const Open& block, std::size_t at) const {
  std::size_t i = at;
  while (i < content_end_ && src_[i] == block.fence_char) ++i;
  if (i - at < block.fence_length) return false;
  while (i < content_end_ && is_space_or_tab(src_[i])) ++i;
  return i == content_end_;
}

bool tag_name_matches(std::string_view text, std::size_t at, std::string_view name) {
  if (at + name.size() > text.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (ascii_lower(text[at + i]) != name[i]) return false;
  }
  return true;
}

constexpr std::string_view kBlockTags[] = {
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center", "col",
    "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
    "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hr",
    "html", "iframe", "legend", "li", "link", "main", "menu", "menuitem", "nav", "noframes", "ol",
    "optgroup", "option", "p", "param", "search", "section", "summary", "table", "tbody", "td", "tfoot",
    "th", "thead", "title", "tr", "track", "ul"};

// Whether text[at..] is a complete open or closing tag followed only by
// white space up to the end of the line.
bool complete_tag_line(std::string_view text, std::size_t at, std::size_t end) {
  std::size_t tag_end = scan_html_tag(text.substr(0, end), at);
  if (tag_end == npos) return false;
  while (tag_end < end && is_space_or_tab(text[tag_end])) ++tag_end;
  return tag_end == end;
}

HtmlBlockKind BlockParser::html_block_start(std::size_t at, bool interrupts_paragraph) const {
  if (peek(at) != '<') return HtmlBlockKind::None;
  std::string_view line = src_.substr(0, content_end_);
  std::size_t i = at + 1;
  if (i < content_end_ && src_[i] == '!') {
    if (line.substr(i, 3) == "!--") return HtmlBlockKind::Comment;
    if (line.substr(i, 8) == "![CDATA[") return HtmlBlockKind::Cdata;
    if (i + 1 < content_end_ && is_ascii_alpha(src_[i + 1])) return HtmlBlockKind::Declaration;
    return HtmlBlockKind::None;
  }
  if (i < content_end_ && src_[i] == '?') return HtmlBlockKind::Instruction;
  bool closing = i < content_end_ && src_[i] == '/';
  if (closing) ++i;
  std::size_t name_start = i;
  while (i < content_end_ && is_ascii_alnum(src_[i])) ++i;
  if (i == name_start || !is_ascii_alpha(src_[name_start])) return HtmlBlockKind::None;
  std::size_t name_end = i;
  std::string name;
  for (std::size_t j = name_start; j < name_end; ++j) name.push_back(ascii_lower(src_[j]));
  char after = peek(name_end);
  bool ends_name = name_end >= content_end_ || is_space_or_tab(after) || after == '>';
  if (!closing && (name == "pre" || name == "script" || name == "style" || name == "textarea") && ends_name) return HtmlBlockKind::Raw;
  if (ends_name || (after == '/' && peek(name_end + 1) == '>')) {
    for (std::string_view tag : kBlockTags) {
      if (tag == name) return HtmlBlockKind::BlockTag;
    }
  }
  if (interrupts_paragraph) return HtmlBlockKind::None;
  if (complete_tag_line(line, at, content_end_)) return HtmlBlockKind::OtherTag;
  return HtmlBlockKind::None;
}

bool contains_ci(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    if (tag_name_matches(text, i, needle)) return true;
  }
  return false;
}

bool BlockParser::html_block_end(HtmlBlockKind kind, std::size_t from, std::size_t to) const {
  std::string_view line = src_.substr(from, to - from);
  switch (kind) {
    case HtmlBlockKind::Raw:
      return contains_ci(line, "</pre>") || contains_ci(line, "</script>") || contains_ci(line, "</style>") ||
             contains_ci(line, "</textarea>");
    case HtmlBlockKind::Comment: return line.find("-->") != npos;
    case HtmlBlockKind::Instruction: return line.find("?>") != npos;
    case HtmlBlockKind::Declaration: return line.find('>') != npos;
    case HtmlBlockKind::Cdata: return line.find("]]>") != npos;
    case HtmlBlockKind::None:
    case HtmlBlockKind::BlockTag:
    case HtmlBlockKind::OtherTag: return false;
  }
  return false;
}

bool BlockParser::parse_list_marker(bool interrupts_paragraph, std::size_t& marker_length, Open& data,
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
  // a lone `-` row without pipes is a setext underline or a list item
  bool has_pipe = false;
  for (std::size_t j = at; j < content_end_; ++j) {
    if (src_[j] == '|') has_pipe = true;
  }
  if (!has_pipe && aligns.size() == 1 && src_[at] != ':') return npos;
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
  Open& para = stack_[container];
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
  table->position = mdast::Position{};
  table->position->start.offset = header.start;
  mdast::Align* align = c_.document->arena.make_array<mdast::Align>(aligns.size());
  std::copy(aligns.begin(), aligns.end(), align);
  table->align = std::span<mdast::Align>(align, aligns.size());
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
  Open block;
  block.kind = Kind::Table;
  block.node = table;
  block.columns = aligns.size();
  stack_.push_back(std::move(block));
  add_table_row(stack_.back(), header.start, header.end);
  table->position->end.offset = end;
  return true;
}

void BlockParser::add_table_row(Open& table, std::size_t start, std::size_t end) {
  std::vector<TableCellSpan> cells;
  split_table_row(start, end, cells);
  Node* row = c_.document->make(NodeType::TableRow);
  row->position = mdast::Position{};
  std::size_t row_end = end;
  row->position->start.offset = start;
  row->position->end.offset = row_end;
  mdast::append_child(table.node, row);
  for (const TableCellSpan& cell : cells) {
    Node* node = c_.document->make(NodeType::TableCell);
    node->position = mdast::Position{};
    node->position->start.offset = cell.start;
    node->position->end.offset = cell.end;
    mdast::append_child(row, node);
    if (cell.content_end > cell.content_start) {
      pending_.push_back(PendingLeaf{node, {Segment{cell.content_start, cell.content_end, 0, cell.content_start}}, true});
    }
  }
  table.node->position->end.offset = row_end;
}

// ---------------------------------------------------------------- headings

void BlockParser::add_atx_heading(std::size_t container) {
  std::uint8_t depth = 0;
  std::size_t after = scan_atx(first_nonspace_, depth);
  std::size_t start = first_nonspace_;
  add_child_block(container, Kind::Paragraph, NodeType::Heading, start);
  Open& block = stack_.back();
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
  node->position->end.offset = content_end_;
  stack_.pop_back();
  if (content_end > content_start) {
    pending_.push_back(PendingLeaf{node, {Segment{content_start, content_end, 0}}, true});
  }
}

// ---------------------------------------------------------------- MDX

// Takes up to `lines` more lines into `flow` (see FlowText).
void BlockParser::extend_flow_text(FlowText& flow, std::size_t container, std::size_t lines, bool strip_indentation) {
  flow.page_of.pop_back();
  for (std::size_t n = 0; n < lines && flow.can_extend(src_.size()); ++n) {
    const std::size_t line = flow.next_line;
    std::size_t e = line;
    while (e < src_.size() && !is_line_ending(src_[e])) ++e;
    std::size_t after = e;
    if (after < src_.size()) after += (src_[after] == '\r' && after + 1 < src_.size() && src_[after + 1] == '\n') ? 2 : 1;
    // Columns as the line loop counts them: a tab runs to the next multiple
    // of four and may be consumed in part (`at` then stays on it).
    std::size_t at = line, column = 0;
    auto tab_end = [](std::size_t col) { return (col / 4 + 1) * 4; };
    auto indentation = [&](std::size_t& end) {
      std::size_t col = column;
      end = at;
      while (end < e && is_space_or_tab(src_[end])) {
        col = src_[end] == ' ' ? col + 1 : tab_end(col);
        ++end;
      }
      return col - column;
    };
    auto advance = [&](std::size_t count) {
      while (count > 0 && at < e) {
        if (src_[at] == '\t') {
          std::size_t width = tab_end(column) - column;
          if (width > count) {
            column += count;
            return;
          }
          column += width;
          count -= width;
        } else {
          ++column;
          --count;
        }
        ++at;
      }
    };
    bool lazy = false;
    for (std::size_t k = 1; k <= container && k < stack_.size(); ++k) {
      const Open& open = stack_[k];
      // a run of nested elements consumes nothing
      if (open.kind == Kind::JsxFlow) {
        k = stack_[open.jsx_run_start].jsx_run_end - 1;
        continue;
      }
      std::size_t first = 0;
      std::size_t indent = indentation(first);
      if (open.kind == Kind::BlockQuote) {
        if (!small_indent(indent) || first >= e || src_[first] != '>') {
          lazy = true;
          break;
        }
        column += indent + 1;
        at = first + 1;
        if (at < e && is_space_or_tab(src_[at])) advance(1);
      } else if (open.kind == Kind::ListItem || open.kind == Kind::FootnoteDefinition) {
        if (indent >= open.content_indent) {
          advance(open.content_indent);
        } else if (first >= e) {
          at = e;
        } else {
          lazy = true;
          break;
        }
      }
    }
    if (lazy) {
      flow.lazy_line = line;
      break;
    }
    // further indentation, up to two columns past that of the first line; a
    // tab that reaches beyond stays whole
    for (std::size_t left = strip_indentation ? indent_ + 2 : 0; left > 0 && at < e && is_space_or_tab(src_[at]);) {
      std::size_t width = src_[at] == ' ' ? 1 : tab_end(column) - column;
      if (width > left) break;
      column += width;
      left -= width;
      ++at;
    }
    for (std::size_t q = at; q < after; ++q) {
      flow.text.push_back(src_[q]);
      flow.page_of.push_back(q);
    }
    flow.next_line = after;
  }
  flow.page_of.push_back(flow.next_line);
}

std::size_t BlockParser::brace_close(std::size_t page_offset) {
  if (!braces_ready_) {
    braces_ready_ = true;
    std::vector<std::size_t> open;
    for (std::size_t p = 0; p < src_.size(); ++p) {
      if (src_[p] == '{') {
        open.push_back(brace_open_.size());
        brace_open_.push_back(p);
        brace_close_.push_back(npos);
      } else if (src_[p] == '}' && !open.empty()) {
        brace_close_[open.back()] = p;
        open.pop_back();
      }
    }
  }
  auto it = std::lower_bound(brace_open_.begin(), brace_open_.end(), page_offset);
  if (it == brace_open_.end() || *it != page_offset) return npos;
  return brace_close_[static_cast<std::size_t>(it - brace_open_.begin())];
}

bool BlockParser::may_be_flow(std::size_t container) {
  const Node* innermost = nullptr;
  for (std::size_t k = std::min(container, stack_.size() - 1); k > 0 && innermost == nullptr;) {
    if (is_markdown_container(stack_[k].kind)) innermost = stack_[k].node;
    // a run of nested elements is passed over at once
    k = stack_[k].kind == Kind::JsxFlow ? stack_[k].jsx_run_start - 1 : k - 1;
  }
  FlowCache& cache = flow_cache_;
  const std::vector<std::size_t>* page_of = &cache.flow.page_of;
  auto found = std::lower_bound(page_of->begin(), page_of->end(), first_nonspace_);
  if (!cache.valid || cache.container != innermost || found == page_of->end() || *found != first_nonspace_ ||
      found + 1 == page_of->end()) {
    cache.valid = true;
    cache.container = innermost;
    cache.flow = FlowText{};
    cache.flow.text.assign(src_.substr(first_nonspace_, line_end_ - first_nonspace_));
    for (std::size_t p = first_nonspace_; p <= line_end_; ++p) cache.flow.page_of.push_back(p);
    cache.flow.next_line = line_end_;
    found = cache.flow.page_of.begin();
  }
  const std::size_t begin = static_cast<std::size_t>(found - page_of->begin());
  // the page offset an expression needs the text to reach
  std::size_t wanted = 0;
  bool unclosed = false;
  const ExpressionEnd expression_end = [&](std::size_t at) -> std::size_t {
    std::size_t close = brace_close(cache.flow.page_of[at]);
    if (close == npos) {
      unclosed = true;
      return npos;
    }
    const std::vector<std::size_t>& map = cache.flow.page_of;
    if (close >= map.back()) {
      wanted = close;
      return npos;
    }
    return static_cast<std::size_t>(std::lower_bound(map.begin(), map.end(), close) - map.begin());
  };
  std::size_t lines = 1;
  while (true) {
    std::string_view t = cache.flow.text;
    std::size_t i = begin;
    wanted = 0;
    bool need_more = false;
    while (true) {
      char c = i < t.size() ? t[i] : '\0';
      if (c == '<' && k_.mdx_jsx_flow) {
        JsxTagScan tag;
        ScanError error;
        ScanStatus status = scan_jsx_tag(t, i, tag, error, &expression_end);
        if (status == ScanStatus::NotATag) return false;
        if (status == ScanStatus::Error) {
          need_more = error.offset >= t.size();
          break;
        }
        i = tag.end;
      } else if (c == '{' && k_.mdx_expression_flow) {
        std::size_t close = expression_end(i);
        if (close == npos) {
          need_more = true;
          break;
        }
        i = close + 1;
      } else {
        return false;
      }
      while (i < t.size() && is_space_or_tab(t[i])) ++i;
      if (i >= t.size() || is_line_ending(t[i])) return true;
      if (t[i] != '<' && t[i] != '{') return false;
    }
    // errors are left to the full reading, which reports them
    if (!need_more || unclosed || !cache.flow.can_extend(src_.size())) return true;
    do {
      extend_flow_text(cache.flow, container, lines, false);
      lines *= 2;
    } while (cache.flow.page_of.back() <= wanted && cache.flow.can_extend(src_.size()));
  }
}

std::string lazy_line_message(std::string_view construct) {
  return "Unexpected lazy line in " + std::string(construct) +
         " in container, expected line to be prefixed with `>` when in a block quote, whitespace when in a list, etc";
}

// A line that holds only JSX tags and expressions (after any indentation)
// is flow: opening tags open a container, closing tags close it.
bool BlockParser::try_mdx_flow(std::size_t& container) {
  char ch = peek(first_nonspace_);
  if (!((ch == '<' && k_.mdx_jsx_flow) || (ch == '{' && k_.mdx_expression_flow))) return false;
  // after a syntax error the page is rejected: later ones cannot come first
  if (c_.error && c_.error_is_syntax) return false;
  // most lines that fail fail fast; those whose constructs run over many
  // lines are judged over text shared between attempts
  if (!may_be_flow(container)) return false;
  struct Item {
    bool expression;
    std::size_t start, end;  // in the flow text; end: after `>` or `}`
    JsxTagScan tag;
  };
  FlowText flow;
  flow.text.assign(src_.substr(first_nonspace_, line_end_ - first_nonspace_));
  for (std::size_t p = first_nonspace_; p < line_end_; ++p) flow.page_of.push_back(p);
  flow.page_of.push_back(line_end_);
  flow.next_line = line_end_;
  std::size_t taken = 1;
  std::vector<Item> items;
  std::size_t i = 0;
  // a closing tag needs an element open around it or earlier on the line
  bool open_around = false;
  for (std::size_t k = container; k > 0 && !open_around; --k) open_around = stack_[k].kind == Kind::JsxFlow;
  // Scan; when a tag or an expression runs past the text taken so far, take
  // as many lines again and scan anew (so the work stays linear).
  while (true) {
    std::string_view t = flow.text;
    items.clear();
    i = 0;
    bool need_more = false;
    bool flow_line = true;
    bool opened_here = false;
    while (true) {
      char c = i < t.size() ? t[i] : '\0';
      if (c == '<' && k_.mdx_jsx_flow) {
        Item item{false, i, 0, {}};
        if (i + 1 < t.size() && t[i + 1] == '/') {
          if (!open_around && !opened_here) {
            fail(c_, "Unexpected closing slash `/` in tag, expected an open tag first", flow.page_of[i + 1]);
            return true;
          }
        }
        ScanError error;
        ScanStatus status = scan_jsx_tag(t, i, item.tag, error);
        if (status == ScanStatus::NotATag) return false;
        if (status == ScanStatus::Error) {
          if (error.offset >= t.size() && flow.can_extend(src_.size())) {
            need_more = true;
            break;
          }
          if (error.offset >= t.size() && flow.lazy_line != npos) {
            fail(c_, lazy_line_message("tag"), flow.lazy_line);
            return true;
          }
          fail(c_, error.message, flow.page_of[std::min(error.offset, t.size())]);
          return true;
        }
        item.end = item.tag.end;
        i = item.end;
        if (!item.tag.closing && !item.tag.self_closing) opened_here = true;
        items.push_back(std::move(item));
      } else if (c == '{' && k_.mdx_expression_flow) {
        std::size_t close = scan_expression(t, i);
        if (close == npos) {
          if (flow.can_extend(src_.size())) {
            need_more = true;
            break;
          }
          if (flow.lazy_line != npos) {
            fail(c_, lazy_line_message("expression"), flow.lazy_line);
            return true;
          }
          fail(c_, "Unexpected end of file in expression, expected a corresponding closing brace for `{`", src_.size());
          return true;
        }
        items.push_back(Item{true, i, close + 1, {}});
        i = close + 1;
      } else {
        flow_line = false;
        break;
      }
      while (i < t.size() && is_space_or_tab(t[i])) ++i;
      if (i >= t.size() || is_line_ending(t[i])) break;
      if (t[i] != '<' && t[i] != '{') {
        flow_line = false;
        break;
      }
    }
    if (need_more) {
      extend_flow_text(flow, container, taken);
      taken *= 2;
      continue;
    }
    if (!flow_line) return false;
    break;
  }
  // the construct ends on the line that holds `i`
  std::size_t end_page = flow.page_of[i];
  std::size_t end_line_end = end_page;
  if (end_line_end < src_.size() && is_line_ending(src_[end_line_end])) {
    end_line_end += (src_[end_line_end] == '\r' && end_line_end + 1 < src_.size() && src_[end_line_end + 1] == '\n') ? 2 : 1;
  }
  if (end_page > content_end_) resume_at_ = end_line_end;
  const std::vector<std::size_t>& page_of = flow.page_of;
  auto to_page = [&page_of](std::size_t o) { return page_of[std::min(o, page_of.size() - 1)]; };
  std::string_view text_view = c_.copy(flow.text.substr(0, i));
  for (Item& item : items) {
    std::size_t item_start = to_page(item.start);
    std::size_t item_end = to_page(item.end - 1) + 1;
    if (item.expression) {
      add_child_block(container, Kind::Paragraph, NodeType::MdxFlowExpression, item_start);
      Node* node = stack_.back().node;
      node->value = text_view.substr(item.start + 1, item.end - item.start - 2);
      node->offset_map = make_offset_map(c_, item.start + 1, item.end - 1, to_page);
      node->position->end.offset = item_end;
      stack_.pop_back();
      container = stack_.size() - 1;
      continue;
    }
    JsxTagScan& tag = item.tag;
    if (tag.closing) {
      // the innermost open element must be in this container and match
      std::size_t k = container;
      while (k > 0 && stack_[k].kind != Kind::JsxFlow) {
        if (is_container(stack_[k].kind) && stack_[k].kind != Kind::List) k = 0;
        if (k > 0) --k;
      }
      if (k == 0 || stack_[k].kind != Kind::JsxFlow) {
        fail(c_, "Unexpected closing slash `/` in tag, expected an open tag first", to_page(item.start + 1));
        return true;
      }
      Open& open = stack_[k];
      bool same = (open.node->name.has_value() == tag.has_name) && open.jsx_name == tag.name;
      if (!same) {
        fail_structure(c_,
                       "Unexpected closing tag `</" + tag.name + ">`, expected corresponding closing tag for `<" +
                           open.jsx_name + ">`",
                       item_start, item_start);
        return true;
      }
      close_to(k + 1);
      last_token_end_ = item_end;
      Open& element = stack_.back();
      element.jsx_closed = true;
      element.node->position->end.offset = item_end;
      close_top();
      container = stack_.size() - 1;
      continue;
    }
    add_child_block(container, Kind::JsxFlow, NodeType::MdxJsxFlowElement, item_start);
    Open& element = stack_.back();
    if (tag.has_name) element.node->name = c_.copy(tag.name);
    element.node->attributes = make_attributes(c_, text_view, tag, to_page);
    element.jsx_name = tag.name;
    if (tag.self_closing) {
      element.jsx_closed = true;
      element.node->position->end.offset = item_end;
      close_top();
    }
    container = stack_.size() - 1;
  }
  last_token_end_ = std::max(last_token_end_, end_page);
  last_content_end_ = std::max(last_content_end_, end_page);
  return true;
}

bool BlockParser::try_esm_start(std::size_t& container) {
  // only at the top level, at the start of a line, where a block may start
  if (first_nonspace_ != line_start_ || container != stack_.size() - 1 || markdown_containers_ > 0) return false;
  if (stack_.back().kind != Kind::Document && stack_.back().kind != Kind::JsxFlow) return false;
  std::string_view rest = src_.substr(line_start_, content_end_ - line_start_);
  bool keyword = (rest.substr(0, 6) == "import" || rest.substr(0, 6) == "export") && rest.size() > 6 &&
                 (rest[6] == ' ' || rest[6] == '\t');
  if (!keyword) return false;
  add_child_block(container, Kind::Esm, NodeType::MdxjsEsm, line_start_);
  container = stack_.size() - 1;
  return true;
}

// Checks the collected ESM code. At a blank line, code that is incomplete
// continues; at the end of the page it is an error.
void BlockParser::finish_esm(Open& block, bool at_blank) {
  if (block.esm_finished) return;
  std::size_t count = block.lines.size();
  while (count > 0 && block.lines[count - 1].start == block.lines[count - 1].end) --count;
  std::string_view value = join_lines(c_, src_, block.lines, count);
  Node* node = block.node;
  node->value = value;
  node->position->end.offset = count > 0 ? block.lines[count - 1].end : node->position->start.offset;
  // ESM lines have no container prefixes: the value is one run of the page
  auto* map = c_.document->arena.make<mdast::OffsetPair>(mdast::OffsetPair{0, node->position->start.offset});
  node->offset_map = mdast::OffsetMap(map, 1);
  block.esm_continues = false;
  if (!c_.options->check_esm) return;
  // The check sees the block with the line ending of its last line: a
  // statement that ends the line is then complete and wrong, not cut short.
  const std::size_t end = node->position->end.offset;
  std::size_t ending = 0;
  if (count > 0 && end < src_.size()) {
    ending = src_[end] == '\r' && end + 1 < src_.size() && src_[end + 1] == '\n' ? 2 : is_line_ending(src_[end]) ? 1 : 0;
  }
  std::string checked(value);
  checked.append(src_.substr(end, ending));
  EsmCheckResult result = c_.options->check_esm(checked);
  if (auto* error = std::get_if<EsmError>(&result)) {
    fail_esm(c_, error->message, node->position->start.offset + error->offset);
  } else if (auto* incomplete = std::get_if<EsmIncomplete>(&result)) {
    if (at_blank) {
      block.esm_continues = true;
    } else {
      fail_esm(c_, incomplete->message, node->position->end.offset);
    }
  }
}

// ---------------------------------------------------------------- lines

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
      node->value = src_.substr(value_start, value_end > value_start ? value_end - value_start : 0);
      node->position = mdast::Position{};
      node->position->start.offset = begin;
      node->position->end.offset = e;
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
  Open document;
  document.kind = Kind::Document;
  document.node = c_.document->make(NodeType::Root);
  document.node->position = mdast::Position{};
  stack_.push_back(std::move(document));

  // a byte order mark is no content, but positions still count its bytes
  line_start_ = src_.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  try_frontmatter();
  while (line_start_ < src_.size()) {
    std::size_t e = line_start_;
    // find the end of the line fast
    const char* p = src_.data() + e;
    const char* end = src_.data() + src_.size();
    while (p < end && *p != '\n' && *p != '\r') ++p;
    content_end_ = static_cast<std::size_t>(p - src_.data());
    line_end_ = content_end_;
    if (line_end_ < src_.size()) {
      if (src_[line_end_] == '\r' && line_end_ + 1 < src_.size() && src_[line_end_ + 1] == '\n') {
        line_end_ += 2;
      } else {
        line_end_ += 1;
      }
    }
    process_line();
    line_start_ = std::max(line_end_, resume_at_);
  }
  finish_document();
}

void BlockParser::process_line() {
  offset_ = line_start_;
  column_ = 0;
  partially_consumed_tab_ = false;
  bool had_content = content_end_ > line_start_;

  // 1. Which open blocks does the line continue?
  std::size_t matched = 0;
  std::size_t quote_prefix_end = 0;
  bool line_done = false;
  for (std::size_t i = 1; i < stack_.size(); ++i) {
    Open& block = stack_[i];
    find_first_nonspace();
    bool ok = false;
    switch (block.kind) {
      case Kind::BlockQuote:
        if (small_indent(indent_) && peek(first_nonspace_) == '>') {
          advance_offset(indent_ + 1, true);
          if (offset_ < content_end_ && is_space_or_tab(src_[offset_])) advance_offset(1, true);
          quote_prefix_end = offset_;
          ok = true;
        }
        break;
      case Kind::List: ok = true; break;
      case Kind::ListItem:
      case Kind::FootnoteDefinition:
        if (indent_ >= block.content_indent) {
          advance_offset(block.content_indent, true);
          ok = true;
        } else if (blank_ && (block.node->has_children() || block.kind == Kind::FootnoteDefinition ||
                              i + 1 < stack_.size())) {
          advance_offset(first_nonspace_ - offset_, false);
          ok = true;
        }
        break;
      case Kind::CodeFenced:
        if (small_indent(indent_) && peek(first_nonspace_) == block.fence_char && is_fence_close(block, first_nonspace_)) {
          std::size_t end = content_end_;
          block.node->position->end.offset = end;
          close_to(i + 1);
          close_top();
          line_done = true;
        } else {
          std::size_t skip = std::min(indent_, block.fence_indent);
          advance_offset(skip, true);
          ok = true;
        }
        break;
      case Kind::CodeIndented:
        code_line_strong_ = indent_ >= 4;
        if (indent_ >= 4) {
          advance_offset(4, true);
          ok = true;
        } else if (blank_) {
          advance_offset(first_nonspace_ - offset_, false);
          ok = true;
        }
        break;
      case Kind::Html: ok = !(blank_ && ends_at_blank_line(block.html_kind)); break;
      case Kind::Paragraph: ok = !blank_; break;
      case Kind::Table: ok = !blank_; break;
      case Kind::JsxFlow:
        // the whole run of nested elements continues
        i = block.jsx_run_end - 1;
        ok = true;
        break;
      case Kind::Esm: ok = true; break;
      case Kind::Document: ok = true; break;
    }
    if (line_done) break;
    if (!ok) break;
    matched = i;
  }
  if (line_done) {
    last_token_end_ = content_end_;
    last_content_end_ = content_end_;
    return;
  }

  std::size_t container = matched;
  bool all_matched = matched == stack_.size() - 1;
  bool maybe_lazy = stack_.back().kind == Kind::Paragraph;
  bool started_something = false;

  // 2. New block starts.
  while (true) {
    Kind ck = stack_[container].kind;
    if (ck == Kind::CodeFenced || ck == Kind::CodeIndented || ck == Kind::Html || ck == Kind::Esm) break;
    find_first_nonspace();
    // without indented code, indentation never stops a block from starting
    bool indented = k_.code_indented && indent_ >= 4;
    if (k_.mdx_esm && try_esm_start(container)) {
      started_something = true;
      break;
    }
    if ((k_.mdx_jsx_flow || k_.mdx_expression_flow) && try_mdx_flow(container)) {
      started_something = true;
      line_done = true;
      break;
    }
    char ch = peek(first_nonspace_);
    bool in_paragraph = ck == Kind::Paragraph;
    if (!indented && ch == '>' && k_.block_quote) {
      advance_offset(first_nonspace_ + 1 - offset_, false);
      if (offset_ < content_end_ && is_space_or_tab(src_[offset_])) advance_offset(1, true);
      add_child_block(container, Kind::BlockQuote, NodeType::Blockquote, first_nonspace_);
      started_something = true;
      continue;
    }
    std::uint8_t depth;
    if (!indented && ch == '#' && k_.heading_atx && scan_atx(first_nonspace_, depth) != npos) {
      add_atx_heading(container);
      container = stack_.size() - 1;
      started_something = true;
      line_done = true;
      break;
    }
    Open fence;
    std::size_t info_start;
    if (!indented && k_.code_fenced && scan_fence_open(first_nonspace_, fence, info_start)) {
      std::size_t start = first_nonspace_;
      std::size_t fence_indent = indent_;
      add_child_block(container, Kind::CodeFenced, NodeType::Code, start);
      Open& block = stack_.back();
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
        block.node->lang = decode_string_view(c_, src_.substr(i, lang_end - i));
        std::size_t meta_start = lang_end;
        while (meta_start < info_end && is_space_or_tab(src_[meta_start])) ++meta_start;
        if (meta_start < info_end) block.node->meta = decode_string_view(c_, src_.substr(meta_start, info_end - meta_start));
      }
      started_something = true;
      line_done = true;
      container = stack_.size() - 1;
      break;
    }
    HtmlBlockKind html_kind = HtmlBlockKind::None;
    if (!indented && ch == '<' && k_.html_flow &&
        (html_kind = html_block_start(first_nonspace_, in_paragraph && !maybe_lazy ? true : in_paragraph)) !=
            HtmlBlockKind::None) {
      add_child_block(container, Kind::Html, NodeType::Html, offset_);
      stack_.back().html_kind = html_kind;
      started_something = true;
      container = stack_.size() - 1;
      break;
    }
    int setext = 0;
    if (!indented && in_paragraph && container == stack_.size() - 1 && k_.heading_setext &&
        (setext = scan_setext(first_nonspace_)) != 0) {
      Open& para = stack_[container];
      std::size_t consumed = 0;
      take_definitions(para, consumed);
      if (consumed < para.lines.size()) {
        para.lines.erase(para.lines.begin(), para.lines.begin() + static_cast<std::ptrdiff_t>(consumed));
        Node* node = para.node;
        node->type = NodeType::Heading;
        node->depth = static_cast<std::uint8_t>(setext);
        node->position->end.offset = content_end_;
        pending_.push_back(PendingLeaf{node, std::move(para.lines), true});
        stack_.pop_back();
        line_done = true;
        started_something = true;
        container = stack_.size() - 1;
        break;
      }
      // only definitions: the rest of the line is read afresh
      para.lines.clear();
      Node* node = para.node;
      stack_.pop_back();
      mdast::remove_child(node);
      container = stack_.size() - 1;
      in_paragraph = false;
      maybe_lazy = false;
      all_matched = true;
      if (setext == 1) {
        // `===` after definitions is paragraph text
        break;
      }
    }
    if (!indented && in_paragraph && container == stack_.size() - 1 && k_.gfm_table && try_table_start(container)) {
      started_something = true;
      line_done = true;
      container = stack_.size() - 1;
      break;
    }
    if (!indented && k_.thematic_break && scan_thematic_break(first_nonspace_) != npos) {
      add_child_block(container, Kind::Paragraph, NodeType::ThematicBreak, first_nonspace_);
      stack_.back().node->position->end.offset = content_end_;
      stack_.pop_back();
      started_something = true;
      line_done = true;
      container = stack_.size() - 1;
      break;
    }
    std::string_view fn_label;
    std::size_t fn_after;
    if (!indented && ch == '[' && k_.gfm_footnote_definition && scan_footnote_definition(first_nonspace_, fn_label, fn_after)) {
      std::size_t start = first_nonspace_;
      add_child_block(container, Kind::FootnoteDefinition, NodeType::FootnoteDefinition, start);
      Open& block = stack_.back();
      block.content_indent = 4;
      std::string key = normalize_label(fn_label);
      block.node->label = fn_label;
      block.node->identifier = c_.copy(unicode::to_lower(key));
      c_.footnotes.insert(std::move(key));
      advance_offset(fn_after - offset_, false);
      while (offset_ < content_end_ && is_space_or_tab(src_[offset_])) advance_offset(1, false);
      started_something = true;
      container = stack_.size() - 1;
      continue;
    }
    std::size_t marker_length;
    Open list_data;
    std::uint32_t start_number = 1;
    if ((!indented || ck == Kind::List) && k_.list_item && small_indent(indent_) &&
        parse_list_marker(in_paragraph, marker_length, list_data, start_number)) {
      std::size_t marker_start = first_nonspace_;
      advance_offset(first_nonspace_ + marker_length - offset_, false);
      // spaces after the marker
      std::size_t save_offset = offset_, save_column = column_;
      bool save_tab = partially_consumed_tab_;
      std::size_t spaces = 0;
      while (spaces <= 5 && offset_ < content_end_ && is_space_or_tab(src_[offset_])) {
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
      Open& cont = stack_[container];
      if (!(cont.kind == Kind::List && cont.ordered == list_data.ordered && cont.marker == list_data.marker)) {
        add_child_block(container, Kind::List, NodeType::List, marker_start);
        Open& list = stack_.back();
        list.ordered = list_data.ordered;
        list.marker = list_data.marker;
        list.node->ordered = list_data.ordered;
        if (list_data.ordered) list.node->start = start_number;
      } else {
        close_to(container + 1);
        // an item after a blank line makes the list spread
        if (cont.trailing_blank) cont.node->spread = true;
        cont.trailing_blank = false;
      }
      Open& list = stack_.back();
      bool list_blank = list.trailing_blank;
      list.trailing_blank = false;
      if (list_blank && list.node->has_children()) list.node->spread = true;
      push(Kind::ListItem, NodeType::ListItem, marker_start);
      Open& item = stack_.back();
      item.content_indent = item_indent;
      item.started_blank = rest_blank;
      container = stack_.size() - 1;
      started_something = true;
      last_content_end_ = content_end_;
      continue;
    }
    if (indented && !maybe_lazy && !blank_ && k_.code_indented) {
      std::size_t start = line_start_ + (offset_ - line_start_);
      advance_offset(4, true);
      add_child_block(container, Kind::CodeIndented, NodeType::Code, start);
      code_line_strong_ = true;
      container = stack_.size() - 1;
      started_something = true;
      break;
    }
    break;
  }

  // 3. The rest of the line.
  if (line_done) {
    // a flow construct may have taken later lines too
    if (content_end_ > line_start_) last_token_end_ = std::max(last_token_end_, content_end_);
    last_content_end_ = std::max(last_content_end_, content_end_);
    return;
  }
  Open& tip = stack_.back();
  find_first_nonspace();
  if (!started_something && !all_matched && !blank_ && tip.kind == Kind::Paragraph) {
    // lazy continuation line
    add_line(tip, true);
  } else {
    close_to(container + 1);
    Open& target = stack_.back();
    if (blank_) {
      // a blank line ends at the innermost container unless a leaf takes it
      if (target.kind != Kind::CodeFenced && target.kind != Kind::Html) {
        for (std::size_t i = stack_.size(); i-- > 0;) {
          if (is_container(stack_[i].kind)) {
            if (!(stack_[i].kind == Kind::ListItem && !stack_[i].node->has_children() && started_something))
              stack_[i].trailing_blank = true;
            break;
          }
        }
      }
    }
    switch (target.kind) {
      case Kind::CodeIndented:
        add_line(target, false);
        if (code_line_strong_) target.strong_lines = target.lines.size();
        if (!blank_) {
          for (std::size_t i = stack_.size(); i-- > 0;) {
            if (is_container(stack_[i].kind)) {
              stack_[i].trailing_blank = false;
              break;
            }
          }
        }
        break;
      case Kind::CodeFenced: add_line(target, false); break;
      case Kind::Html: {
        Segment s{offset_, content_end_, 0};
        target.lines.push_back(s);
        if (!ends_at_blank_line(target.html_kind) && html_block_end(target.html_kind, offset_, content_end_)) close_top();
        break;
      }
      case Kind::Table:
        if (!blank_) add_table_row(target, first_nonspace_, content_end_);
        break;
      case Kind::Esm:
        if (blank_ && !target.esm_continues) {
          finish_esm(target, true);
          if (!stack_.back().esm_continues) {
            stack_.back().esm_finished = true;
            close_top();
            break;
          }
        }
        if (!blank_) stack_.back().esm_continues = false;
        add_line(stack_.back(), false);
        break;
      case Kind::Paragraph:
        if (!blank_) add_line(target, true);
        break;
      default:
        if (!blank_) {
          advance_offset(first_nonspace_ - offset_, false);
          std::size_t dummy = stack_.size() - 1;
          add_child_block(dummy, Kind::Paragraph, NodeType::Paragraph, first_nonspace_);
          add_line(stack_.back(), true);
        }
        break;
    }
  }
  if (!blank_ || started_something) {
    last_token_end_ = content_end_;
    last_content_end_ = content_end_;
  } else if (had_content) {
    // a blank line: block quote markers count, and so does white space
    // inside a block quote
    Kind innermost = stack_.back().kind;
    if (innermost == Kind::BlockQuote) {
      last_token_end_ = content_end_;
    } else if (quote_prefix_end > 0) {
      last_token_end_ = std::max(quote_prefix_end, line_start_);
    }
  }
}

// `[ ]`, `[x]` or `[X]` and white space at the start of the first paragraph
// of a list item make it a task item.
void BlockParser::take_task_marker(PendingLeaf& leaf) {
  Node* para = leaf.node;
  Node* item = para->parent;
  if (item == nullptr || item->type != NodeType::ListItem || item->first_child != para) return;
  Segment& first = leaf.segments.front();
  std::size_t at = first.start;
  if (first.virtual_spaces > 0 || first.end - at < 4) return;
  if (src_[at] != '[' || src_[at + 2] != ']') return;
  char mark = src_[at + 1];
  if (mark != ' ' && mark != 'x' && mark != 'X' && mark != '\t') return;
  std::size_t after = at + 3;
  if (!is_space_or_tab(src_[after])) return;
  while (after < first.end && is_space_or_tab(src_[after])) ++after;
  if (after >= first.end && leaf.segments.size() == 1) return;
  item->checked = (mark == 'x' || mark == 'X') ? mdast::Checked::True : mdast::Checked::False;
  first.start = after;
  first.indent_start = after;
  para->position->start.offset = after;
}

void BlockParser::finish_document() {
  at_eof_ = true;
  close_to(1);
  Node* root = stack_[0].node;
  root->position->start.offset = 0;
  root->position->end.offset = src_.size();
  c_.document->root = root;
  // Inline content, now that every definition is known.
  for (PendingLeaf& leaf : pending_) {
    if (k_.gfm_task_list_item && leaf.node->type == NodeType::Paragraph) take_task_marker(leaf);
    InlineSource input;
    std::size_t n = leaf.segments.size();
    if (n == 1 && leaf.segments[0].virtual_spaces == 0) {
      const Segment& s = leaf.segments[0];
      std::size_t end = s.end;
      if (leaf.trim_end) {
        while (end > s.start && is_space_or_tab(src_[end - 1])) --end;
      }
      input.text = src_.substr(s.start, end - s.start);
      input.pieces.push_back({0, s.start, 0});
    } else {
      std::string buffer;
      for (std::size_t i = 0; i < n; ++i) {
        const Segment& s = leaf.segments[i];
        input.pieces.push_back({buffer.size(), s.start, s.virtual_spaces});
        buffer.append(s.virtual_spaces, ' ');
        std::size_t end = s.end;
        if (i + 1 == n) {
          if (leaf.trim_end) {
            while (end > s.start && is_space_or_tab(src_[end - 1])) --end;
          }
          buffer.append(src_.substr(s.start, end - s.start));
        } else if (leaf.segments[i + 1].joined) {
          buffer.append(src_.substr(s.start, end - s.start));
        } else {
          buffer.append(src_.substr(s.start, end - s.start));
          // keep the page's line ending
          std::size_t e = s.end;
          if (e < src_.size() && src_[e] == '\r') {
            buffer.push_back('\r');
            if (e + 1 < src_.size() && src_[e + 1] == '\n') buffer.push_back('\n');
          } else {
            buffer.push_back('\n');
          }
        }
      }
      input.text = c_.copy(buffer);
    }
    parse_inline(c_, leaf.node, input);
  }
}

}  // namespace

namespace detail {

std::size_t InlineSource::to_page(std::size_t buffer_offset) const {
  std::size_t lo = 0, hi = pieces.size();
  while (hi - lo > 1) {
    std::size_t mid = (lo + hi) / 2;
    if (pieces[mid].buffer_offset <= buffer_offset) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const Piece& p = pieces[lo];
  std::size_t delta = buffer_offset - p.buffer_offset;
  if (delta < p.virtual_spaces) return p.page_offset > 0 ? p.page_offset - 1 : 0;
  return p.page_offset + (delta - p.virtual_spaces);
}

}  // namespace detail

void run_block_parser(ParseContext& context) {
  BlockParser parser(context);
  parser.run();
}

}  // namespace tavelle::markdown
