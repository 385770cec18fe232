#pragma once

// Scanners shared by the block and the inline parser: character classes,
// link destinations, titles and labels, character references, HTML tags and
// the starts and ends of HTML blocks. Each reads text it is given and says
// where a construct ends; none builds nodes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "markdown/parser.h"
#include "unicode/unicode.h"

namespace tavelle::markdown::detail {

inline bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }
inline bool is_line_ending(char c) { return c == '\n' || c == '\r'; }
inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
inline bool is_ascii_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// A character as emphasis flanking sees it: white space is Unicode Zs and
// the ASCII controls of line structure; punctuation is ASCII punctuation and
// Unicode P and S (and NUL, which reads as U+FFFD).
enum class CharClass : std::uint8_t { Other, WhiteSpace, Punctuation };
inline CharClass classify_flanking(char32_t c) {
  if (c == 0) return CharClass::Punctuation;
  if (c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == ' ') return CharClass::WhiteSpace;
  if (c < 0x80) return is_ascii_punctuation(static_cast<char>(c)) ? CharClass::Punctuation : CharClass::Other;
  if (unicode::is_space_separator(c)) return CharClass::WhiteSpace;
  if (unicode::is_punctuation_or_symbol(c)) return CharClass::Punctuation;
  return CharClass::Other;
}

// Folds a label for matching: inner white space collapsed, ends trimmed,
// full case folding.
std::string normalize_label(std::string_view label);

// Decodes a character reference starting at text[at] == '&'. On success
// appends the decoded text and returns the length of the reference, else 0.
std::size_t decode_character_reference(std::string_view text, std::size_t at, std::string& out);

// Decodes escapes and references of string content (destinations, titles,
// info strings).
std::string decode_string(std::string_view text, const Constructs& constructs);

// Link destination and title scanners shared by definitions and links.
// Each returns the end offset of the construct in `text`, or npos.
std::size_t scan_link_destination(std::string_view text, std::size_t at, std::string_view& raw);
std::size_t scan_link_title(std::string_view text, std::size_t at, std::string_view& raw);
// A link label `[…]` at `at`; returns the offset after `]` or npos. On
// failure `stop`, when given, says where the scan gave up (the offset of the
// character that ended it, or the text's size).
std::size_t scan_link_label(std::string_view text, std::size_t at, std::string_view& inner,
                            std::size_t* stop = nullptr);

// An HTML open or closing tag at text[at] == '<'; returns the offset after
// `>` or npos, and on failure sets `stop` as `scan_link_label` does.
std::size_t scan_html_tag(std::string_view text, std::size_t at, std::size_t* stop = nullptr);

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
inline bool ends_at_blank_line(HtmlBlockKind kind) {
  return kind == HtmlBlockKind::BlockTag || kind == HtmlBlockKind::OtherTag;
}

// The kind of HTML block that starts at line[at] == '<' (`line` ends where
// the line's content ends), or None. Only the first six kinds may interrupt
// a paragraph.
HtmlBlockKind scan_html_block_start(std::string_view line, std::size_t at, bool interrupts_paragraph);

// Whether `line` holds the end marker of an HTML block of `kind`.
bool scan_html_block_end(HtmlBlockKind kind, std::string_view line);

}  // namespace tavelle::markdown::detail
