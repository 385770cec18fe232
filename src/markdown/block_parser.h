#pragma once

// The block parser's state, shared by the files that implement it:
// block.cc (the line loop in its three phases, the container prefixes, the
// block starts and their scanners), block_leaves.cc (leaf blocks and tables)
// and block_mdx.cc (flow JSX, flow expressions and ESM).

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/internal.h"
#include "markdown/scanners.h"
#include "memory/spare_vector.h"

namespace tavelle::markdown::detail {

enum class BlockKind : std::uint8_t {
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

inline bool is_container(BlockKind kind) {
  return kind == BlockKind::Document || kind == BlockKind::BlockQuote || kind == BlockKind::List ||
         kind == BlockKind::ListItem || kind == BlockKind::FootnoteDefinition || kind == BlockKind::JsxFlow;
}

// Block quotes, lists, list items and footnote definitions.
inline bool is_markdown_container(BlockKind kind) {
  return kind == BlockKind::BlockQuote || kind == BlockKind::List || kind == BlockKind::ListItem ||
         kind == BlockKind::FootnoteDefinition;
}

// The lines of a leaf: a range of the page's one pool of segments. Only the
// open leaf grows, at the end of the pool (a range elsewhere moves there
// first), so the leaves of a page take no allocations of their own.
class LineList {
 public:
  LineList() = default;
  explicit LineList(std::vector<Segment>* pool) : pool_(pool), first_(pool->size()) {}

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  Segment* begin() const { return pool_ != nullptr ? pool_->data() + first_ : nullptr; }
  Segment* end() const { return begin() + count_; }
  Segment& operator[](std::size_t i) const { return begin()[i]; }
  Segment& front() const { return begin()[0]; }
  Segment& back() const { return begin()[count_ - 1]; }
  operator std::span<const Segment>() const { return {begin(), count_}; }

  void push_back(const Segment& segment) {
    if (first_ + count_ != pool_->size()) {
      // another range was made after this one: move this one to the end
      const std::size_t moved = pool_->size();
      pool_->reserve(moved + count_ + 1);
      for (std::size_t i = 0; i < count_; ++i) pool_->push_back((*pool_)[first_ + i]);
      first_ = moved;
    }
    pool_->push_back(segment);
    ++count_;
  }
  void pop_back() {
    if (first_ + count_ == pool_->size()) pool_->pop_back();
    --count_;
  }
  void drop_front(std::size_t n) {
    first_ += n;
    count_ -= n;
  }
  void clear() { count_ = 0; }

 private:
  std::vector<Segment>* pool_ = nullptr;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

// One open block on the stack.
struct OpenBlock {
  // (Provided, so that a block is made member by member; see mdast::Node.)
  OpenBlock() {}

  mdast::Node* node = nullptr;
  BlockKind kind = BlockKind::Document;
  // list items and footnote definitions: columns of indentation that
  // continue the block
  std::size_t content_indent = 0;
  // lists: the bullet or the delimiter of ordered items
  char marker = 0;
  bool ordered = false;
  // list items: the first line held only the marker
  bool started_blank = false;
  // a footnote definition, or a block inside one
  bool in_footnote = false;
  // a block quote, or a block inside one
  bool in_quote = false;
  // a blank line ended at this container after its last content
  bool trailing_blank = false;
  // fenced code
  char fence_char = 0;
  std::size_t fence_length = 0;
  std::size_t fence_indent = 0;
  // html
  HtmlBlockKind html_kind = HtmlBlockKind::None;
  // leaves: the collected lines
  LineList lines;
  // tables: cells per row
  std::size_t columns = 0;
  // fenced code: end of the opening line
  std::size_t fence_line_end = 0;
  // indented code: lines up to the last one indented enough
  std::size_t strong_lines = 0;
  // indented code that began on a line that ended a container (with no new
  // one): the blank lines after its last content are not part of it
  bool code_after_container_end = false;
  // flow JSX: runs of directly nested elements continue every line without
  // consuming anything; the first element of a run knows where it ends
  std::size_t jsx_run_start = 0;
  std::size_t jsx_run_end = 0;
  // footnote definitions each right inside the one before: past the first,
  // a line that has no indentation left continues all of them; the first
  // of such a run knows where it ends
  std::size_t footnote_run_start = 0;
  std::size_t footnote_run_end = 0;
  // flow JSX: the tag name (in the arena, as the node's), and whether the
  // closing tag was seen
  std::string_view jsx_name;
  // where the element's opening tag ends in the page
  std::size_t jsx_tag_end = 0;
  bool jsx_closed = false;
  // ESM: blank lines kept because the code so far is incomplete; the block
  // was checked and ended at a blank line
  bool esm_continues = false;
  bool esm_finished = false;
};

// A leaf that needs inline parsing once all definitions are known.
struct PendingLeaf {
  mdast::Node* node;
  LineList segments;
  // strip trailing white space of the last segment
  bool trim_end;
};

struct TableCellSpan {
  std::size_t start, end;  // the cell, pipes included as the reference does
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
  // where a lazy line that stopped the taking leaves its containers' prefixes,
  // where that line begins, and whether it starts a container of its own
  std::size_t lazy_line = std::string_view::npos;
  std::size_t lazy_line_start = std::string_view::npos;
  bool lazy_opens_container = false;
  bool can_extend(std::size_t page_size) const {
    return lazy_line == std::string_view::npos && next_line < page_size;
  }
  // Starts again from `line`, which begins at `page_offset` and whose next
  // line begins at `next`, as a new text would; the stores keep their room.
  void restart(std::string_view line, std::size_t page_offset, std::size_t next) {
    text.assign(line);
    page_of.resize(line.size() + 1);
    std::iota(page_of.begin(), page_of.end(), page_offset);
    next_line = next;
    lazy_line = std::string_view::npos;
    lazy_line_start = std::string_view::npos;
    lazy_opens_container = false;
  }
};

// A tag or an expression of a line read as flow (see try_mdx_flow).
struct FlowItem {
  bool expression = false;
  std::size_t start = 0, end = 0;  // in the flow text; end: after `>` or `}`
  JsxTagScan tag;
};

// What a container's prefix does with the line.
enum class PrefixMatch : std::uint8_t {
  Matched,     // the line continues the block; its prefix is consumed
  NotMatched,  // the line does not continue the block
  LineUsed,    // the line closed the block and is used up (a closing fence)
};

// What a block start did with the line.
enum class BlockStart : std::uint8_t {
  None,       // no such start here: try the next kind
  Container,  // a container opened: look for more starts after its marker
  Leaf,       // a leaf opened: the rest of the line is its content
  LineUsed,   // the line is used up
  Text,       // no block starts here: the rest of the line is text
};

class BlockParser {
 public:
  explicit BlockParser(ParseContext& context)
      : c_(context),
        src_(context.source),
        k_(context.options->constructs),
        pending_(memory::take_spare<PendingLeaf>()),
        segments_(memory::take_spare<Segment>()) {}
  BlockParser(const BlockParser&) = delete;
  BlockParser& operator=(const BlockParser&) = delete;
  // The scratch lists' storage serves the next page's parser.
  ~BlockParser() {
    memory::keep_spare(pending_);
    memory::keep_spare(segments_);
  }

  void run();

 private:
  using Node = mdast::Node;
  using NodeType = mdast::NodeType;
  static constexpr std::size_t npos = std::string_view::npos;

  // --- the current line ---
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
  bool code_line_strong_ = false;

  // What the phases of one line found out, handed from one to the next.
  struct LineState {
    // the innermost open block the line continues; then the block that new
    // blocks and the text go into
    std::size_t container = 0;
    // the line continued every open block
    bool all_matched = false;
    // the line may continue the open paragraph lazily
    bool maybe_lazy = false;
    // a block began on this line
    bool started = false;
    // the line is used up
    bool done = false;
    // where the last block quote marker of the line ended, if any
    std::size_t quote_prefix_end = 0;
    // where the prefixes of the open blocks the line continues end, and
    // whether a block quote, list item or footnote definition is among them
    std::size_t prefix_end = 0;
    bool continued_container = false;
    // the outermost block quote, list item or footnote definition that the
    // line does not continue (Document: none)
    BlockKind ended_container = BlockKind::Document;
  } line_;
  // Whether a list item in a footnote definition would interrupt a block:
  // set on each line that continues every open container (a paragraph or
  // indented code is open), cleared on a line that ends a list item, kept
  // over lines that end a block quote or footnote definition.
  bool footnote_item_interrupts_ = false;
  // The last line was blank, continued every open block and left only
  // lists, list items and footnote definitions open: another blank line
  // changes nothing but footnote_item_interrupts_ (it clears it).
  bool blank_lines_change_nothing_ = false;
  bool only_items_open() const;
  bool whitespace_only(std::size_t from, std::size_t to) const;
  std::size_t open_jsx_flow_ = 0;
  // start of the last line on which a footnote definition's indentation
  // was taken
  std::size_t footnote_indent_line_ = 0;
  std::size_t footnote_indent_before_ = 0;  // the one before
  void track_footnote_item_interrupts();
  bool single_line_before(std::size_t from) const;
  // Set while a new container on the line closes the blocks it does not
  // continue: where those containers end (npos: at their last content), and
  // that an unclosed fenced code block takes its last line ending.
  std::size_t container_exit_ = npos;
  // (because a fenced code or HTML block took the line ending before the
  // new container: list items end there too)
  bool exit_after_leaf_line_ending_ = false;
  bool closing_for_new_container_ = false;
  // a new item of the list at the line's container: where its marker and
  // the white space after it end
  std::size_t sibling_prefix_end_ = npos;
  void close_for_new_container(bool item_of_container_list);

  // end of the last line that held anything (container ends)
  std::size_t last_token_end_ = 0;
  // end of the last line with content after every prefix (list item ends)
  std::size_t last_content_end_ = 0;

  // bytes of ESM handed to the check so far: code left incomplete is checked
  // again at every blank line, so the total is bounded (see finish_esm)
  std::size_t esm_checked_ = 0;

  bool at_eof_ = false;
  // the open leaf takes the page up to its very end (see finish_document)
  bool leaf_reaches_page_end_ = false;

  ParseContext& c_;
  std::string_view src_;
  const Constructs& k_;
  std::vector<OpenBlock> stack_;
  std::vector<PendingLeaf> pending_;
  // the lines of every leaf (see LineList)
  std::vector<Segment> segments_;
  // a range of one segment, for leaves of one piece of a line
  LineList one_segment(const Segment& segment) {
    LineList lines(&segments_);
    lines.push_back(segment);
    return lines;
  }
  // open block quotes, lists, list items and footnote definitions
  std::size_t markdown_containers_ = 0;
  // The last flow element left open that was closed, as its parent (the next
  // to close when elements nest) and the block found around it: a run of n
  // nested open elements finds that block once, not n times.
  const mdast::Node* jsx_unclosed_next_ = nullptr;
  const mdast::Node* jsx_unclosed_around_ = nullptr;
  // lines up to here were taken by a flow construct that spans lines
  std::size_t resume_at_ = 0;

  char peek(std::size_t at) const { return at < content_end_ ? src_[at] : '\0'; }
  // where the rest of the line starts in the page: after a tab that is
  // partly consumed (its other columns count as spaces of the content)
  std::size_t content_start() const { return partially_consumed_tab_ ? offset_ + 1 : offset_; }
  bool small_indent(std::size_t indent) const { return !k_.code_indented || indent <= 3; }

  // --- lines (block.cc) ---
  // Every open container asks again on the same line; from anywhere inside
  // the same run of white space the answer is the same, so a line nested
  // many containers deep is not rescanned once per container.
  void find_first_nonspace() {
    if (!partially_consumed_tab_ && nonspace_line_ == line_start_ && nonspace_from_ <= offset_ &&
        offset_ <= first_nonspace_) {
      indent_ = first_nonspace_column_ - column_;
      return;
    }
    scan_first_nonspace();
  }
  void scan_first_nonspace();
  void advance_offset(std::size_t count, bool columns);
  bool try_frontmatter();
  void process_line();
  bool continue_top_leaf();

  // Phase 1: which open blocks the line continues.
  void check_open_blocks();
  PrefixMatch parse_block_quote_prefix();
  PrefixMatch parse_item_prefix(std::size_t index);
  PrefixMatch parse_code_fenced_prefix(std::size_t index);
  PrefixMatch parse_code_indented_prefix();
  PrefixMatch parse_html_prefix(const OpenBlock& block) const;
  // Phase 2: which blocks start on it.
  void open_new_blocks();
  BlockStart open_block_start();
  BlockStart open_block_quote();
  bool starts_list_item();
  BlockStart open_code_fenced(std::size_t info_start, const OpenBlock& fence);
  BlockStart open_html_block();
  BlockStart open_setext_heading(int level);
  BlockStart open_footnote_definition();
  BlockStart open_list_item();
  BlockStart open_code_indented();
  // Phase 3: where the rest of the line goes.
  void add_text_to_container();
  void add_esm_line(OpenBlock& block);
  void record_line_end(bool had_content);

  // --- the stack (block.cc) ---
  OpenBlock& push(BlockKind kind, NodeType type, std::size_t start);
  void close_top();
  void close_to(std::size_t depth);
  void add_child_block(std::size_t& container, BlockKind kind, NodeType type, std::size_t start);
  bool can_contain(BlockKind parent, BlockKind child) const;
  bool take_task_marker(PendingLeaf& leaf);
  void finish_document();
  bool empty_line_continues_leaf() const;

  // --- leaves and block starts (block_leaves.cc) ---
  void add_line(OpenBlock& leaf, bool strip_leading);
  void finish_paragraph(OpenBlock& block);
  std::size_t take_definitions(OpenBlock& block, std::size_t& consumed_segments);
  // the lines of a paragraph being read for definitions, and where each
  // starts (kept from paragraph to paragraph)
  std::string definition_text_;
  std::vector<std::size_t> definition_lines_;
  void finish_code_indented(OpenBlock& block);
  void finish_code_fenced(OpenBlock& block);
  void finish_html(OpenBlock& block);

  bool parse_list_marker(bool interrupts_paragraph, std::size_t& marker_length, OpenBlock& data, std::uint32_t& start);
  std::size_t scan_thematic_break(std::size_t at);
  // nested list markers retry the same line: where the last scan failed
  std::size_t tb_fail_line_ = npos, tb_fail_at_ = 0;
  char tb_fail_marker_ = 0;
  std::size_t scan_atx(std::size_t at, std::uint8_t& depth) const;
  int scan_setext(std::size_t at) const;
  bool scan_fence_open(std::size_t at, OpenBlock& data, std::size_t& info_start) const;
  bool is_fence_close(const OpenBlock& block, std::size_t at) const;
  bool scan_footnote_definition(std::size_t at, std::string_view& label, std::size_t& after) const;
  std::size_t scan_table_delimiter_row(std::size_t at, std::vector<mdast::Align>& aligns) const;
  void split_table_row(std::size_t start, std::size_t end, std::vector<TableCellSpan>& cells) const;
  bool try_table_start(std::size_t container);
  void add_table_row(OpenBlock& table, std::size_t start, std::size_t end);
  void add_atx_heading(std::size_t container);

  // --- MDX (block_mdx.cc) ---
  bool try_mdx_flow(std::size_t& container);
  void extend_flow_text(FlowText& flow, std::size_t container, std::size_t lines, bool strip_indentation = true);
  // Judging a line without building values: the text of the lines taken by
  // an earlier attempt under the same containers, kept for later attempts
  // (without the extra indentation stripped), and where each `{` of the page
  // closes. False when the line is certainly not flow.
  bool may_be_flow(std::size_t container);
  // Whether the judging text holds the line from its first non-space on
  // under the containers up to `container`, from `begin`; `innermost` is the
  // innermost of those containers.
  bool flow_cache_holds_line(std::size_t container, const Node*& innermost, std::size_t& begin) const;
  bool not_flow(std::size_t stopped_at);
  // lines that start before here start no containers (see not_flow)
  std::size_t no_containers_until_ = 0;
  std::size_t brace_close(std::size_t page_offset);
  bool opens_container(std::size_t at, std::size_t end) const;
  struct FlowCache {
    // the innermost block quote, list item or footnote definition (it
    // stands for those around it), or none
    const Node* container = nullptr;
    FlowText flow;
    bool valid = false;
  } flow_cache_;
  // the text of the line being read as flow and its items (see
  // try_mdx_flow), kept with their room from line to line
  FlowText flow_text_;
  std::vector<FlowItem> flow_items_;
  // the tag may_be_flow judges, kept likewise
  JsxTagScan judged_tag_;
  std::vector<std::size_t> brace_open_, brace_close_;
  bool braces_ready_ = false;
  bool try_esm_start(std::size_t& container);
  void finish_esm(OpenBlock& block, bool at_blank);
};

// Writes `count` collected lines into the arena, each after its virtual
// spaces, with the page's line endings between them; with `trim_end` the
// last one without its trailing white space. `pieces`, when given, receives
// where each line's text comes from.
std::string_view write_lines(ParseContext& c, std::string_view src, std::span<const Segment> lines, std::size_t count,
                             bool trim_end, std::vector<InlineSource::Piece>* pieces);

// The text of `count` collected lines with the page's line endings between
// them, as a view of the page when it is one run of it.
std::string_view join_lines(ParseContext& c, std::string_view src, std::span<const Segment> lines, std::size_t count);

}  // namespace tavelle::markdown::detail
