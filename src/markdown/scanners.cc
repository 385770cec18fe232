// The scanners shared by the block and the inline parser (see scanners.h).

#include "markdown/scanners.h"

#include <array>
#include <bit>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "utils/html_entities.h"
#include "markdown/internal.h"
#include "unicode/unicode.h"
#include "utils/byte_scan.h"

namespace tavelle::markdown::detail {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Only the text is lowered, so `name` must be lower case already. What follows the name is not
// looked at: "pre" also matches the start of `PREFIX`.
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
  // Cutting the text at `end` keeps the tag from being completed by anything after it.
  std::size_t tag_end = scan_html_tag(text.substr(0, end), at);
  if (tag_end == npos) return false;
  while (tag_end < end && is_space_or_tab(text[tag_end])) ++tag_end;
  // Text after the tag rules the line out: `<b> ` passes, `<b> x` does not.
  return tag_end == end;
}

// The needle must be lower case, as `tag_name_matches` needs. It may stand anywhere in the text,
// so `</pre>` is found in `a</PRE>b`.
bool contains_ci(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    if (tag_name_matches(text, i, needle)) return true;
  }
  return false;
}

}  // namespace

// The order of the tests matters. The `<!` and `<?` markers are settled first, then the name is
// compared with the raw and block names, and only a tag that none of them claims has to be
// complete on its line. A block tag may therefore be unfinished: `<div class=` is enough.
HtmlBlockKind scan_html_block_start(std::string_view line, std::size_t at, bool interrupts_paragraph) {
  const std::size_t end = line.size();
  // Past the end of the line this gives NUL, which equals none of the characters it is compared
  // with, so the tests need no bounds checks of their own.
  auto peek = [&](std::size_t i) { return i < end ? line[i] : '\0'; };
  if (peek(at) != '<') return HtmlBlockKind::None;
  std::size_t i = at + 1;
  if (i < end && line[i] == '!') {
    if (line.substr(i, 3) == "!--") return HtmlBlockKind::Comment;
    if (line.substr(i, 8) == "![CDATA[") return HtmlBlockKind::Cdata;
    if (i + 1 < end && is_ascii_alpha(line[i + 1])) return HtmlBlockKind::Declaration;
    return HtmlBlockKind::None;
  }
  if (i < end && line[i] == '?') return HtmlBlockKind::Instruction;
  bool closing = i < end && line[i] == '/';
  if (closing) ++i;
  std::size_t name_start = i;
  while (i < end && is_ascii_alnum(line[i])) ++i;
  // A name needs a letter first, so `<1a>` and `< a>` start no block.
  if (i == name_start || !is_ascii_alpha(line[name_start])) return HtmlBlockKind::None;
  std::size_t name_end = i;
  std::string name;
  for (std::size_t j = name_start; j < name_end; ++j) name.push_back(ascii_lower(line[j]));
  char after = peek(name_end);
  // The name was read up to the first character that is not a letter or digit. In `<pre-x>` that
  // leaves "pre" followed by `-`, which must not count as the tag `pre`, so the character after
  // the name decides.
  bool ends_name = name_end >= end || is_space_or_tab(after) || after == '>';
  // A closing tag never opens a raw block. `</pre>` is not among the block names either, so it can
  // only pass as a complete tag alone on its line.
  if (!closing && (name == "pre" || name == "script" || name == "style" || name == "textarea") && ends_name) return HtmlBlockKind::Raw;
  // `<div/>` counts as a block tag, while `<div/x>` does not.
  if (ends_name || (after == '/' && peek(name_end + 1) == '>')) {
    for (std::string_view tag : kBlockTags) {
      if (tag == name) return HtmlBlockKind::BlockTag;
    }
  }
  // Only the complete-tag kind is held back here, so `<b>` alone on a line gives None when it
  // would interrupt a paragraph.
  if (interrupts_paragraph) return HtmlBlockKind::None;
  if (complete_tag_line(line, at, end)) return HtmlBlockKind::OtherTag;
  return HtmlBlockKind::None;
}

bool scan_html_block_end(HtmlBlockKind kind, std::string_view line) {
  switch (kind) {
    case HtmlBlockKind::Raw:
      // The four closing tags are interchangeable: the kind does not record which tag opened the
      // block, so one opened by `<pre>` also ends at `</style>`.
      return contains_ci(line, "</pre>") || contains_ci(line, "</script>") || contains_ci(line, "</style>") ||
             contains_ci(line, "</textarea>");
    // The marker is sought in the whole line given, so `<!-->` holds both the start and the end of
    // a comment.
    case HtmlBlockKind::Comment: return line.find("-->") != npos;
    case HtmlBlockKind::Instruction: return line.find("?>") != npos;
    case HtmlBlockKind::Declaration: return line.find('>') != npos;
    case HtmlBlockKind::Cdata: return line.find("]]>") != npos;
    case HtmlBlockKind::None:
    case HtmlBlockKind::BlockTag:
    // Blocks of the last two kinds have no marker; `ends_at_blank_line` picks them out.
    case HtmlBlockKind::OtherTag: return false;
  }
  return false;
}


std::string normalize_label(std::string_view label) {
  std::string collapsed;
  collapsed.reserve(label.size());
  // White space is only remembered here and written as one space before the next other character.
  // Runs collapse and both ends drop out: `  Foo   Bar ` becomes `foo bar`. A label of white space
  // alone gives an empty string.
  bool space = false;
  for (char ch : label) {
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
      space = true;
      continue;
    }
    if (space && !collapsed.empty()) collapsed.push_back(' ');
    space = false;
    if (ch == '\0') {
      // The replacement is not ASCII, so a label with a NUL goes through `fold_case` below.
      collapsed.append("\xEF\xBF\xBD");
    } else {
      collapsed.push_back(ch);
    }
  }
  bool ascii = true;
  for (char ch : collapsed) {
    if (static_cast<unsigned char>(ch) >= 0x80) ascii = false;
  }
  // For pure ASCII, lowering the letters gives the same result as full case folding, without the
  // Unicode tables.
  if (ascii) {
    for (char& ch : collapsed) ch = ascii_lower(ch);
    return collapsed;
  }
  return unicode::fold_case(collapsed);
}

// `out` is changed only on success. After a return of 0 the caller can go on and treat the `&` as
// plain text.
std::size_t decode_character_reference(std::string_view text, std::size_t at, std::string& out) {
  std::size_t i = at + 1;
  if (i >= text.size()) return 0;
  if (text[i] == '#') {
    ++i;
    bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    std::size_t start = i;
    std::uint32_t value = 0;
    // The digit limits keep `value` well inside 32 bits (at most 0xFFFFFF or 9999999). With one
    // digit more, the character after the loop is not `;` and the reference is refused.
    std::size_t max = hex ? 6 : 7;
    while (i < text.size() && (hex ? is_ascii_hex(text[i]) : is_ascii_digit(text[i])) && i - start < max) {
      char ch = text[i];
      std::uint32_t digit = is_ascii_digit(ch) ? static_cast<std::uint32_t>(ch - '0')
                                               : static_cast<std::uint32_t>(ascii_lower(ch) - 'a' + 10);
      // For `&#x41;` this gives 4 * 16 + 1 = 65, the letter `A`, and the length returned is 6.
      value = value * (hex ? 16 : 10) + digit;
      ++i;
    }
    if (i == start || i >= text.size() || text[i] != ';') return 0;
    // Surrogates and values above U+10FFFF have no valid UTF-8 form, and NUL is replaced as in the
    // rest of the text. The reference still counts as decoded.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    unicode::append_utf8(out, static_cast<char32_t>(value));
    return i + 1 - at;
  }
  std::size_t start = i;
  while (i < text.size() && is_ascii_alnum(text[i]) && i - start < 32) ++i;
  // A name longer than 32 characters is cut off by the loop and fails here for want of a `;`.
  if (i == start || i >= text.size() || text[i] != ';') return 0;
  auto value = lookup_entity(text.substr(start, i - start));
  if (!value) return 0;
  out.append(*value);
  return i + 1 - at;
}

std::string decode_string(std::string_view text, const Constructs& constructs) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char ch = text[i];
    // The escaped character is copied and passed over in one step, so it cannot start a reference:
    // `\&amp;` gives `&amp;`, not `&`. A backslash before anything else is kept.
    if (ch == '\\' && constructs.character_escape && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) {
      out.push_back(text[i + 1]);
      i += 2;
      continue;
    }
    if (ch == '&' && constructs.character_reference) {
      std::size_t length = decode_character_reference(text, i, out);
      // With length 0 nothing was appended, and the `&` is copied below like other characters.
      if (length > 0) {
        i += length;
        continue;
      }
    }
    if (ch == '\0') {
      out.append("\xEF\xBF\xBD");
      ++i;
      continue;
    }
    out.push_back(ch);
    ++i;
  }
  return out;
}

// An ASCII key is stored unchanged, which suits keys already lowered, as `normalize_label` returns
// them. One non-ASCII byte sends the whole key through Unicode lowering.
std::string_view ParseContext::identifier(std::string_view key) {
  for (char ch : key) {
    if (static_cast<unsigned char>(ch) >= 0x80) return copy(unicode::to_lower(key));
  }
  return copy(key);
}

std::string_view ParseContext::replace_nul(std::string_view text) {
  std::string out;
  // Each NUL grows by two bytes, so the spare 8 cover four of them before the string has to
  // reallocate.
  out.reserve(text.size() + 8);
  for (std::size_t from = 0;;) {
    std::size_t nul = text.find('\0', from);
    out.append(text.substr(from, nul == npos ? npos : nul - from));
    if (nul == npos) break;
    out.append("\xEF\xBF\xBD");
    from = nul + 1;
  }
  return copy(out);
}

std::string_view decode_string_view(ParseContext& context, std::string_view text) {
  // The search gives the text's size when it finds nothing to decode; the input view is then
  // returned without a copy. Otherwise the decoded string is a temporary, and the context has to
  // keep a copy for the view to stay valid.
  if (find_first_of_bytes<'\\', '&', '\0'>(text, 0) == text.size()) return text;
  return context.copy(decode_string(text, context.options->constructs));
}

namespace {

// The bytes a link destination without brackets stops at or must look at:
// white space and control characters (a NUL reads as U+FFFD and goes on),
// parentheses and backslashes.
constexpr std::array<bool, 256> make_destination_bytes() {
  std::array<bool, 256> table{};
  for (int ch = 1; ch <= 0x20; ++ch) table[ch] = true;
  table[0x7f] = true;
  table['('] = table[')'] = table['\\'] = true;
  return table;
}
// This table and the SSE2 test below must mark the same bytes: the table alone handles a tail
// shorter than sixteen bytes, and the whole text without SSE2.
constexpr std::array<bool, 256> kDestinationBytes = make_destination_bytes();

// The first byte at or after `i` that `kDestinationBytes` marks, or the
// text's size (sixteen bytes at a time where SSE2 is there).
std::size_t find_destination_byte(std::string_view text, std::size_t i) {
  const std::size_t size = text.size();
#if defined(__SSE2__)
  // Only full blocks inside the text are loaded, and unaligned, since `i` can be any offset.
  for (; i + 16 <= size; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    // bytes 1 to 0x20 (as signed bytes, those of non-ASCII characters are
    // below zero and stay out)
    const __m128i control = _mm_and_si128(_mm_cmpgt_epi8(block, _mm_setzero_si128()),
                                          _mm_cmplt_epi8(block, _mm_set1_epi8(0x21)));
    const __m128i marks =
        _mm_or_si128(_mm_or_si128(control, _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7f))),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('(')),
                                               _mm_cmpeq_epi8(block, _mm_set1_epi8(')'))),
                                  _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))));
    // Bit k stands for byte k of the block, so the lowest set bit is the first marked byte: 0b1000
    // gives `i + 3`.
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(marks));
    if (bits != 0) return i + static_cast<std::size_t>(std::countr_zero(bits));
  }
#endif
  while (i < size && !kDestinationBytes[static_cast<unsigned char>(text[i])]) ++i;
  return i;
}

}  // namespace

// `raw` is set only on success and still holds angle brackets and escapes. A bare destination may
// be empty: at a space, a `)` or the end of the text, `at` itself is returned with an empty `raw`,
// so a caller that needs a destination must check.
std::size_t scan_link_destination(std::string_view text, std::size_t at, std::string_view& raw) {
  std::size_t i = at;
  if (i < text.size() && text[i] == '<') {
    ++i;
    while (i < text.size()) {
      char ch = text[i];
      if (ch == '>') {
        raw = text.substr(at, i + 1 - at);
        return i + 1;
      }
      // There is no falling back to the bare form once `<` has been read.
      if (ch == '<' || is_line_ending(ch)) return npos;
      // Steps over the backslash so that the next increment passes the escaped character: `<a\>b>`
      // ends at its last `>`.
      if (ch == '\\' && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) ++i;
      ++i;
    }
    return npos;
  }
  int depth = 0;
  while (i < text.size()) {
    // runs of bytes that need no look are passed over at once
    i = find_destination_byte(text, i);
    if (i >= text.size()) break;
    unsigned char ch = static_cast<unsigned char>(text[i]);
    if (ch == '\\' && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) {
      i += 2;
      continue;
    }
    // a NUL reads as U+FFFD
    if ((ch <= 0x20 && ch != 0) || ch == 0x7f) break;
    if (ch == '(') {
      ++depth;
      // The limit is on nesting, not on the number of pairs: a 33rd level fails, while `()()`
      // never goes past 1.
      if (depth > 32) return npos;
    } else if (ch == ')') {
      // A `)` without a partner is left for the caller. In `a(b)c)` the scan stops at offset 5,
      // before the parenthesis that can close the link.
      if (depth == 0) break;
      --depth;
    }
    ++i;
  }
  // An open parenthesis without its partner, as in `a(b`, refuses the whole destination.
  if (depth != 0) return npos;
  raw = text.substr(at, i - at);
  return i;
}

std::size_t scan_link_title(std::string_view text, std::size_t at, std::string_view& raw) {
  if (at >= text.size()) return npos;
  char open = text[at];
  char close;
  if (open == '"' || open == '\'') {
    close = open;
  } else if (open == '(') {
    close = ')';
  } else {
    return npos;
  }
  std::size_t i = at + 1;
  bool line_start = false;
  while (i < text.size()) {
    char ch = text[i];
    // An escaped delimiter does not close the title: `"a\"b"` is read to its last quote. `raw`
    // keeps the backslash and both delimiters.
    if (ch == '\\' && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) {
      i += 2;
      line_start = false;
      continue;
    }
    if (ch == close) {
      raw = text.substr(at, i + 1 - at);
      return i + 1;
    }
    if (is_line_ending(ch)) {
      // a blank line ends the title
      if (line_start) return npos;
      line_start = true;
      ++i;
      continue;
    }
    if (!is_space_or_tab(ch)) line_start = false;
    ++i;
  }
  return npos;
}

std::size_t scan_link_label(std::string_view text, std::size_t at, std::string_view& inner, std::size_t* stop) {
  // On failure only `stop` is written, and on success only `inner`.
  auto fail = [&](std::size_t where) {
    if (stop != nullptr) *stop = where;
    return npos;
  };
  if (at >= text.size() || text[at] != '[') return fail(at);
  std::size_t i = at + 1;
  while (i < text.size()) {
    char ch = text[i];
    if (ch == '\\' && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) {
      i += 2;
      continue;
    }
    // Labels do not nest, so `[a[b]` fails at offset 2; an escaped bracket was already passed over
    // above.
    if (ch == '[') return fail(i);
    if (ch == ']') {
      // The length is taken between the brackets, with escapes unresolved: 999 bytes pass, 1000 do
      // not.
      if (i - at - 1 > 999) return fail(i);
      inner = text.substr(at + 1, i - at - 1);
      return i + 1;
    }
    ++i;
    // Gives up on text with no `]` near by instead of reading it to the end. The bound lies past
    // the longest label allowed, whose `]` is at distance 1000.
    if (i - at > 1001) return fail(i);
  }
  return fail(i);
}

// Tag names, attributes and values as HTML open and closing tags allow them.
std::size_t scan_html_tag(std::string_view text, std::size_t at, std::size_t* stop) {
  std::size_t i = at + 1;
  auto fail = [&](std::size_t where) {
    if (stop != nullptr) *stop = where;
    return npos;
  };
  if (i >= text.size()) return fail(i);
  // Reports whether it moved, because an attribute must have white space before it. Line endings
  // count too, so a tag may span lines if the text given does.
  auto skip_ws = [&](bool& any) {
    std::size_t before = i;
    while (i < text.size() && (is_space_or_tab(text[i]) || is_line_ending(text[i]))) ++i;
    any = i > before;
  };
  bool ws = false;
  // A closing tag takes a name and white space but no attributes: `</a >` passes, `</a b>` stops
  // at `b`.
  if (text[i] == '/') {
    ++i;
    if (i >= text.size() || !is_ascii_alpha(text[i])) return fail(i);
    while (i < text.size() && (is_ascii_alnum(text[i]) || text[i] == '-')) ++i;
    skip_ws(ws);
    if (i < text.size() && text[i] == '>') return i + 1;
    return fail(i);
  }
  if (!is_ascii_alpha(text[i])) return fail(i);
  while (i < text.size() && (is_ascii_alnum(text[i]) || text[i] == '-')) ++i;
  // Each turn reads one attribute or the end of the tag. The loop ends only by returning, and
  // every turn that goes on has consumed at least an attribute name.
  while (true) {
    skip_ws(ws);
    if (i >= text.size()) return fail(i);
    if (text[i] == '>') return i + 1;
    if (text[i] == '/') {
      if (i + 1 < text.size() && text[i + 1] == '>') return i + 2;
      return fail(i);
    }
    // White space must part an attribute from what stands before it: `<a b="c"d>` fails at `d`.
    if (!ws) return fail(i);
    // attribute name
    char ch = text[i];
    if (!(is_ascii_alpha(ch) || ch == '_' || ch == ':')) return fail(i);
    while (i < text.size() && (is_ascii_alnum(text[i]) || text[i] == '_' || text[i] == '.' || text[i] == ':' || text[i] == '-')) ++i;
    // Marks the end of the name, before any white space that may lead to an `=`.
    std::size_t save = i;
    bool ws2 = false;
    skip_ws(ws2);
    if (i < text.size() && text[i] == '=') {
      ++i;
      bool ws3;
      skip_ws(ws3);
      if (i >= text.size()) return fail(i);
      char q = text[i];
      if (q == '"' || q == '\'') {
        // A quoted value runs to the next quote of the same kind; backslashes have no meaning in
        // it. Without that quote, `stop` is the text's size.
        std::size_t close = text.find(q, i + 1);
        if (close == npos) return fail(text.size());
        i = close + 1;
      } else {
        std::size_t start = i;
        while (i < text.size()) {
          char v = text[i];
          if (v == ' ' || v == '\t' || is_line_ending(v) || v == '"' || v == '\'' || v == '=' || v == '<' || v == '>' || v == '`') break;
          ++i;
        }
        // A value without quotes may not be empty, so `<a b=>` fails at `>`.
        if (i == start) return fail(i);
      }
      ws = false;
    } else {
      // With no `=`, the white space after the name is given back. Otherwise the next turn would
      // find none before `c` in `<a b c>` and refuse the tag.
      i = save;
      ws = false;
    }
  }
}

}  // namespace tavelle::markdown::detail
