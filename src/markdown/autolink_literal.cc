// GFM autolink literals (see autolink_literal.h): the rules for prefixes,
// domains, paths and trailing punctuation, and the pass over finished text.

#include "markdown/autolink_literal.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "unicode/unicode.h"
#include "utils/byte_scan.h"

namespace tavelle::markdown::detail {

using mdast::Node;
using mdast::NodeType;

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool lower_is(std::string_view text, std::size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (ascii_lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// Letters, digits, `_` and `-` make domain labels; the page's text also
// allows letters beyond ASCII.
bool is_ascii_label_char(char ch) { return is_ascii_alnum(ch) || ch == '_' || ch == '-'; }

// Unicode punctuation proper (categories Pd, Ps, Pe, Pc, Po, Pi, Pf).
bool is_unicode_punctuation(char32_t c) {
  std::int8_t category = unicode::general_category(c);
  return (category >= 19 && category <= 23) || category == 28 || category == 29;
}

bool is_page_domain_char(char32_t c) {
  if (c == '-' || c == '_' || c == '.') return true;
  if (c < 0x80) return is_ascii_alnum(static_cast<char>(c));
  return !unicode::is_white_space(c) && !is_unicode_punctuation(c);
}

// A label of a finished-text domain: no `_`, and some letter or digit.
bool valid_finished_label(std::string_view label) {
  if (label.find('_') != npos) return false;
  for (char ch : label) {
    if (is_ascii_alnum(ch)) return true;
  }
  return false;
}

// What the trim takes off the end of a literal in the page's text, one
// character at a time (`)` and `;` have rules of their own).
bool is_trailing_punctuation(char ch) {
  return ch == '?' || ch == '!' || ch == '.' || ch == ',' || ch == ':' || ch == '*' || ch == '_' || ch == '~' ||
         ch == '"' || ch == '\'';
}

// Whether a path ends at text[at]: at white space (or `<` in the page's
// text), or at the end of the text.
bool path_ends_at(std::string_view text, std::size_t at, LiteralText where) {
  if (at >= text.size()) return true;
  const unsigned char ch = static_cast<unsigned char>(text[at]);
  if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') return true;
  if (where == LiteralText::Finished) return false;
  return ch == '<' || (ch >= 0x80 && unicode::is_white_space(unicode::decode(text, at).code_point));
}

// Whether the trim takes all of the path that starts at text[at] (in the
// page's text): trailing punctuation, `)` (the domain holds no `(`), `;`
// and character references of letters, up to the path's end. Only that much
// of the path is read, so a scan that tries many starts in one long run of
// text does not read the run again for each.
bool trimmed_whole(std::string_view text, std::size_t at, LiteralText where) {
  std::size_t i = at;
  while (i < text.size()) {
    const char ch = text[i];
    if (is_trailing_punctuation(ch) || ch == ')' || ch == ';') {
      ++i;
    } else if (ch == '&') {
      std::size_t j = i + 1;
      while (j < text.size() && is_ascii_alpha(text[j])) ++j;
      if (j == i + 1 || j >= text.size() || text[j] != ';') return false;
      i = j + 1;
    } else {
      break;
    }
  }
  return path_ends_at(text, i, where);
}

// The end of the domain starting at text[at], or npos. Either way, a domain
// whose last two labels hold an underscore is no domain. `read` is where the
// domain's characters end, whatever the answer: it and the last labels
// before it decide that answer.
std::size_t scan_domain(std::string_view text, std::size_t at, LiteralText where, std::size_t& read) {
  if (where == LiteralText::Finished) {
    std::size_t end = at;
    while (end < text.size() && (is_ascii_label_char(text[end]) || text[end] == '.')) ++end;
    read = end;
    if (end == at) return npos;
    // at least two labels; the last two, where not empty, valid
    std::string_view domain = text.substr(at, end - at);
    std::size_t last_dot = domain.rfind('.');
    if (last_dot == npos) return npos;
    std::size_t second_dot = last_dot == 0 ? npos : domain.rfind('.', last_dot - 1);
    std::string_view last = domain.substr(last_dot + 1);
    std::string_view second =
        second_dot == npos ? domain.substr(0, last_dot) : domain.substr(second_dot + 1, last_dot - second_dot - 1);
    if (!last.empty() && !valid_finished_label(last)) return npos;
    if (!second.empty() && !valid_finished_label(second)) return npos;
    return end;
  }
  std::size_t i = at;
  bool underscore_last = false, underscore_previous = false;
  while (i < text.size()) {
    unicode::Decoded d = unicode::decode(text, i);
    if (!is_page_domain_char(d.code_point)) break;
    if (d.code_point == '.') {
      // a dot must be followed by more domain
      if (i + 1 >= text.size()) break;
      unicode::Decoded n = unicode::decode(text, i + 1);
      if (!is_page_domain_char(n.code_point) || n.code_point == '.') break;
      underscore_previous = underscore_last;
      underscore_last = false;
    } else if (d.code_point == '_') {
      underscore_last = true;
    }
    i += d.length;
  }
  read = i;
  if (i == at) return npos;
  if (underscore_last || underscore_previous) {
    // Underscores that end the domain and that the trailing punctuation
    // trim takes away (`www.a_`, `www.a.b_*`) are no part of it: the
    // domain before them decides.
    std::size_t k = i;
    while (k > at && text[k - 1] == '_') --k;
    if (k == i || k == at) return npos;
    // (so do the path after them, when the trim takes all of it: `_&a;`)
    if (!trimmed_whole(text, i, where)) return npos;
    std::size_t unused;
    return scan_domain(text.substr(0, k), at, where, unused) == k ? k : npos;
  }
  return i;
}

// The end of the path after a domain.
std::size_t scan_path(std::string_view text, std::size_t at, LiteralText where) {
  std::size_t i = at;
  if (where == LiteralText::Finished) {
    while (!path_ends_at(text, i, where)) ++i;
    return i;
  }
  while (!path_ends_at(text, i, where)) i += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : unicode::decode(text, i).length;
  return i;
}

// Where the literal [start, end) ends without its trailing punctuation. A
// closing parenthesis stays when it balances an opening one in the literal.
std::size_t trim_trailing_punctuation(std::string_view text, std::size_t start, std::size_t end, LiteralText where) {
  if (where == LiteralText::Finished) {
    std::string_view url = text.substr(start, end - start);
    std::size_t keep = url.size();
    while (keep > 0 && url[keep - 1] != 0 && std::strchr("!\"&'),.:;<>?]}", url[keep - 1]) != nullptr) --keep;
    std::size_t opening = static_cast<std::size_t>(std::count(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(keep), '('));
    std::size_t closing = static_cast<std::size_t>(std::count(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(keep), ')'));
    while (keep < url.size() && opening > closing) {
      std::size_t paren = url.find(')', keep);
      if (paren == npos) break;
      keep = paren + 1;
      ++closing;
    }
    return start + keep;
  }
  // the parentheses in [start, end), counted once when first needed: the
  // trim takes nothing but `)` of them
  bool counted = false;
  std::size_t open = 0, close = 0;
  while (end > start) {
    char ch = text[end - 1];
    if (is_trailing_punctuation(ch)) {
      --end;
      continue;
    }
    if (ch == ')') {
      if (!counted) {
        counted = true;
        for (std::size_t j = start; j < end; ++j) {
          if (text[j] == '(') ++open;
          if (text[j] == ')') ++close;
        }
      }
      if (close > open) {
        --end;
        --close;
        continue;
      }
      break;
    }
    if (ch == ';') {
      // a trailing named character reference (`&` and letters) goes whole,
      // any other `;` alone
      std::size_t j = end - 1;
      while (j > start && is_ascii_alpha(text[j - 1])) --j;
      end = j > start && text[j - 1] == '&' && j < end - 1 ? j - 1 : end - 1;
      continue;
    }
    break;
  }
  return end;
}

struct LiteralMatch {
  std::size_t start, end;  // in the text value
  // the url is this prefix, then the literal
  std::string_view scheme;
};

// The next literal URL or e-mail address in the finished text `value` at or
// after `from`. Every literal holds `.` (after `www`), `:` (after `http` or
// `https`) or `@`: only those bytes are looked for, and from each the start
// the literal would have. The letters of a prefix hold none of them, so the
// starts come in the order of the bytes.
bool find_literal(std::string_view value, std::size_t from, LiteralMatch& match, FailedDomain& failed) {
  for (std::size_t k = find_first_of_bytes<'.', ':', '@'>(value, from); k < value.size();
       k = find_first_of_bytes<'.', ':', '@'>(value, k + 1)) {
    const char ch = value[k];
    if (ch == '@') {
      if (k == from) continue;
      std::size_t start = k;
      while (start > from && is_email_local_char(value[start - 1])) --start;
      if (start == k) continue;
      // `mailto:` or `xmpp:` before the address belongs to the link; an
      // xmpp address may name a resource after a `/`
      std::size_t protocol = 0;
      if (start >= from + 7 && lower_is(value, start - 7, "mailto:")) protocol = 7;
      else if (start >= from + 5 && lower_is(value, start - 5, "xmpp:")) protocol = 5;
      if (!literal_may_start(value, start - protocol, LiteralKind::Email, LiteralText::Finished)) continue;
      std::size_t end = scan_email_domain_end(value, k + 1);
      if (end == npos) continue;
      if (protocol == 5 && end + 1 < value.size() && value[end] == '/' &&
          (is_ascii_alnum(value[end + 1]) || value[end + 1] == '@' || value[end + 1] == '.')) {
        ++end;
        while (end < value.size() && (is_ascii_alnum(value[end]) || value[end] == '@' || value[end] == '.')) ++end;
      }
      match.start = start - protocol;
      match.end = end;
      match.scheme = protocol > 0 ? "" : "mailto:";
      return true;
    }
    const std::size_t i = literal_prefix_start(value, k, from);
    if (i == npos) continue;
    std::size_t length = 0;
    LiteralKind kind = scan_literal_prefix(value, i, length);
    if (kind == LiteralKind::None || !literal_may_start(value, i, kind, LiteralText::Finished)) continue;
    std::size_t domain_start = kind == LiteralKind::Www ? i : i + length;
    std::size_t end = scan_literal_end(value, domain_start, LiteralText::Finished, failed);
    if (end == npos) continue;
    match.start = i;
    match.end = end;
    match.scheme = kind == LiteralKind::Www ? "http://" : "";
    return true;
  }
  return false;
}

}  // namespace

std::size_t literal_prefix_start(std::string_view text, std::size_t at, std::size_t floor) {
  if (text[at] == '.') return at >= floor + 3 && lower_is(text, at - 3, "www") ? at - 3 : npos;
  if (text[at] != ':' || at + 2 >= text.size() || text[at + 1] != '/' || text[at + 2] != '/') return npos;
  if (at >= floor + 4 && lower_is(text, at - 4, "http")) return at - 4;
  if (at >= floor + 5 && lower_is(text, at - 5, "https")) return at - 5;
  return npos;
}

LiteralKind scan_literal_prefix(std::string_view text, std::size_t at, std::size_t& length) {
  if (lower_is(text, at, "www") && at + 3 < text.size() && text[at + 3] == '.') {
    length = 4;
    return LiteralKind::Www;
  }
  if (lower_is(text, at, "http")) {
    std::size_t i = at + 4;
    if (i < text.size() && ascii_lower(text[i]) == 's') ++i;
    if (lower_is(text, i, "://")) {
      length = i + 3 - at;
      return LiteralKind::Http;
    }
  }
  return LiteralKind::None;
}

bool literal_may_start(std::string_view text, std::size_t at, LiteralKind kind, LiteralText where) {
  if (where == LiteralText::Finished) {
    // after white space, punctuation or a symbol; an address not after `/`
    if (at == 0) return true;
    char32_t before = unicode::decode_before(text, at).code_point;
    if (kind == LiteralKind::Email && before == '/') return false;
    return classify_flanking(before) != CharClass::Other || before == 0;
  }
  switch (kind) {
    case LiteralKind::Www: {
      if (at == 0) return true;
      char32_t c = unicode::decode_before(text, at).code_point;
      return c == '(' || c == '*' || c == '_' || c == '[' || c == ']' || c == '~' || c == ' ' || c == '\t' ||
             c == '\n' || c == '\r';
    }
    case LiteralKind::Http: {
      if (at == 0) return true;
      char32_t c = unicode::decode_before(text, at).code_point;
      return !(c < 0x80 && is_ascii_alpha(static_cast<char>(c)));
    }
    case LiteralKind::Email: {
      if (at == 0) return true;
      char c = text[at - 1];
      return !is_email_local_char(c) && c != '/';
    }
    case LiteralKind::None: break;
  }
  return false;
}

std::size_t scan_literal_end(std::string_view text, std::size_t domain_start, LiteralText where,
                             FailedDomain& failed) {
  if (domain_start > failed.start && domain_start < failed.before) return npos;
  std::size_t read = domain_start;
  std::size_t domain_end = scan_domain(text, domain_start, where, read);
  if (domain_end == npos) {
    // a later domain that starts before the failed one's last three labels
    // reads up to the same place and ends in the same labels
    std::size_t before = read;
    int dots = 0;
    while (before > domain_start && !(text[before - 1] == '.' && ++dots == 3)) --before;
    failed.start = domain_start;
    failed.before = before;
    return npos;
  }
  std::size_t path_end = scan_path(text, domain_end, where);
  std::size_t end = trim_trailing_punctuation(text, domain_start, path_end, where);
  return end > domain_start ? end : npos;
}

bool email_starts_at(std::string_view text, std::size_t at, LocalRun& run) {
  if (at < run.start || at >= run.end) {
    run.start = at;
    run.end = at;
    while (run.end < text.size() && is_email_local_char(text[run.end])) ++run.end;
  }
  const std::size_t i = run.end;
  return i < text.size() && text[i] == '@' && i + 1 < text.size() && is_ascii_alnum(text[i + 1]);
}

std::size_t scan_email_domain_end(std::string_view text, std::size_t at) {
  // labels of letters, digits, `-` and `_`, separated by single dots; at
  // least one dot; not ending in `-`, `_` or a digit
  std::size_t i = at;
  std::size_t dots = 0;
  if (i >= text.size() || !is_ascii_label_char(text[i])) return npos;
  while (i < text.size()) {
    char ch = text[i];
    if (is_ascii_label_char(ch)) {
      ++i;
    } else if (ch == '.' && i + 1 < text.size() && is_ascii_label_char(text[i + 1])) {
      ++dots;
      ++i;
    } else {
      break;
    }
  }
  if (dots == 0 || i == at) return npos;
  char last = text[i - 1];
  if (last == '-' || last == '_' || is_ascii_digit(last)) return npos;
  return i;
}

namespace {

// Replaces the text node `child` by the texts and links of the literals in
// it, when it has any.
void link_literals_in(ParseContext& context, Node* child) {
  std::string_view value = child->value;
  LiteralMatch match;
  FailedDomain failed;
  std::size_t from = 0;
  std::size_t done = 0;
  bool changed = false;
  while (from < value.size() && find_literal(value, from, match, failed)) {
    changed = true;
    if (match.start > done) {
      Node* text = context.document->make(NodeType::Text);
      text->value = value.substr(done, match.start - done);
      mdast::insert_before(child, text);
    }
    const std::string_view literal = value.substr(match.start, match.end - match.start);
    Node* link = context.document->make(NodeType::Link);
    if (match.scheme.empty()) {
      link->set_url(literal);
    } else {
      char* url = static_cast<char*>(context.document->arena.allocate(match.scheme.size() + literal.size(), 1));
      std::memcpy(url, match.scheme.data(), match.scheme.size());
      std::memcpy(url + match.scheme.size(), literal.data(), literal.size());
      link->set_url(std::string_view(url, match.scheme.size() + literal.size()));
    }
    Node* text = context.document->make(NodeType::Text);
    text->value = literal;
    mdast::append_child(link, text);
    mdast::insert_before(child, link);
    done = match.end;
    from = match.end;
  }
  if (changed) {
    if (done < value.size()) {
      Node* text = context.document->make(NodeType::Text);
      text->value = value.substr(done);
      mdast::insert_before(child, text);
    }
    mdast::remove_child(child);
  }
}

}  // namespace

void link_literals_in_text(ParseContext& context, Node* root) {
  // a walk of the tree without a stack, past links; the nodes made for a
  // text come before it and are not visited
  Node* node = root->first_child;
  while (node != nullptr) {
    Node* parent = node->parent;
    Node* next = node->next;
    if (node->type == NodeType::Text) {
      link_literals_in(context, node);
    } else if (node->type != NodeType::Link && node->type != NodeType::LinkReference && node->first_child != nullptr) {
      node = node->first_child;
      continue;
    }
    while (next == nullptr && parent != root) {
      next = parent->next;
      parent = parent->parent;
    }
    node = next;
  }
}

}  // namespace tavelle::markdown::detail
