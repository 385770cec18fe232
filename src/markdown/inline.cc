// Inline content: one left-to-right scan over a leaf's text that emits text
// runs and self-contained constructs (code, autolinks, HTML, references,
// breaks) directly, and records emphasis delimiters and link openers on two
// stacks that are resolved without re-scanning, which keeps the parse linear.

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "markdown/autolink_literal.h"
#include "markdown/internal.h"
#include "memory/spare_vector.h"
#include "unicode/unicode.h"
#include "utils/byte_scan.h"

namespace tavelle::markdown::detail {

using mdast::Node;
using mdast::NodeType;

namespace {

constexpr std::size_t npos = std::string_view::npos;

struct Delimiter {
  Node* node;
  char marker;
  std::size_t length;  // characters left in the run
  bool can_open;
  bool can_close;
  int previous;
  int next;
};

struct Bracket {
  Node* node;          // the `[` or `![` text
  std::size_t start;   // buffer offset of `[` (or `!`)
  bool image;
  bool active;
  int delimiter_bottom;  // last delimiter before the bracket
};

}  // namespace

// The working stores of the inline scan. One set serves every leaf of a
// page in turn, so a leaf allocates none of its own once the first leaves
// have grown them.
struct InlineBuffers {
  std::vector<Delimiter> delimiters;
  std::vector<Bracket> brackets;
  std::vector<std::vector<std::size_t>> backtick_runs;
  std::vector<std::size_t> backtick_cursor;
  std::vector<std::size_t> late_ends;
  std::vector<TextTag> text_tags;
  std::string alt;
  std::string joined;
  bool backticks_used = false;
};

namespace {

// The stores the last page's scratch left on this thread (none while a
// scratch holds them), so that a page allocates none of its own.
thread_local std::unique_ptr<InlineBuffers> spare_buffers;

// Whether stores this large are kept for the next page: a page with runs of
// thousands of backticks or delimiters leaves them to be freed.
bool worth_keeping(const InlineBuffers& b) {
  std::size_t bytes = b.delimiters.capacity() * sizeof(Delimiter) + b.brackets.capacity() * sizeof(Bracket) +
                      b.backtick_runs.capacity() * sizeof(std::vector<std::size_t>) +
                      b.backtick_cursor.capacity() * sizeof(std::size_t) + b.late_ends.capacity() * sizeof(std::size_t) +
                      b.text_tags.capacity() * sizeof(TextTag) + b.alt.capacity() + b.joined.capacity();
  for (const std::vector<std::size_t>& runs : b.backtick_runs) bytes += runs.capacity() * sizeof(std::size_t);
  return bytes <= memory::kSpareVectorLimit;
}

}  // namespace

InlineScratch::InlineScratch()
    : buffers_(spare_buffers != nullptr ? std::move(spare_buffers) : std::make_unique<InlineBuffers>()) {
  thread_local bool registered = false;
  if (!registered) {
    registered = true;
    memory::free_with_spare_vectors([] { spare_buffers.reset(); });
  }
}

InlineScratch::~InlineScratch() {
  if (spare_buffers != nullptr || !worth_keeping(*buffers_)) return;
  // Emptied as new ones are: every store is cleared again before use, but
  // a kept one starts from the same state all the same.
  InlineBuffers& b = *buffers_;
  b.delimiters.clear();
  b.brackets.clear();
  for (std::vector<std::size_t>& runs : b.backtick_runs) runs.clear();
  b.backtick_cursor.clear();
  b.late_ends.clear();
  b.text_tags.clear();
  b.alt.clear();
  b.joined.clear();
  b.backticks_used = false;
  spare_buffers = std::move(buffers_);
}

namespace {

class InlineParser {
 public:
  InlineParser(ParseContext& context, Node* parent, const InlineSource& input, InlineBuffers& buffers)
      : c_(context),
        k_(context.options->constructs),
        in_(input),
        t_(input.text),
        parent_(parent),
        delims_(buffers.delimiters),
        brackets_(buffers.brackets),
        backtick_runs_(buffers.backtick_runs),
        backtick_cursor_(buffers.backtick_cursor),
        late_ends_(buffers.late_ends),
        text_tags_(buffers.text_tags),
        alt_(buffers.alt),
        joined_(buffers.joined) {
    delims_.clear();
    brackets_.clear();
    if (buffers.backticks_used) {
      for (std::vector<std::size_t>& runs : backtick_runs_) runs.clear();
      buffers.backticks_used = false;
    }
    late_ends_.clear();
    text_tags_.clear();
    backticks_used_ = &buffers.backticks_used;
  }

  void run();
  // Whether the finished text nodes may hold autolink literals that the
  // scan did not link (see `literal_candidates_`).
  bool may_hold_literals() const { return literal_candidates_ || rejected_; }

 private:
  ParseContext& c_;
  const Constructs& k_;
  const InlineSource& in_;
  std::string_view t_;
  Node* parent_;
  std::size_t pos_ = 0;
  std::size_t text_start_ = 0;

  std::vector<Delimiter>& delims_;
  int last_delim_ = -1;
  std::vector<Bracket>& brackets_;
  // link openers at indexes below this one can no longer make links
  std::size_t link_floor_ = 0;
  void pop_bracket() {
    brackets_.pop_back();
    if (link_floor_ > brackets_.size()) link_floor_ = brackets_.size();
  }

  // code spans: positions of backtick runs by length, filled on first use
  bool backticks_scanned_ = false;
  bool* backticks_used_;
  std::vector<std::vector<std::size_t>>& backtick_runs_;
  std::vector<std::size_t>& backtick_cursor_;
  // raw HTML: once a terminator is known to be absent from some offset on
  std::size_t no_comment_end_ = npos, no_pi_end_ = npos, no_cdata_end_ = npos, no_decl_end_ = npos;

  Node* make_node(NodeType type, std::size_t start, std::size_t end) {
    Node* node = c_.document->make(type);
    node->span = mdast::Span::of(start, end);
    return node;
  }
  Node* add_text(std::size_t start, std::size_t end, std::string_view value) {
    Node* node = make_node(NodeType::Text, start, end);
    node->value = value;
    mdast::append_child(parent_, node);
    note_line_end(end);
    return node;
  }

  // A construct that was tried and not found may have read past line
  // endings before giving up. Such a line ending, when it ends a text or a
  // break, ends after the next line's container prefix instead of right
  // after itself, as in the reference trees (which read it again once the
  // next line is known). `reach_` is the furthest offset read by such
  // attempts that started before `attempt_at_`, `attempt_reach_` that of the
  // attempts at `attempt_at_`; `late_ends_` holds the offsets just after such
  // line endings that a text or break ends at.
  std::size_t reach_ = 0, attempt_at_ = 0, attempt_reach_ = 0;
  std::vector<std::size_t>& late_ends_;
  void failed_attempt(std::size_t from, std::size_t read_to) {
    if (from != attempt_at_) {
      reach_ = std::max(reach_, attempt_reach_);
      attempt_at_ = from;
      attempt_reach_ = 0;
    }
    attempt_reach_ = std::max(attempt_reach_, read_to);
  }
  void note_line_end(std::size_t end) {
    if (end == 0 || end >= t_.size() || !is_line_ending(t_[end - 1])) return;
    if (std::max(reach_, attempt_at_ < end ? attempt_reach_ : 0) < end) return;
    if (late_ends_.empty() || late_ends_.back() != end) late_ends_.push_back(end);
  }
  void flush_text(std::size_t end) {
    if (end > text_start_) add_text(text_start_, end, t_.substr(text_start_, end - text_start_));
    text_start_ = end;
  }

  bool try_escape();
  bool try_entity();
  bool try_code();
  bool try_autolink();
  bool try_html();
  std::size_t find_html_end(std::string_view terminator, std::size_t from, std::size_t& absent_from);
  void line_ending();
  void push_delimiter_run();
  void open_bracket(bool image);
  void close_bracket();
  bool try_footnote_call();
  // The definition of a label, if any (most pages define none); its
  // normalised form stays in `key_`.
  std::string key_;
  const DefinitionEntry* find_definition(std::string_view label) {
    if (c_.definitions.empty()) return nullptr;
    key_ = normalize_label(label);
    auto it = c_.definitions.find(key_);
    return it != c_.definitions.end() && !key_.empty() ? &it->second : nullptr;
  }
  bool try_literal_url();
  bool try_literal_email();
  bool try_mdx_expression();
  bool try_mdx_jsx();
  std::vector<TextTag>& text_tags_;
  // the texts `finish` joins
  std::string& alt_;
  std::string& joined_;
  // Open tags of the text that nothing has come between yet that emphasis
  // or a link could end or start at: their index in `text_tags_`, and the
  // delimiter and bracket counts when they opened.
  struct OpenTag {
    std::size_t tag;
    std::size_t delimiters;
    std::size_t bracket_events;
  };
  std::vector<OpenTag> open_tags_;
  std::size_t bracket_events_ = 0;
  // a fault of the text ended the scan
  bool rejected_ = false;
  std::size_t page(std::size_t buffer_offset) const { return in_.to_page(buffer_offset); }
  // The offset map of the text [from, to): one pair when it is one run of
  // the page, as most values are.
  mdast::OffsetMap offset_map(std::size_t from, std::size_t to) {
    if (in_.contiguous(from, to)) {
      auto* pair = c_.document->arena.make<mdast::OffsetPair>(mdast::OffsetPair{0, page(from)});
      return mdast::OffsetMap(pair, 1);
    }
    return make_offset_map(c_, from, to, [this](std::size_t o) { return page(o); });
  }
  std::string_view with_indentation(std::size_t from, std::size_t to, std::size_t skip_columns,
                                    std::vector<std::size_t>* page_of = nullptr);
  // where a construct left open at the end of the text is reported
  std::size_t end_page() const {
    if (in_.end_page != npos) return in_.end_page;
    return t_.empty() ? 0 : page(t_.size() - 1) + 1;
  }
  void add_literal(std::size_t start, std::size_t end, std::string_view scheme);
  void rewind_to(std::size_t start);
  // literal e-mail addresses may reach back to here, not into earlier constructs
  std::size_t literal_floor_ = 0;
  // The text holds an `@`, a `www.`, a `://`, an escape or a character
  // reference. Without any, every text node is a piece of the text as it
  // stands, and no literal is left in them that the scan did not see.
  bool literal_candidates_ = false;
  FailedDomain failed_domain_;
  LocalRun local_run_;

  void process_emphasis(int bottom);
  void remove_delimiter(int index);
  void scan_backticks();
  std::size_t find_closing_backticks(std::size_t length, std::size_t from);

  std::size_t scan_inline_link(std::size_t at, std::string_view& dest, std::optional<std::string_view>& title,
                               std::size_t& stop);
  void finish();
};

// ---------------------------------------------------------------- helpers

bool has_unbalanced_brackets_only_escaped(std::string_view label) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '\\') {
      ++i;
      continue;
    }
    if (label[i] == '[' || label[i] == ']') return true;
  }
  return false;
}

// ---------------------------------------------------------------- constructs

// The text [from, to) with the indentation that the lines after the first
// had in the page before it was stripped, but for its first `skip_columns`
// columns: code keeps all of it, raw HTML all but up to three columns,
// expressions all but two. With `page_of`, and only when the text changed,
// also the page offset of every byte of the result.
std::string_view InlineParser::with_indentation(std::size_t from, std::size_t to, std::size_t skip_columns,
                                                std::vector<std::size_t>* page_of) {
  std::string_view text = t_.substr(from, to - from);
  std::string out;
  std::size_t done = from;
  auto take_text = [&](std::size_t end) {
    out.append(t_.substr(done, end - done));
    if (page_of != nullptr) {
      std::size_t piece = 0;
      for (std::size_t o = done; o < end; ++o) page_of->push_back(in_.to_page(o, piece));
    }
  };
  // (the pieces that begin inside the value: found by bisection, so that
  // the values of a long paragraph do not each pass over all its lines)
  const auto first = std::upper_bound(in_.pieces.begin(), in_.pieces.end(), from,
                                      [](std::size_t at, const InlineSource::Piece& p) { return at < p.buffer_offset; });
  for (auto it = first; it != in_.pieces.end() && it->buffer_offset <= to; ++it) {
    const InlineSource::Piece& piece = *it;
    if (piece.virtual_spaces > 0 || piece.indent_start >= piece.page_offset) continue;
    // (a tab that starts within those columns goes whole; one that the
    // container prefix took part of counts with the columns left of it,
    // which are spaces)
    std::size_t keep = piece.indent_start;
    const std::size_t first_column = piece.indent_column;
    std::size_t column = first_column;
    std::size_t tab_spaces = 0;
    if (piece.indent_in_tab) {
      tab_spaces = 4 - column % 4;
      const std::size_t skipped = std::min(tab_spaces, skip_columns);
      tab_spaces -= skipped;
      column += skipped;
      ++keep;
    }
    for (; keep < piece.page_offset && column - first_column < skip_columns; ++keep)
      column += c_.source[keep] == '\t' ? 4 - column % 4 : 1;
    take_text(piece.buffer_offset);
    out.append(tab_spaces, ' ');
    if (page_of != nullptr) {
      page_of->insert(page_of->end(), tab_spaces, piece.indent_start);
      for (std::size_t o = keep; o < piece.page_offset; ++o) page_of->push_back(o);
    }
    out.append(c_.source.substr(keep, piece.page_offset - keep));
    done = piece.buffer_offset;
  }
  if (done == from) {
    if (page_of != nullptr) page_of->clear();
    return text;
  }
  take_text(to);
  return c_.copy(out);
}

bool InlineParser::try_escape() {
  if (pos_ + 1 >= t_.size()) return false;
  char next = t_[pos_ + 1];
  if (is_line_ending(next)) {
    if (!k_.hard_break_escape) return false;
    flush_text(pos_);
    std::size_t end = pos_ + 1;
    Node* br = make_node(NodeType::Break, pos_, end + 0);
    mdast::append_child(parent_, br);
    pos_ = end;
    text_start_ = pos_;
    // the line ending itself becomes part of the break
    if (pos_ < t_.size() && t_[pos_] == '\r' && pos_ + 1 < t_.size() && t_[pos_ + 1] == '\n') {
      pos_ += 2;
    } else {
      pos_ += 1;
    }
    br->span.end = pos_;
    note_line_end(pos_);
    text_start_ = pos_;
    return true;
  }
  if (!k_.character_escape || !is_ascii_punctuation(next)) return false;
  flush_text(pos_);
  add_text(pos_, pos_ + 2, t_.substr(pos_ + 1, 1));
  pos_ += 2;
  text_start_ = pos_;
  return true;
}

bool InlineParser::try_entity() {
  if (!k_.character_reference) return false;
  std::string decoded;
  std::size_t length = decode_character_reference(t_, pos_, decoded);
  if (length == 0) return false;
  flush_text(pos_);
  add_text(pos_, pos_ + length, c_.copy(decoded));
  pos_ += length;
  text_start_ = pos_;
  return true;
}

void InlineParser::scan_backticks() {
  backticks_scanned_ = true;
  *backticks_used_ = true;
  std::size_t i = pos_;
  while ((i = find_first_of_bytes<'`'>(t_, i)) < t_.size()) {
    std::size_t start = i;
    while (i < t_.size() && t_[i] == '`') ++i;
    std::size_t length = i - start;
    if (backtick_runs_.size() <= length) backtick_runs_.resize(length + 1);
    backtick_runs_[length].push_back(start);
  }
  backtick_cursor_.assign(backtick_runs_.size(), 0);
}

std::size_t InlineParser::find_closing_backticks(std::size_t length, std::size_t from) {
  if (length >= backtick_runs_.size()) return npos;
  std::vector<std::size_t>& runs = backtick_runs_[length];
  std::size_t& cursor = backtick_cursor_[length];
  while (cursor < runs.size() && runs[cursor] < from) ++cursor;
  return cursor < runs.size() ? runs[cursor] : npos;
}

bool InlineParser::try_code() {
  std::size_t start = pos_;
  std::size_t i = pos_;
  while (i < t_.size() && t_[i] == '`') ++i;
  std::size_t length = i - start;
  if (!k_.code_text) return false;
  if (!backticks_scanned_) scan_backticks();
  std::size_t close = find_closing_backticks(length, i);
  if (close == npos) {
    // no closer: the run is text (found so after reading to the end)
    failed_attempt(start, t_.size());
    pos_ = i;
    return true;
  }
  flush_text(start);
  std::size_t content_start = i, content_end = close;
  std::string_view content = t_.substr(content_start, content_end - content_start);
  // (the padding is judged with the indentation that continuation lines keep)
  if (find_first_of_bytes<'\r', '\n'>(content, 0) < content.size())
    content = with_indentation(content_start, content_end, 0);
  auto is_pad = [](char ch) { return ch == ' ' || is_line_ending(ch); };
  // (whether the content is all padding matters only when it starts and
  // ends with it)
  if (content.size() >= 2 && is_pad(content.front()) && is_pad(content.back()) &&
      !std::all_of(content.begin(), content.end(), is_pad)) {
    std::size_t front = (content.front() == '\r' && content.size() > 1 && content[1] == '\n') ? 2 : 1;
    std::size_t back = 1;
    if (content.back() == '\n' && content.size() > 1 && content[content.size() - 2] == '\r') back = 2;
    if (front + back <= content.size()) content = content.substr(front, content.size() - front - back);
  }
  Node* node = make_node(NodeType::InlineCode, start, close + length);
  if (parent_->type == NodeType::TableCell && content.find('\\') != npos) {
    // an escaped pipe (or backslash) in a cell stands for itself, also in code
    std::string unescaped;
    for (std::size_t k = 0; k < content.size(); ++k) {
      if (content[k] == '\\' && k + 1 < content.size() && content[k + 1] == '|') ++k;
      unescaped.push_back(content[k]);
    }
    content = c_.copy(unescaped);
  }
  node->value = c_.without_nul(content);
  mdast::append_child(parent_, node);
  pos_ = close + length;
  text_start_ = pos_;
  return true;
}

bool InlineParser::try_autolink() {
  if (!k_.autolink) return false;
  std::size_t i = pos_ + 1;
  // URI: scheme ":" then anything but space, `<`, `>` and controls
  std::size_t s = i;
  if (s < t_.size() && is_ascii_alpha(t_[s])) {
    std::size_t j = s + 1;
    while (j < t_.size() && (is_ascii_alnum(t_[j]) || t_[j] == '+' || t_[j] == '.' || t_[j] == '-') && j - s < 33) ++j;
    std::size_t scheme = j - s;
    if (scheme >= 2 && scheme <= 32 && j < t_.size() && t_[j] == ':') {
      ++j;
      // (a NUL reads as U+FFFD)
      while (j < t_.size() && t_[j] != '>' && t_[j] != '<' &&
             (static_cast<unsigned char>(t_[j]) > 0x20 || t_[j] == '\0') && t_[j] != 0x7f)
        ++j;
      if (j < t_.size() && t_[j] == '>') {
        flush_text(pos_);
        Node* link = make_node(NodeType::Link, pos_, j + 1);
        std::string_view url = t_.substr(i, j - i);
        link->set_url(c_.without_nul(url));
        mdast::append_child(parent_, link);
        Node* text = make_node(NodeType::Text, i, j);
        text->value = link->url();
        mdast::append_child(link, text);
        pos_ = j + 1;
        text_start_ = pos_;
        return true;
      }
    }
  }
  // e-mail
  std::size_t j = i;
  while (j < t_.size()) {
    char ch = t_[j];
    if (is_ascii_alnum(ch) || std::strchr(".!#$%&'*+/=?^_`{|}~-", ch) != nullptr) {
      ++j;
    } else {
      break;
    }
  }
  if (j == i || j >= t_.size() || t_[j] != '@') return false;
  ++j;
  while (true) {
    std::size_t label_start = j;
    while (j < t_.size() && (is_ascii_alnum(t_[j]) || t_[j] == '-') && j - label_start < 63) ++j;
    if (j == label_start || t_[label_start] == '-' || t_[j - 1] == '-') return false;
    if (j < t_.size() && t_[j] == '.') {
      ++j;
      continue;
    }
    break;
  }
  if (j >= t_.size() || t_[j] != '>') return false;
  flush_text(pos_);
  Node* link = make_node(NodeType::Link, pos_, j + 1);
  std::string_view address = t_.substr(i, j - i);
  link->set_url(c_.without_nul(c_.copy(std::string("mailto:") + std::string(address))));
  mdast::append_child(parent_, link);
  Node* text = make_node(NodeType::Text, i, j);
  text->value = c_.without_nul(address);
  mdast::append_child(link, text);
  pos_ = j + 1;
  text_start_ = pos_;
  return true;
}

// The offset just past the first `terminator` at or after `from`, or npos.
// A search that fails records where it started (`absent_from`), so that later
// constructs starting after it do not search the rest of the text again.
std::size_t InlineParser::find_html_end(std::string_view terminator, std::size_t from, std::size_t& absent_from) {
  const std::size_t at = pos_;
  if (absent_from != npos && at >= absent_from) return npos;
  std::size_t close = t_.find(terminator, from);
  if (close == npos) {
    absent_from = at;
    return npos;
  }
  return close + terminator.size();
}

bool InlineParser::try_html() {
  if (!k_.html_text) return false;
  std::size_t at = pos_;
  std::size_t end = npos;
  std::string_view rest = t_.substr(at);
  // where a failed attempt stopped reading: a missing terminator is known
  // missing only at the end of the text
  std::size_t stop = t_.size();
  if (rest.substr(0, 4) == "<!--") {
    if (rest.substr(0, 5) == "<!-->") {
      end = at + 5;
    } else if (rest.substr(0, 6) == "<!--->") {
      end = at + 6;
    } else {
      end = find_html_end("-->", at + 4, no_comment_end_);
    }
  } else if (rest.substr(0, 2) == "<?") {
    end = find_html_end("?>", at + 2, no_pi_end_);
  } else if (rest.substr(0, 9) == "<![CDATA[") {
    end = find_html_end("]]>", at + 9, no_cdata_end_);
  } else if (rest.size() > 2 && rest[1] == '!' && is_ascii_alpha(rest[2])) {
    end = find_html_end(">", at + 2, no_decl_end_);
  } else {
    end = scan_html_tag(t_, at, &stop);
  }
  if (end == npos) {
    failed_attempt(at, stop);
    return false;
  }
  flush_text(at);
  Node* node = make_node(NodeType::Html, at, end);
  node->value = c_.without_nul(with_indentation(at, end, k_.code_indented ? 3 : 0));
  mdast::append_child(parent_, node);
  pos_ = end;
  text_start_ = pos_;
  return true;
}

void InlineParser::line_ending() {
  std::size_t eol = pos_;
  std::size_t after = eol + ((t_[eol] == '\r' && eol + 1 < t_.size() && t_[eol + 1] == '\n') ? 2 : 1);
  std::size_t spaces = 0;
  std::size_t ws = eol;
  while (ws > text_start_ && is_space_or_tab(t_[ws - 1])) {
    if (t_[ws - 1] == ' ') ++spaces;
    --ws;
  }
  bool only_spaces = true;
  for (std::size_t i = ws; i < eol; ++i) {
    if (t_[i] != ' ') only_spaces = false;
  }
  if (k_.hard_break_trailing && spaces >= 2 && only_spaces) {
    flush_text(ws);
    Node* br = make_node(NodeType::Break, ws, after);
    mdast::append_child(parent_, br);
    note_line_end(after);
    pos_ = after;
    text_start_ = pos_;
    return;
  }
  // trailing white space before a soft break is dropped; without any, the
  // text runs on over the line ending (one node, not one per line)
  if (ws != eol) {
    flush_text(ws);
    text_start_ = eol;
  }
  pos_ = after;
}

void InlineParser::push_delimiter_run() {
  char marker = t_[pos_];
  std::size_t start = pos_;
  std::size_t i = pos_;
  while (i < t_.size() && t_[i] == marker) ++i;
  std::size_t length = i - start;
  char32_t before = start == 0 ? 0 : unicode::decode_before(t_, start).code_point;
  char32_t after = i >= t_.size() ? 0 : unicode::decode(t_, i).code_point;
  using enum CharClass;
  CharClass cb = start == 0 ? WhiteSpace : classify_flanking(before);
  CharClass ca = i >= t_.size() ? WhiteSpace : classify_flanking(after);
  bool can_open, can_close;
  if (marker == '~') {
    bool valid = length == 2 || (length == 1 && c_.options->single_tilde);
    if (!valid || !k_.gfm_strikethrough) {
      pos_ = i;
      return;
    }
    can_open = ca == Other || (ca == Punctuation && cb != Other);
    can_close = cb == Other || (cb == Punctuation && ca != Other);
  } else {
    // a strikethrough tilde right after the run lets it open, right before
    // it lets it close, whatever else is around (`*` and `_` do not)
    auto is_tilde = [&](char32_t ch) { return k_.gfm_strikethrough && ch == '~'; };
    bool open = ca == Other || (ca == Punctuation && cb != Other) || (i < t_.size() && is_tilde(after));
    bool close = cb == Other || (cb == Punctuation && ca != Other) || (start > 0 && is_tilde(before));
    if (marker == '*') {
      can_open = open;
      can_close = close;
    } else {
      can_open = open && (cb != Other || !close);
      can_close = close && (ca != Other || !open);
    }
  }
  flush_text(start);
  Node* node = add_text(start, i, t_.substr(start, length));
  pos_ = i;
  text_start_ = pos_;
  if (!can_open && !can_close) return;
  Delimiter d{node, marker, length, can_open, can_close, last_delim_, -1};
  delims_.push_back(d);
  int index = static_cast<int>(delims_.size()) - 1;
  if (last_delim_ >= 0) delims_[static_cast<std::size_t>(last_delim_)].next = index;
  last_delim_ = index;
}

void InlineParser::remove_delimiter(int index) {
  Delimiter& d = delims_[static_cast<std::size_t>(index)];
  if (d.previous >= 0) delims_[static_cast<std::size_t>(d.previous)].next = d.next;
  if (d.next >= 0) {
    delims_[static_cast<std::size_t>(d.next)].previous = d.previous;
  } else {
    last_delim_ = d.previous;
  }
}

void InlineParser::process_emphasis(int bottom) {
  // openers_bottom[marker][closer can open][closer length % 3]: below it, no
  // opener for such a closer is left
  std::array<int, 3 * 2 * 3> openers_bottom;
  std::size_t steps = 0;
  openers_bottom.fill(bottom);
  auto marker_index = [](char m) { return m == '*' ? 0 : m == '_' ? 1 : 2; };
  // first delimiter above the bottom
  int closer = bottom >= 0 ? delims_[static_cast<std::size_t>(bottom)].next : -1;
  if (bottom < 0) {
    // walk back from the end to the first delimiter
    int first = last_delim_;
    while (first >= 0 && delims_[static_cast<std::size_t>(first)].previous >= 0) first = delims_[static_cast<std::size_t>(first)].previous;
    closer = first;
  }
  while (closer >= 0) {
    Delimiter& cd = delims_[static_cast<std::size_t>(closer)];
    if (!cd.can_close) {
      closer = cd.next;
      continue;
    }
    std::size_t key = static_cast<std::size_t>(marker_index(cd.marker) * 6 + (cd.can_open ? 3 : 0) + static_cast<int>(cd.length % 3));
    int opener = cd.previous;
    bool found = false;
    // Delimiters are numbered in page order, so the search stops at the
    // place of the lowest opener it may use even when the delimiter there
    // has gone since.
    const int limit = std::max(bottom, openers_bottom[key]);
    while (opener > limit) {
      Delimiter& od = delims_[static_cast<std::size_t>(opener)];
      ++steps;
      if (od.can_open && od.marker == cd.marker) {
        if (cd.marker == '~') {
          if (od.length == cd.length) {
            found = true;
            break;
          }
        } else {
          bool odd = (od.can_close || cd.can_open) && (cd.length % 3 != 0) && ((od.length + cd.length) % 3 == 0);
          if (!odd) {
            found = true;
            break;
          }
        }
      }
      opener = od.previous;
    }
    int old_closer = closer;
    if (!found) {
      openers_bottom[key] = cd.previous;
      int next = cd.next;
      if (!cd.can_open) remove_delimiter(old_closer);
      closer = next;
      continue;
    }
    Delimiter& od = delims_[static_cast<std::size_t>(opener)];
    std::size_t use = cd.marker == '~' ? cd.length : (od.length >= 2 && cd.length >= 2 ? 2 : 1);
    Node* open_node = od.node;
    Node* close_node = cd.node;
    od.length -= use;
    cd.length -= use;
    open_node->value = open_node->value.substr(0, open_node->value.size() - use);
    open_node->span.end -= use;
    std::size_t emph_start = open_node->span.end;
    std::size_t emph_end = close_node->span.start + use;
    close_node->value = close_node->value.substr(use);
    close_node->span.start += use;
    NodeType type = cd.marker == '~' ? NodeType::Delete : (use == 2 ? NodeType::Strong : NodeType::Emphasis);
    Node* emph = make_node(type, emph_start, emph_end);
    // move everything between the two runs into the new node
    Node* child = open_node->next;
    while (child != nullptr && child != close_node) {
      Node* next = child->next;
      mdast::remove_child(child);
      mdast::append_child(emph, child);
      child = next;
    }
    mdast::insert_before(close_node, emph);
    // delimiters between opener and closer are gone
    int between = od.next;
    while (between >= 0 && between != closer) {
      int next = delims_[static_cast<std::size_t>(between)].next;
      remove_delimiter(between);
      between = next;
    }
    if (od.length == 0) {
      mdast::remove_child(open_node);
      remove_delimiter(opener);
    }
    if (cd.length == 0) {
      int next = cd.next;
      mdast::remove_child(close_node);
      remove_delimiter(closer);
      closer = next;
    }
  }
  // everything above the bottom is plain text now
  while (last_delim_ >= 0 && last_delim_ != bottom) remove_delimiter(last_delim_);
  if (c_.options->work != nullptr) c_.options->work->emphasis_steps += steps;
}

void InlineParser::open_bracket(bool image) {
  ++bracket_events_;
  std::size_t start = pos_;
  std::size_t length = image ? 2 : 1;
  flush_text(start);
  Node* node = add_text(start, start + length, t_.substr(start, length));
  brackets_.push_back(Bracket{node, start, image, true, last_delim_});
  pos_ = start + length;
  text_start_ = pos_;
}

// A link's `(destination "title")` from just after `(`; on failure `stop` is
// where the reading stopped.
std::size_t InlineParser::scan_inline_link(std::size_t at, std::string_view& dest,
                                           std::optional<std::string_view>& title, std::size_t& stop) {
  std::size_t i = at;
  auto skip_ws = [&]() {
    while (i < t_.size() && (is_space_or_tab(t_[i]) || is_line_ending(t_[i]))) ++i;
  };
  auto fail = [&](std::size_t where) {
    stop = where;
    return npos;
  };
  skip_ws();
  std::string_view raw;
  std::size_t dest_end = scan_link_destination(t_, i, raw);
  // (a destination fails on its own line)
  if (dest_end == npos) return fail(i);
  dest = raw;
  i = dest_end;
  std::size_t before_ws = i;
  skip_ws();
  if (i < t_.size() && t_[i] == ')') return i + 1;
  if (i == before_ws && dest_end > at) return fail(i);
  std::string_view raw_title;
  std::size_t title_end = scan_link_title(t_, i, raw_title);
  // (a title that does not close is read to the end)
  if (title_end == npos) return fail(i < t_.size() && (t_[i] == '"' || t_[i] == '\'' || t_[i] == '(') ? t_.size() : i);
  title = raw_title;
  i = title_end;
  skip_ws();
  if (i < t_.size() && t_[i] == ')') return i + 1;
  return fail(i);
}

bool InlineParser::try_footnote_call() {
  // `[^label]` with a defined label
  std::size_t i = pos_ + 2;
  std::size_t start = i;
  while (i < t_.size() && t_[i] != ']') {
    char ch = t_[i];
    if (ch == '[' || is_space_or_tab(ch) || is_line_ending(ch)) return false;
    if (ch == '\\' && i + 1 < t_.size() && (t_[i + 1] == '[' || t_[i + 1] == ']' || t_[i + 1] == '\\')) ++i;
    ++i;
    if (i - start > 999) return false;
  }
  if (i >= t_.size() || i == start) return false;
  if (c_.footnotes.empty()) return false;
  std::string_view label = t_.substr(start, i - start);
  std::string key = normalize_label(label);
  if (c_.footnotes.find(key) == c_.footnotes.end()) return false;
  flush_text(pos_);
  Node* node = make_node(NodeType::FootnoteReference, pos_, i + 1);
  node->set_label(c_.without_nul(label));
  node->set_identifier(c_.identifier(key));
  mdast::append_child(parent_, node);
  pos_ = i + 1;
  text_start_ = pos_;
  return true;
}

void append_plain_text(const Node* node, std::string& out) {
  // iterative walk: labels may nest deeply
  std::vector<const Node*> stack;
  for (const Node* c = node->last_child; c != nullptr; c = c->previous) stack.push_back(c);
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    switch (n->type) {
      case NodeType::Text:
      case NodeType::InlineCode:
      case NodeType::Html:
      case NodeType::MdxTextExpression: out.append(n->value); break;
      case NodeType::Image:
      case NodeType::ImageReference:
        if (n->first_child == nullptr) {
          out.append(n->alt());
          break;
        }
        for (const Node* c = n->last_child; c != nullptr; c = c->previous) stack.push_back(c);
        break;
      default:
        for (const Node* c = n->last_child; c != nullptr; c = c->previous) stack.push_back(c);
        break;
    }
  }
}

void InlineParser::close_bracket() {
  ++bracket_events_;
  std::size_t close = pos_;
  flush_text(close);
  if (brackets_.empty() || !k_.label_end) {
    pos_ = close + 1;
    return;  // stays text
  }
  Bracket opener = brackets_.back();
  // a link inside a link is not allowed: link openers below the last link are dead
  if (!opener.image && brackets_.size() - 1 < link_floor_) opener.active = false;
  if (!opener.active) {
    pop_bracket();
    pos_ = close + 1;
    return;
  }
  std::size_t after = close + 1;
  std::string_view dest;
  std::optional<std::string_view> title;
  std::size_t end = npos;
  bool reference = false;
  std::string_view label_raw;
  mdast::ReferenceType ref_type = mdast::ReferenceType::Shortcut;
  const DefinitionEntry* def = nullptr;
  if (after < t_.size() && t_[after] == '(') {
    std::size_t stop = after;
    end = scan_inline_link(after + 1, dest, title, stop);
    if (end == npos) failed_attempt(after, stop);
  }
  std::size_t label_start = opener.start + (opener.image ? 2 : 1);
  std::string_view inner = t_.substr(label_start, close - label_start);
  if (end == npos) {
    // references
    std::string_view full;
    std::size_t stop = after;
    std::size_t ref_end = after < t_.size() && t_[after] == '[' ? scan_link_label(t_, after, full, &stop) : npos;
    // an undefined label is known so after reading it
    if (ref_end == npos || full.empty()) failed_attempt(after, ref_end == npos ? stop : ref_end);
    if (ref_end != npos && !full.empty()) {
      label_raw = full;
      ref_type = mdast::ReferenceType::Full;
      def = find_definition(full);
      if (def != nullptr) {
        end = ref_end;
      } else {
        failed_attempt(after, ref_end);
      }
    } else {
      if (ref_end != npos) ref_type = mdast::ReferenceType::Collapsed;
      label_raw = inner;
      if (!c_.definitions.empty() && inner.size() <= 999 && !has_unbalanced_brackets_only_escaped(inner)) {
        def = find_definition(inner);
        if (def != nullptr) end = ref_type == mdast::ReferenceType::Collapsed ? ref_end : after;
      }
    }
    reference = def != nullptr;
  }
  if (end == npos) {
    pop_bracket();
    pos_ = close + 1;
    return;
  }
  NodeType type = opener.image ? (reference ? NodeType::ImageReference : NodeType::Image)
                               : (reference ? NodeType::LinkReference : NodeType::Link);
  Node* link = make_node(type, opener.start, end);
  // emphasis inside the label first
  process_emphasis(opener.delimiter_bottom);
  Node* child = opener.node->next;
  while (child != nullptr) {
    Node* next = child->next;
    mdast::remove_child(child);
    mdast::append_child(link, child);
    child = next;
  }
  mdast::insert_before(opener.node, link);
  mdast::remove_child(opener.node);
  if (reference) {
    link->set_label(decode_string_view(c_, label_raw));
    // (the label was normalised as its definition was looked up)
    link->set_identifier(c_.identifier(key_));
    link->reference_type = ref_type;
  } else {
    if (dest.size() >= 2 && dest.front() == '<' && dest.back() == '>') dest = dest.substr(1, dest.size() - 2);
    link->set_url(decode_string_view(c_, dest));
    if (title) link->set_title(decode_string_view(c_, title->substr(1, title->size() - 2)));
  }
  // an image keeps its label content until the end, when its alt text is
  // taken once for the outermost image (nested images would copy it again)
  pop_bracket();
  if (!opener.image) link_floor_ = brackets_.size();
  pos_ = end;
  text_start_ = pos_;
}

// ---------------------------------------------------------------- literals

// `www.`, `http://` or `https://` and a domain, found at the prefix's `.` or
// `:`: the letters before it are plain text that the scan has just passed
// (the text since `text_start_`).
bool InlineParser::try_literal_url() {
  if (!k_.gfm_autolink_literal) return false;
  const std::size_t start = literal_prefix_start(t_, pos_, text_start_);
  if (start == npos) return false;
  std::size_t length = 0;
  LiteralKind kind = scan_literal_prefix(t_, start, length);
  if (kind == LiteralKind::None || !literal_may_start(t_, start, kind, LiteralText::Page)) return false;
  if (!brackets_.empty() || email_starts_at(t_, start, local_run_)) return false;
  std::size_t end = scan_literal_end(t_, start + length, LiteralText::Page, failed_domain_);
  if (end == npos) return false;
  add_literal(start, end, kind == LiteralKind::Www ? "http://" : "");
  return true;
}

// A link for the literal [start, end) of the text, whose url is the literal
// after `scheme`.
void InlineParser::add_literal(std::size_t start, std::size_t end, std::string_view scheme) {
  flush_text(start);
  Node* link = make_node(NodeType::Link, start, end);
  std::string_view text = c_.without_nul(t_.substr(start, end - start));
  link->set_url(scheme.empty() ? text : c_.copy(std::string(scheme) + std::string(text)));
  mdast::append_child(parent_, link);
  Node* child = make_node(NodeType::Text, start, end);
  child->value = text;
  mdast::append_child(link, child);
  pos_ = end;
  text_start_ = pos_;
  literal_floor_ = pos_;
}

// Takes back the text and delimiter runs from `start` on, so that a construct
// found later can claim them.
void InlineParser::rewind_to(std::size_t start) {
  flush_text(pos_);
  while (parent_->last_child != nullptr) {
    Node* last = parent_->last_child;
    if (last->type != NodeType::Text) break;
    if (last->span.start >= start) {
      if (last_delim_ >= 0 && delims_[static_cast<std::size_t>(last_delim_)].node == last) remove_delimiter(last_delim_);
      mdast::remove_child(last);
      continue;
    }
    if (last->span.end > start) {
      std::size_t cut = last->span.end - start;
      if (last_delim_ >= 0 && delims_[static_cast<std::size_t>(last_delim_)].node == last) remove_delimiter(last_delim_);
      last->value = last->value.substr(0, last->value.size() - cut);
      last->span.end = start;
    }
    break;
  }
  text_start_ = start;
}

bool InlineParser::try_mdx_expression() {
  std::size_t close = scan_expression(t_, pos_);
  if (close == npos) {
    fail_text(c_, "Unexpected end of file in expression, expected a corresponding closing brace for `{`", end_page());
    return false;
  }
  flush_text(pos_);
  Node* node = make_node(NodeType::MdxTextExpression, pos_, close + 1);
  std::vector<std::size_t> page_of;
  node->value = with_indentation(pos_ + 1, close, 2, &page_of);
  if (page_of.empty()) {
    node->set_offset_map(offset_map(pos_ + 1, close));
  } else {
    node->set_offset_map(make_offset_map(c_, 0, page_of.size(), std::span<const std::size_t>(page_of)));
  }
  mdast::append_child(parent_, node);
  pos_ = close + 1;
  text_start_ = pos_;
  return true;
}

bool InlineParser::try_mdx_jsx() {
  JsxTagScan tag;
  ScanError error;
  ScanStatus status = scan_jsx_tag(t_, pos_, tag, error);
  if (status == ScanStatus::NotATag) return false;
  if (status == ScanStatus::Error) {
    std::size_t at = error.offset >= t_.size() ? end_page() : page(error.offset);
    fail_text(c_, error.message, at);
    rejected_ = true;
    return false;
  }
  flush_text(pos_);
  if (tag.closing && !open_tags_.empty()) {
    const OpenTag open = open_tags_.back();
    TagShape& opening = text_tags_[open.tag].tag;
    if (open.delimiters == delims_.size() && open.bracket_events == bracket_events_ &&
        tag.closing_extra == npos && opening.has_name == tag.has_name && opening.name == tag.name) {
      // no emphasis or link can cross the element: it is complete now
      open_tags_.pop_back();
      Node* element = text_tags_[open.tag].node;
      while (element->next != nullptr) {
        Node* child = element->next;
        mdast::remove_child(child);
        mdast::append_child(element, child);
      }
      element->span.end = tag.end;
      opening.self_closing = true;
      pos_ = tag.end;
      text_start_ = pos_;
      return true;
    }
    // the elements open so far nest once emphasis and links are known
    open_tags_.clear();
  }
  // Elements nest once emphasis and links are known (see
  // nest_text_elements); a tag is one node until then.
  Node* element = make_node(NodeType::MdxJsxTextElement, pos_, tag.end);
  std::string_view name = c_.copy(tag.name);
  if (!tag.closing) {
    if (tag.has_name) element->set_name(name);
    element->set_attributes(make_attributes(c_, t_, tag, [this](std::size_t o) { return page(o); }));
  }
  mdast::append_child(parent_, element);
  if (!tag.closing && !tag.self_closing) open_tags_.push_back({text_tags_.size(), delims_.size(), bracket_events_});
  text_tags_.push_back(TextTag{element, shape_of(tag, name)});
  pos_ = text_tags_.back().tag.end;
  text_start_ = pos_;
  return true;
}

bool InlineParser::try_literal_email() {
  if (!k_.gfm_autolink_literal) return false;
  // the local part runs back from `@` over plain text and delimiter runs
  std::size_t at = pos_;
  std::size_t start = at;
  while (start > literal_floor_ && is_email_local_char(t_[start - 1])) --start;
  if (start == at || !literal_may_start(t_, start, LiteralKind::Email, LiteralText::Page)) return false;
  if (!brackets_.empty()) return false;
  std::size_t end = scan_email_domain_end(t_, at + 1);
  if (end == npos) return false;
  rewind_to(start);
  add_literal(start, end, "mailto:");
  return true;
}

// ---------------------------------------------------------------- driver

constexpr ByteTable make_special() {
  ByteTable table{};
  for (unsigned char ch : std::string_view("\\&`<[]!*_~\n\r@.:{")) table[ch] = true;
  table[0] = true;
  return table;
}
constexpr ByteTable kSpecial = make_special();
static_assert(passes_plain_bytes(kSpecial));

void InlineParser::run() {
  const std::size_t size = t_.size();
  while (pos_ < size) {
    unsigned char ch = static_cast<unsigned char>(t_[pos_]);
    if (!kSpecial[ch]) {
      pos_ = find_byte_in_table(t_, pos_ + 1, kSpecial);
      continue;
    }
    switch (ch) {
      case '\\':
        literal_candidates_ = true;
        if (!try_escape()) ++pos_;
        break;
      case '&':
        literal_candidates_ = true;
        if (!try_entity()) ++pos_;
        break;
      case '`':
        if (!try_code()) ++pos_;
        break;
      case '<':
        if (k_.mdx_jsx_text) {
          if (!try_mdx_jsx()) {
            if (rejected_) return;
            ++pos_;
          }
        } else if (!try_autolink() && !try_html()) {
          ++pos_;
        }
        break;
      case '{':
        if (k_.mdx_expression_text) {
          if (!try_mdx_expression()) return;
        } else {
          ++pos_;
        }
        break;
      case '[':
        if (k_.gfm_label_start_footnote && pos_ + 1 < size && t_[pos_ + 1] == '^' && try_footnote_call()) break;
        if (k_.label_start_link) {
          open_bracket(false);
        } else {
          ++pos_;
        }
        break;
      case '!':
        if (k_.gfm_label_start_footnote && pos_ + 2 < size && t_[pos_ + 1] == '[' && t_[pos_ + 2] == '^') {
          // `![^x]` is text and a footnote call when `x` is defined, else an image's start
          ++pos_;
          if (try_footnote_call()) break;
          --pos_;
        }
        if (k_.label_start_image && pos_ + 1 < size && t_[pos_ + 1] == '[') {
          open_bracket(true);
        } else {
          ++pos_;
        }
        break;
      case ']': close_bracket(); break;
      case '*':
      case '_':
      case '~':
        if (k_.attention || ch == '~') {
          push_delimiter_run();
        } else {
          ++pos_;
        }
        break;
      case '\n':
      case '\r': line_ending(); break;
      case '\0':
        flush_text(pos_);
        add_text(pos_, pos_ + 1, "\xEF\xBF\xBD");
        ++pos_;
        text_start_ = pos_;
        break;
      case '@':
        literal_candidates_ = true;
        if (!try_literal_email()) ++pos_;
        break;
      case '.':
      case ':':
        if (!literal_candidates_ && literal_prefix_start(t_, pos_, 0) != npos) literal_candidates_ = true;
        if (!try_literal_url()) ++pos_;
        break;
      default: ++pos_; break;
    }
    if (ch != '*' && ch != '_' && ch != '~' && ch != '.' && ch != ':' && ch != '@') literal_floor_ = pos_;
  }
  flush_text(size);
  process_emphasis(-1);
  nest_text_elements(c_, parent_, text_tags_, [this](std::size_t o) { return page(o); });
  finish();
}

// Takes the alt text of images, merges adjacent text nodes and maps buffer
// offsets to page offsets, in one walk of the content in document order
// (without a stack: content may nest deeply).
void InlineParser::finish() {
  std::sort(late_ends_.begin(), late_ends_.end());
  // starts come in order: the piece of the last one is where to look next
  std::size_t start_piece = 0;
  Node* node = parent_->first_child;
  while (node != nullptr) {
    Node* next = node->next;
    Node* up = node->parent;
    bool descend = true;
    if (node->type == NodeType::Image || node->type == NodeType::ImageReference) {
      if (node->first_child != nullptr) {
        alt_.clear();
        append_plain_text(node, alt_);
        node->set_alt(c_.copy(alt_));
        while (node->first_child != nullptr) mdast::remove_child(node->first_child);
      }
      descend = false;
    } else if (node->type == NodeType::Text) {
      if (next != nullptr && next->type == NodeType::Text) {
        // one run of text nodes becomes one node
        Node* last = next;
        bool contiguous = true;
        while (true) {
          const Node* prev = last->previous;
          if (prev->value.data() + prev->value.size() != last->value.data()) contiguous = false;
          if (last->next == nullptr || last->next->type != NodeType::Text) break;
          last = last->next;
        }
        if (contiguous) {
          node->value = std::string_view(node->value.data(),
                                         static_cast<std::size_t>(last->value.data() + last->value.size() - node->value.data()));
        } else {
          joined_.clear();
          for (Node* n = node; n != last->next; n = n->next) joined_.append(n->value);
          node->value = c_.copy(joined_);
        }
        node->span.end = last->span.end;
        Node* stop = last->next;
        while (node->next != stop) mdast::remove_child(node->next);
        next = stop;
      }
      if (node->value.empty()) {
        mdast::remove_child(node);
        node = nullptr;
      }
    }
    if (node != nullptr && node->span) {
      std::size_t start = node->span.start;
      std::size_t end = node->span.end;
      node->span.start = in_.to_page(start, start_piece);
      std::size_t end_piece = start_piece;
      node->span.end = end > start ? in_.to_page(end - 1, end_piece) + 1 : node->span.start;
      if ((node->type == NodeType::Text || node->type == NodeType::Break) && !late_ends_.empty() &&
          std::binary_search(late_ends_.begin(), late_ends_.end(), end))
        node->span.end = in_.line_start(end);
    }
    if (node != nullptr && descend && node->first_child != nullptr) {
      node = node->first_child;
      continue;
    }
    while (next == nullptr && up != parent_) {
      next = up->next;
      up = up->parent;
    }
    node = next;
  }
}

}  // namespace

bool parse_inline(ParseContext& context, Node* node, const InlineSource& input, InlineScratch& scratch) {
  // a rejected page needs no more trees, only errors that could come first
  if (context.rejected_in_flow() ||
      (context.error && context.error_rank == ErrorRank::Text && context.error->point.offset < input.to_page(0)))
    return false;
  InlineParser parser(context, node, input, scratch.buffers());
  parser.run();
  return parser.may_hold_literals();
}

}  // namespace tavelle::markdown::detail
