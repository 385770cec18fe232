#pragma once

// GFM autolink literals: `www.example.com`, `https://example.com` and
// `someone@example.com` in plain text become links. They are found twice:
// by the inline scan in the page's text, and afterwards in the finished text
// nodes, where literals that the scan could not see (split by escapes, after
// an unclosed bracket) are found. Both go through the prefix, domain and
// trailing-punctuation rules here; where the two settings read a literal
// differently, `LiteralText` says so.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "markdown/internal.h"

namespace tavelle::markdown::detail {

enum class LiteralText : std::uint8_t {
  // The page's text during the inline scan: a trailing `*`, `_` or `~` may
  // still close emphasis, so it is not part of a literal; a domain may hold
  // any letters, and a single label is enough after a protocol.
  Page,
  // Finished text nodes: emphasis is resolved and what is left is plain
  // text; a domain is ASCII with at least two labels, and brackets, braces,
  // `<`, `>`, `&` and `;` at the end are not part of a literal.
  Finished,
};

enum class LiteralKind : std::uint8_t { None, Www, Http, Email };

// The kind of literal whose prefix is at text[at]: `www.`, `http://` or
// `https://` (ASCII case-insensitive), with the prefix's length in `length`.
LiteralKind scan_literal_prefix(std::string_view text, std::size_t at, std::size_t& length);

// Where the `www.`, `http://` or `https://` whose `.` or `:` is at text[at]
// starts, when it does at `floor` or later; else npos. The letters of a
// prefix are no `.`, `:` or `@`, so a scan may look for those bytes alone.
std::size_t literal_prefix_start(std::string_view text, std::size_t at, std::size_t floor);

// Whether a literal of `kind` may start at text[at] (for an e-mail address,
// where its local part starts), after the character before it.
bool literal_may_start(std::string_view text, std::size_t at, LiteralKind kind, LiteralText where);

// A domain that was no domain, for the later starts in the same text: one
// that starts after `start` and before `before` (the start of the failed
// domain's third-to-last label) reads up to the same place, ends in the same
// labels, and fails too. Starts are tried from left to right, so a long run
// of text is not read again for each start in it.
struct FailedDomain {
  std::size_t start = 0;
  std::size_t before = 0;
};

// The end of a www or http literal whose domain starts at text[domain_start]
// (for `Finished` www literals, the `www` itself): domain, path, then the
// trailing punctuation that is not part of it. npos when there is no valid,
// non-empty literal. `failed` is the same object for every start tried in
// one text, in order.
std::size_t scan_literal_end(std::string_view text, std::size_t domain_start, LiteralText where,
                             FailedDomain& failed);

// Characters of an e-mail address before its `@`.
inline bool is_email_local_char(char ch) {
  return is_ascii_alnum(ch) || ch == '+' || ch == '-' || ch == '.' || ch == '_';
}

// The run of local-part characters last read from `start`: from any place
// inside it, it ends at the same `end`, so a scan that asks at many places
// of one long run reads it once. One object per text.
struct LocalRun {
  std::size_t start = 0;
  std::size_t end = 0;
};

// Whether an e-mail address starts at text[at] (it wins over `www.` and
// `http` there).
bool email_starts_at(std::string_view text, std::size_t at, LocalRun& run);

// The end of an e-mail address whose domain starts at text[at], just after
// the `@`, or npos when the domain is not valid.
std::size_t scan_email_domain_end(std::string_view text, std::size_t at);

// Finds the literals in the text nodes under `root`, outside links, and
// makes links of them. The new nodes have no position, like their source
// text.
void link_literals_in_text(ParseContext& context, mdast::Node* root);

}  // namespace tavelle::markdown::detail
