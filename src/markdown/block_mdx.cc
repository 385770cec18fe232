// MDX flow constructs: JSX tags and expressions that make up whole lines,
// read over the lines they span, and ESM blocks at the top level.

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "markdown/block_parser.h"
#include "utils/byte_scan.h"

namespace tavelle::markdown::detail {

using mdast::Node;
using mdast::NodeType;

namespace {

std::string lazy_line_message(std::string_view construct) {
  return "Unexpected lazy line in " + std::string(construct) +
         " in container, expected line to be prefixed with `>` when in a block quote, whitespace when in a list, etc";
}

}  // namespace

// ---------------------------------------------------------------- MDX

// Takes up to `lines` more lines into `flow` (see FlowText).
void BlockParser::extend_flow_text(FlowText& flow, std::size_t container, std::size_t lines, bool strip_indentation) {
  flow.page_of.pop_back();
  for (std::size_t n = 0; n < lines && flow.can_extend(src_.size()); ++n) {
    const std::size_t line = flow.next_line;
    const std::size_t e = find_first_of_bytes<'\n', '\r'>(src_, line);
    std::size_t after = e;
    if (after < src_.size()) after += (src_[after] == '\r' && after + 1 < src_.size() && src_[after + 1] == '\n') ? 2 : 1;
    // Columns as the line loop counts them: a tab runs to the next multiple
    // of four and may be consumed in part (`at` then stays on it).
    std::size_t at = line, column = 0;
    // `at` is on a tab that a prefix consumed in part
    bool in_tab = false;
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
            in_tab = true;
            return;
          }
          column += width;
          count -= width;
          in_tab = false;
        } else {
          ++column;
          --count;
        }
        ++at;
      }
    };
    bool lazy = false;
    for (std::size_t k = 1; k <= container && k < stack_.size(); ++k) {
      const OpenBlock& open = stack_[k];
      // a run of nested elements consumes nothing
      if (open.kind == BlockKind::JsxFlow) {
        k = stack_[open.jsx_run_start].jsx_run_end - 1;
        continue;
      }
      std::size_t first = 0;
      std::size_t indent = indentation(first);
      if (open.kind == BlockKind::BlockQuote) {
        if (!small_indent(indent) || first >= e || src_[first] != '>') {
          lazy = true;
          break;
        }
        column += indent + 1;
        at = first + 1;
        in_tab = false;
        if (at < e && is_space_or_tab(src_[at])) advance(1);
      } else if (open.kind == BlockKind::ListItem || open.kind == BlockKind::FootnoteDefinition) {
        if (indent >= open.content_indent) {
          advance(open.content_indent);
        } else if (first >= e) {
          at = e;
          in_tab = false;
        } else {
          lazy = true;
          break;
        }
      }
    }
    if (lazy) {
      // a tab begun by a prefix counts as passed
      flow.lazy_line = at + (in_tab ? 1 : 0);
      flow.lazy_line_start = line;
      flow.lazy_opens_container = opens_container(at + (in_tab ? 1 : 0), e);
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
    flow.text.append(src_.substr(at, after - at));
    const std::size_t taken = flow.page_of.size();
    flow.page_of.resize(taken + (after - at));
    std::iota(flow.page_of.begin() + static_cast<std::ptrdiff_t>(taken), flow.page_of.end(), at);
    flow.next_line = after;
  }
  flow.page_of.push_back(flow.next_line);
}

// Whether a line that does not continue the open containers starts one of
// its own at `at` (after white space): a block quote, a list item or a
// footnote definition. Such a line ends a construct that runs over lines
// there, as the end of the page would, instead of being a lazy line of it.
bool BlockParser::opens_container(std::size_t at, std::size_t end) const {
  while (at < end && is_space_or_tab(src_[at])) ++at;
  if (at >= end) return false;
  const char c = src_[at];
  auto marker_ends = [&](std::size_t i) { return i >= end || is_space_or_tab(src_[i]); };
  if (c == '>') return k_.block_quote;
  if (c == '-' || c == '*' || c == '+') {
    if (!k_.list_item || !marker_ends(at + 1)) return false;
    if (c == '+') return true;
    // (a thematic break of the same marker is no item)
    std::size_t count = 0;
    for (std::size_t i = at; i < end; ++i) {
      if (src_[i] == c) {
        ++count;
      } else if (!is_space_or_tab(src_[i])) {
        return true;
      }
    }
    return count < 3;
  }
  if (is_ascii_digit(c)) {
    std::size_t i = at;
    while (i < end && is_ascii_digit(src_[i]) && i - at < 10) ++i;
    if (i - at > 9 || i >= end || (src_[i] != '.' && src_[i] != ')')) return false;
    return k_.list_item && marker_ends(i + 1);
  }
  if (c == '[' && k_.gfm_footnote_definition && at + 1 < end && src_[at + 1] == '^') {
    std::size_t i = at + 2;
    while (i < end && src_[i] != ']' && src_[i] != '[' && !is_space_or_tab(src_[i])) i += src_[i] == '\\' ? 2 : 1;
    return i > at + 2 && i + 1 < end && src_[i] == ']' && src_[i + 1] == ':';
  }
  return false;
}

std::size_t BlockParser::brace_close(std::size_t page_offset) {
  if (!braces_ready_) {
    braces_ready_ = true;
    std::vector<std::size_t> open;
    for (std::size_t p = find_first_of_bytes<'{', '}'>(src_, 0); p < src_.size();
         p = find_first_of_bytes<'{', '}'>(src_, p + 1)) {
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

// A line that began like a flow construct but is none: when the construct
// ran on over later lines, those lines were given to it as they are, so no
// container starts on them.
bool BlockParser::not_flow(std::size_t stopped_at) {
  if (stopped_at >= line_end_) no_containers_until_ = std::max(no_containers_until_, stopped_at);
  return false;
}

bool BlockParser::flow_cache_holds_line(std::size_t container, const Node*& innermost, std::size_t& begin) const {
  innermost = nullptr;
  for (std::size_t k = std::min(container, stack_.size() - 1); k > 0 && innermost == nullptr;) {
    if (is_markdown_container(stack_[k].kind)) innermost = stack_[k].node;
    // a run of nested elements is passed over at once
    k = stack_[k].kind == BlockKind::JsxFlow ? stack_[k].jsx_run_start - 1 : k - 1;
  }
  const FlowCache& cache = flow_cache_;
  const std::vector<std::size_t>& page_of = cache.flow.page_of;
  auto found = std::lower_bound(page_of.begin(), page_of.end(), first_nonspace_);
  if (!cache.valid || cache.container != innermost || found == page_of.end() || *found != first_nonspace_ ||
      found + 1 == page_of.end())
    return false;
  begin = static_cast<std::size_t>(found - page_of.begin());
  return true;
}

bool BlockParser::may_be_flow(std::size_t container) {
  FlowCache& cache = flow_cache_;
  const Node* innermost = nullptr;
  std::size_t begin = 0;
  if (!flow_cache_holds_line(container, innermost, begin)) {
    cache.valid = true;
    cache.container = innermost;
    // (the stores keep their room from attempt to attempt)
    cache.flow.restart(src_.substr(first_nonspace_, line_end_ - first_nonspace_), first_nonspace_, line_end_);
    begin = 0;
  }
  struct Reach {
    // the page offset an expression needs the text to reach
    std::size_t wanted = 0;
    bool unclosed = false;
  } reach;
  // (two pointers, so that the function holds it without an allocation)
  const ExpressionEnd expression_end = [this, &reach](std::size_t at) -> std::size_t {
    const std::vector<std::size_t>& map = flow_cache_.flow.page_of;
    std::size_t close = brace_close(map[at]);
    if (close == npos) {
      reach.unclosed = true;
      return npos;
    }
    if (close >= map.back()) {
      reach.wanted = close;
      return npos;
    }
    return static_cast<std::size_t>(std::lower_bound(map.begin(), map.end(), close) - map.begin());
  };
  std::size_t lines = 1;
  while (true) {
    std::string_view t = cache.flow.text;
    std::size_t i = begin;
    reach.wanted = 0;
    bool need_more = false;
    while (true) {
      char c = i < t.size() ? t[i] : '\0';
      if (c == '<' && k_.mdx_jsx_flow) {
        JsxTagScan& tag = judged_tag_;
        ScanError error;
        ScanStatus status = scan_jsx_tag(t, i, tag, error, &expression_end);
        if (status == ScanStatus::NotATag) return not_flow(cache.flow.page_of[i]);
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
      if (t[i] != '<' && t[i] != '{') return not_flow(cache.flow.page_of[i]);
    }
    // errors are left to the full reading, which reports them
    if (!need_more || reach.unclosed || !cache.flow.can_extend(src_.size())) return true;
    do {
      extend_flow_text(cache.flow, container, lines, false);
      lines *= 2;
    } while (cache.flow.page_of.back() <= reach.wanted && cache.flow.can_extend(src_.size()));
  }
}

// A line that holds only JSX tags and expressions (after any indentation)
// is flow: opening tags open a container, closing tags close it.
bool BlockParser::try_mdx_flow(std::size_t& container) {
  char ch = peek(first_nonspace_);
  if (!((ch == '<' && k_.mdx_jsx_flow) || (ch == '{' && k_.mdx_expression_flow))) return false;
  // most lines that fail fail fast; those whose constructs run over many
  // lines are judged over text shared between attempts
  // A construct that starts on a lazy line of a paragraph must find the
  // containers of that paragraph on each further line.
  const std::size_t reach =
      !line_.all_matched && stack_.back().kind == BlockKind::Paragraph ? stack_.size() - 2 : container;
  // Most flow lines hold whole tags and expressions: read on the line alone,
  // they need not be judged first. Only a line whose constructs run on is
  // judged (see may_be_flow) before more lines are taken. The judging text
  // stays as that of a judged line would leave it: one made for this line
  // would serve no later line.
  {
    const Node* innermost = nullptr;
    std::size_t begin = 0;
    if (!flow_cache_holds_line(reach, innermost, begin)) flow_cache_.valid = false;
  }
  bool judged = false;
  FlowText& flow = flow_text_;
  flow.restart(src_.substr(first_nonspace_, line_end_ - first_nonspace_), first_nonspace_, line_end_);
  std::size_t taken = 1;
  // the items found, the first `count` of `items` (whose stores are reused)
  std::vector<FlowItem>& items = flow_items_;
  std::size_t count = 0;
  auto next_item = [&](bool expression, std::size_t start) -> FlowItem& {
    if (count == items.size()) items.emplace_back();
    FlowItem& item = items[count++];
    item.expression = expression;
    item.start = start;
    item.end = 0;
    return item;
  };
  std::size_t i = 0;
  // Scan; when a tag or an expression runs past the text taken so far, take
  // as many lines again and scan anew (so the work stays linear).
  while (true) {
    std::string_view t = flow.text;
    count = 0;
    i = 0;
    bool need_more = false;
    bool flow_line = true;
    while (true) {
      char c = i < t.size() ? t[i] : '\0';
      if (c == '<' && k_.mdx_jsx_flow) {
        FlowItem& item = next_item(false, i);
        ScanError error;
        ScanStatus status = scan_jsx_tag(t, i, item.tag, error);
        if (status == ScanStatus::NotATag) return not_flow(flow.page_of[i]);
        if (status == ScanStatus::Error) {
          if (error.offset >= t.size() && flow.can_extend(src_.size())) {
            need_more = true;
            break;
          }
          if (error.offset >= t.size() && flow.lazy_line != npos) {
            // (a line that starts a container ends the tag's text there)
            if (flow.lazy_opens_container) {
              fail(c_, error.message, flow.lazy_line_start);
            } else {
              const bool in_expression = error.message.starts_with("Unexpected end of file in expression");
              fail(c_, lazy_line_message(in_expression ? "expression" : "tag"), flow.lazy_line);
            }
            return true;
          }
          fail(c_, error.message, flow.page_of[std::min(error.offset, t.size())]);
          return true;
        }
        item.end = item.tag.end;
        i = item.end;
      } else if (c == '{' && k_.mdx_expression_flow) {
        std::size_t close = scan_expression(t, i);
        if (close == npos) {
          if (flow.can_extend(src_.size())) {
            need_more = true;
            break;
          }
          if (flow.lazy_line != npos && !flow.lazy_opens_container) {
            fail(c_, lazy_line_message("expression"), flow.lazy_line);
            return true;
          }
          if (flow.lazy_line != npos) {
            fail(c_, "Unexpected end of file in expression, expected a corresponding closing brace for `{`",
                 flow.lazy_line_start);
            return true;
          }
          fail(c_, "Unexpected end of file in expression, expected a corresponding closing brace for `{`", src_.size());
          return true;
        }
        next_item(true, i).end = close + 1;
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
      if (!judged) {
        judged = true;
        if (!may_be_flow(reach)) return false;
      }
      extend_flow_text(flow, reach, taken);
      taken *= 2;
      continue;
    }
    if (!flow_line) return not_flow(flow.page_of[i]);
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
  for (std::size_t k = 0; k < count; ++k) {
    FlowItem& item = items[k];
    std::size_t item_start = to_page(item.start);
    std::size_t item_end = to_page(item.end - 1) + 1;
    if (item.expression) {
      add_child_block(container, BlockKind::Paragraph, NodeType::MdxFlowExpression, item_start);
      Node* node = stack_.back().node;
      node->value = text_view.substr(item.start + 1, item.end - item.start - 2);
      node->set_offset_map(make_offset_map_of_rising(c_, item.start + 1, item.end - 1, std::span<const std::size_t>(page_of)));
      node->span.end = item_end;
      stack_.pop_back();
      container = stack_.size() - 1;
      continue;
    }
    JsxTagScan& tag = item.tag;
    if (tag.closing) {
      // blocks the line does not continue end first
      close_to(container + 1);
      while (!is_container(stack_.back().kind) || stack_.back().kind == BlockKind::List) close_top();
      container = stack_.size() - 1;
      std::size_t k = container;
      while (k > 0 && stack_[k].kind != BlockKind::JsxFlow) --k;
      OpenElement open{k > 0 ? stack_[k].jsx_name : std::string_view(),
                       k > 0 && stack_[k].node->name().has_value(),
                       k > 0 ? stack_[k].node->span.start : npos, k > 0 ? stack_[k].jsx_tag_end : npos};
      if (!check_closing_tag(c_, shape_of(tag, tag.name), k > 0 ? &open : nullptr, to_page)) continue;
      if (k != container) {
        // the element must close in the container it opened in
        fail_crossing(c_, open.name, stack_[container].node->type, item_start, item_end - 1);
        continue;
      }
      last_token_end_ = item_end;
      OpenBlock& element = stack_.back();
      element.jsx_closed = true;
      element.node->span.end = item_end;
      close_top();
      container = stack_.size() - 1;
      continue;
    }
    add_child_block(container, BlockKind::JsxFlow, NodeType::MdxJsxFlowElement, item_start);
    OpenBlock& element = stack_.back();
    if (tag.has_name) {
      element.jsx_name = c_.copy(tag.name);
      element.node->set_name(element.jsx_name);
    }
    element.node->set_attributes(make_attributes(c_, text_view, tag, to_page));
    element.jsx_tag_end = item_end;
    if (tag.self_closing) {
      element.jsx_closed = true;
      element.node->span.end = item_end;
      close_top();
    }
    container = stack_.size() - 1;
  }
  last_token_end_ = std::max(last_token_end_, end_page);
  last_content_end_ = std::max(last_content_end_, end_page);
  return true;
}

bool BlockParser::try_esm_start(std::size_t& container) {
  // only at the start of a line, where a block may start at the top level:
  // the line continues no block quote, list or footnote definition, and
  // there is no paragraph that it would continue lazily
  if (first_nonspace_ != line_start_ || stack_.back().kind == BlockKind::Paragraph) return false;
  // (the keyword first: most lines that get here are text that begins with
  // `i` or `e`)
  std::string_view rest = src_.substr(line_start_, content_end_ - line_start_);
  bool keyword = (rest.substr(0, 6) == "import" || rest.substr(0, 6) == "export") && rest.size() > 6 && rest[6] == ' ';
  if (!keyword) return false;
  for (std::size_t k = 1; k <= container && markdown_containers_ > 0; ++k) {
    // a run of nested elements is passed over at once
    if (stack_[k].kind == BlockKind::JsxFlow) {
      k = stack_[stack_[k].jsx_run_start].jsx_run_end - 1;
      continue;
    }
    // a list whose item the line does not continue ends here
    if (stack_[k].kind != BlockKind::List) return false;
  }
  add_child_block(container, BlockKind::Esm, NodeType::MdxjsEsm, line_start_);
  container = stack_.size() - 1;
  return true;
}

// Checks the collected ESM code. At a blank line, code that is incomplete
// continues; at the end of the page it is an error. Each blank line checks
// the whole block again, so a block that never completes would cost the
// square of its length: once the checks have read 16 times the page (plus
// 1 MiB), incomplete code at a blank line is an error there.
void BlockParser::finish_esm(OpenBlock& block, bool at_blank) {
  if (block.esm_finished) return;
  std::size_t count = block.lines.size();
  while (count > 0 && block.lines[count - 1].start == block.lines[count - 1].end) --count;
  std::string_view value = join_lines(c_, src_, block.lines, count);
  Node* node = block.node;
  node->value = value;
  node->span.end = count > 0 ? block.lines[count - 1].end : node->span.start;
  // ESM lines have no container prefixes: the value is one run of the page
  auto* map = c_.document->arena.make<mdast::OffsetPair>(mdast::OffsetPair{0, node->span.start});
  node->set_offset_map(mdast::OffsetMap(map, 1));
  block.esm_continues = false;
  if (!c_.options->check_esm) return;
  // The check sees the block with the line ending of its last line: a
  // statement that ends the line is then complete and wrong, not cut short.
  const std::size_t end = node->span.end;
  std::size_t ending = 0;
  if (count > 0 && end < src_.size()) {
    ending = src_[end] == '\r' && end + 1 < src_.size() && src_[end + 1] == '\n' ? 2 : is_line_ending(src_[end]) ? 1 : 0;
  }
  std::string checked(value);
  checked.append(src_.substr(end, ending));
  esm_checked_ += checked.size();
  if (c_.options->work != nullptr) c_.options->work->esm_checked_bytes += checked.size();
  EsmCheckResult result = c_.options->check_esm(checked);
  if (auto* error = std::get_if<EsmError>(&result)) {
    fail_esm(c_, error->message, node->span.start + error->offset);
  } else if (auto* incomplete = std::get_if<EsmIncomplete>(&result)) {
    if (at_blank && esm_checked_ <= 16 * src_.size() + (std::size_t{1} << 20)) {
      block.esm_continues = true;
    } else {
      fail_esm(c_, incomplete->message, node->span.start + std::min(incomplete->offset, checked.size()));
    }
  }
}

}  // namespace tavelle::markdown::detail
