// MDX pieces shared by the block and the inline parser: JSX tags with their
// attributes, brace-matched expressions, attribute values and offset maps.

#include <string>
#include <vector>

#include "markdown/internal.h"
#include "unicode/unicode.h"
#include "utils/byte_scan.h"

namespace tavelle::markdown::detail {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// U+FEFF is listed by itself because ECMAScript counts it as white space while Unicode's
// White_Space property does not.
bool is_jsx_space(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0xA0 || c == 0xFEFF ||
         (c >= 0x80 && unicode::is_white_space(c));
}
// The range test has to come before the narrowing cast: U+2041 cut down to a `char` would be 0x41
// and pass as `A`.
bool is_name_start(char32_t c) { return c == '$' || c == '_' || (c < 0x80 ? is_ascii_alpha(static_cast<char>(c)) : unicode::is_id_start(c)); }
// The joiners U+200C and U+200D are accepted after the first character only, as in ECMAScript
// identifiers. A dash is not accepted here; `TagScanner::name` lets it in where the caller allows
// one.
bool is_name_continue(char32_t c) {
  return c == '$' || c == '_' || c == 0x200C || c == 0x200D ||
         (c < 0x80 ? is_ascii_alnum(static_cast<char>(c)) : unicode::is_id_continue(c));
}

// The character at `at`, an ASCII byte read in place.
unicode::Decoded decode_at(std::string_view text, std::size_t at) {
  // `at` must lie inside the text. The cast to unsigned keeps bytes from 0x80 up out of the ASCII
  // branch on platforms where `char` is signed.
  const auto byte = static_cast<unsigned char>(text[at]);
  return byte < 0x80 ? unicode::Decoded{byte, 1} : unicode::decode(text, at);
}

// Quotes the character with its own source bytes and pads its number to at least four digits, so
// `!` gives "character `!` (U+0021)". An offset at or past the end is allowed and gives "end of
// file".
std::string describe(std::string_view text, std::size_t at) {
  if (at >= text.size()) return "end of file";
  unicode::Decoded d = unicode::decode(text, at);
  if (d.code_point == 0) return "character `\xEF\xBF\xBD` (U+FFFD)";  // a NUL reads as U+FFFD
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(d.code_point));
  // (a backtick is quoted in two, with spaces)
  if (d.code_point == '`') return std::string("character `` ` `` (") + hex + ")";
  return "character `" + std::string(text.substr(at, d.length)) + "` (" + hex + ")";
}

// Reads a single tag from left to right with the cursor `i_`. A fault writes message and offset to
// `error_` and ends the scan at once, so `tag_` may then be half filled. Each part that is read
// updates `last_` and `part_end_`, because the wording of a later fault depends on both. The tag,
// the error and the expression finder belong to the caller and must outlive the scanner.
class TagScanner {
 public:
  TagScanner(std::string_view text, JsxTagScan& tag, ScanError& error, const ExpressionEnd* expression_end)
      : t_(text), tag_(tag), error_(error), expression_end_(expression_end) {}

  // `at` is the offset of the `<`, which is stepped over unchecked. `NotATag` leaves `error_`
  // untouched, and `tag_.end` is set only on the paths that return `Ok`.
  ScanStatus run(std::size_t at) {
    // a new tag, the stores of the name and the attributes keeping their room
    std::string kept_name = std::move(tag_.name);
    std::vector<JsxAttributeScan> kept_attributes = std::move(tag_.attributes);
    kept_name.clear();
    kept_attributes.clear();
    tag_ = JsxTagScan{};
    tag_.name = std::move(kept_name);
    tag_.attributes = std::move(kept_attributes);
    tag_.start = at;
    i_ = at + 1;
    // `a < b`: only Markdown white space makes the `<` text; inside a tag
    // every ECMAScript white space separates
    if (i_ < t_.size() && (is_space_or_tab(t_[i_]) || is_line_ending(t_[i_]))) return ScanStatus::NotATag;
    skip_space();
    // A `<` that ends the text is a fault, not plain text: the test above needs a following
    // character to return `NotATag`.
    if (at_end()) return fail("before name", "a character that can start a name, such as a letter, `$`, or `_`");
    if (t_[i_] == '/') {
      tag_.closing = true;
      tag_.slash = i_;
      ++i_;
      skip_space();
    }
    if (at_end()) return fail("before name", "a character that can start a name, such as a letter, `$`, or `_`");
    // `<>` and `</>` end here with an empty name and without `has_name` being set, which is what
    // `check_closing_tag` compares to tell a fragment from a named element.
    if (t_[i_] == '>') {
      ++i_;
      tag_.end = i_;
      return ScanStatus::Ok;  // fragment
    }
    if (!is_name_start(peek())) {
      std::string note;
      if (t_[i_] == '!') note = " (note: to create a comment in MDX, use `{/* text */}`)";
      return fail("before name", "a character that can start a name, such as a letter, `$`, or `_`", note);
    }
    // Dashes are allowed in this first name and in a local name, but not in member names:
    // `<a-b.c>` is read, while `<a.b-c>` fails in the member name.
    if (!name(tag_.name, true, Part::Name)) return ScanStatus::Error;
    tag_.has_name = true;
    // member or namespace parts
    skip_space();
    // A tag name takes either member parts or one namespace part. A `:` after `a.b`, or a `.`
    // after `a:b`, falls through to the attribute loop, where neither can start an attribute, so
    // the tag is rejected there.
    if (!at_end() && t_[i_] == '.') {
      while (!at_end() && t_[i_] == '.') {
        ++i_;
        skip_space();
        if (at_end() || !is_name_start(peek()))
          return fail("before member name", "a character that can start an attribute name, such as a letter, `$`, or `_`");
        // Only the dot is stored, not the white space around it, so `<a . b>` and `<a.b>` both
        // give `a.b` and can match a closing tag spelled either way.
        tag_.name.push_back('.');
        if (!name(tag_.name, false, Part::MemberName)) return ScanStatus::Error;
        skip_space();
      }
    } else if (!at_end() && t_[i_] == ':') {
      ++i_;
      skip_space();
      if (at_end() || !is_name_start(peek())) {
        std::string note;
        if (!at_end() && t_[i_] == '/') note = " (note: to create a link in MDX, use `[text](url)`)";
        return fail("before local name", "a character that can start a name, such as a letter, `$`, or `_`", note);
      }
      tag_.name.push_back(':');
      if (!name(tag_.name, true, Part::LocalName)) return ScanStatus::Error;
      skip_space();
    }
    // attributes
    while (true) {
      skip_space();
      // A cursor beyond `part_end_` means white space was skipped since the last part. `<ab` at
      // the end of the text has already failed in `name`; `<ab ` gets here and is reported as
      // "after name".
      if (at_end()) return fail_after(i_ > part_end_);
      char ch = t_[i_];
      if (ch == '>') {
        ++i_;
        tag_.end = i_;
        return ScanStatus::Ok;
      }
      if (ch == '/') {
        // Only the first extra thing in a closing tag is recorded, so `</a b/>` is later reported
        // for its attribute and not for its slash.
        if (tag_.closing && tag_.closing_extra == npos) {
          tag_.closing_extra = i_;
          tag_.closing_extra_is_slash = true;
        }
        ++i_;
        skip_space();
        if (at_end() || t_[i_] != '>') return fail("after self-closing slash", "`>` to end the tag");
        ++i_;
        tag_.self_closing = true;
        tag_.end = i_;
        return ScanStatus::Ok;
      }
      // attributes of a closing tag are read as such and rejected with the
      // tag's structure, like a self-closing slash there
      if (tag_.closing && tag_.closing_extra == npos) tag_.closing_extra = i_;
      if (ch == '{') {
        JsxAttributeScan attr;
        attr.kind = mdast::JsxAttribute::Kind::ExpressionAttribute;
        attr.start = i_;
        // The caller's finder takes precedence, and brace counting is the fallback. Both are given
        // the offset of the `{` and return that of the matching `}`, or `npos`.
        std::size_t close = expression_end_ != nullptr ? (*expression_end_)(i_) : scan_expression(t_, i_);
        if (close == npos) {
          error_.message = "Unexpected end of file in expression, expected a corresponding closing brace for `{`";
          error_.offset = t_.size();
          return ScanStatus::Error;
        }
        // The value leaves out the braces while the attribute's own range includes them: `{...p}`
        // at offset 4 has its value at 5 to 9 and ends at 10.
        attr.value_start = i_ + 1;
        attr.value_end = close;
        i_ = close + 1;
        attr.end = i_;
        tag_.attributes.push_back(std::move(attr));
        last_ = Part::Value;
        part_end_ = i_;
        continue;
      }
      // No white space is demanded after a value, so `a="1"b` is read as two attributes.
      if (!is_name_start(peek())) return fail_after(i_ > part_end_);
      JsxAttributeScan attr;
      attr.start = i_;
      if (!name(attr.name, true, Part::AttributeName)) return ScanStatus::Error;
      // Taken before white space is skipped, so that an attribute without a value does not include
      // the space after it: in `<x a  b>` the attribute `a` covers 3 to 4.
      std::size_t name_end = i_;
      skip_space();
      if (!at_end() && t_[i_] == ':') {
        ++i_;
        skip_space();
        if (at_end() || !is_name_start(peek()))
          return fail("before local attribute name", "a character that can start an attribute name, such as a letter, `$`, or `_`");
        attr.name.push_back(':');
        if (!name(attr.name, true, Part::LocalAttributeName)) return ScanStatus::Error;
        attr.end = i_;
        name_end = i_;
        skip_space();
      } else {
        attr.end = name_end;
      }
      if (!at_end() && t_[i_] == '=') {
        ++i_;
        skip_space();
        if (at_end()) return fail("before attribute value", "a character that can start an attribute value, such as `\"`, `'`, or `{`");
        char q = t_[i_];
        if (q == '"' || q == '\'') {
          // The value runs to the next quote of the same kind. A backslash does not escape that
          // quote, and line endings are taken into the value.
          std::size_t close = t_.find(q, i_ + 1);
          if (close == npos) {
            error_.message = "Unexpected end of file in attribute value, expected a corresponding closing quote `" + std::string(1, q) + "`";
            error_.offset = t_.size();
            return ScanStatus::Error;
          }
          attr.value_kind = mdast::JsxAttribute::ValueKind::String;
          attr.value_start = i_ + 1;
          attr.value_end = close;
          i_ = close + 1;
        } else if (q == '{') {
          std::size_t close = expression_end_ != nullptr ? (*expression_end_)(i_) : scan_expression(t_, i_);
          if (close == npos) {
            error_.message = "Unexpected end of file in expression, expected a corresponding closing brace for `{`";
            error_.offset = t_.size();
            return ScanStatus::Error;
          }
          attr.value_kind = mdast::JsxAttribute::ValueKind::Expression;
          attr.value_start = i_ + 1;
          attr.value_end = close;
          i_ = close + 1;
        } else {
          return fail("before attribute value", "a character that can start an attribute value, such as `\"`, `'`, or `{`");
        }
        attr.end = i_;
        last_ = Part::Value;
        part_end_ = i_;
      }
      tag_.attributes.push_back(std::move(attr));
    }
  }

 private:
  std::string_view t_;
  JsxTagScan& tag_;
  ScanError& error_;
  const ExpressionEnd* expression_end_;
  std::size_t i_ = 0;
  // what the tag read last: a fault after it is named after it
  enum class Part : std::uint8_t { Name, MemberName, LocalName, AttributeName, LocalAttributeName, Value };
  Part last_ = Part::Name;
  // Offset just past the part read last. When it equals `i_`, nothing has been skipped since, and
  // a fault counts as being inside that part.
  std::size_t part_end_ = 0;

  bool at_end() const { return i_ >= t_.size(); }
  char32_t peek() const { return decode_at(t_, i_).code_point; }
  void skip_space() {
    while (!at_end()) {
      unicode::Decoded d = decode_at(t_, i_);
      if (!is_jsx_space(d.code_point)) break;
      i_ += d.length;
    }
  }
  // The cursor must be on a character that `is_name_start` accepts, since the first one is taken
  // unchecked. The text is appended to `out`, which lets callers join parts with `.` or `:`. False
  // means the error is already set, either because the text ended right after the name or because
  // the next character cannot follow one.
  bool name(std::string& out, bool dashes, Part part) {
    last_ = part;
    std::size_t start = i_;
    i_ += decode_at(t_, i_).length;
    while (!at_end()) {
      unicode::Decoded d = decode_at(t_, i_);
      if (!is_name_continue(d.code_point) && !(dashes && d.code_point == '-')) break;
      i_ += d.length;
    }
    out.append(t_.substr(start, i_ - start));
    part_end_ = i_;
    if (at_end()) {
      fail_in(part);
      return false;
    }
    char32_t c = peek();
    // (an attribute's name has no member parts)
    const bool attribute = part == Part::AttributeName || part == Part::LocalAttributeName;
    // This only rejects characters that can never follow a name. `<a=` passes here, then fails in
    // the attribute loop, where `fail_after` gives it the same "in name" wording.
    if (!is_jsx_space(c) && c != '>' && c != '/' && (c != '.' || attribute) && c != ':' && c != '=' && c != '{') {
      fail_in(part);
      return false;
    }
    return true;
  }
  static std::string_view part_name(Part part) {
    switch (part) {
      case Part::Name: return "name";
      case Part::MemberName: return "member name";
      case Part::LocalName: return "local name";
      case Part::AttributeName: return "attribute name";
      case Part::LocalAttributeName: return "local attribute name";
      case Part::Value: break;
    }
    return "attribute value";
  }
  // A fault right inside a name.
  ScanStatus fail_in(Part part) {
    const std::string where = "in " + std::string(part_name(part));
    if (part == Part::AttributeName || part == Part::LocalAttributeName)
      return fail(where, "an attribute name character such as letters, digits, `$`, or `_`; `=` to initialize a value; whitespace before attributes; or the end of the tag");
    return fail(where, "a name character such as letters, digits, `$`, or `_`; whitespace before attributes; or the end of the tag");
  }
  // A fault where the next attribute or the end of the tag would begin:
  // named after what came last (a name right before it is still being read).
  ScanStatus fail_after(bool spaced) {
    // Without white space in between, the bad character counts as part of the name: `<a.b:c>`
    // fails "in member name", but `<a.b :c>` fails "after member name". A value is closed by its
    // own quote or brace, so it has no such case.
    if (!spaced && last_ != Part::Value) return fail_in(last_);
    switch (last_) {
      case Part::Value:
        return fail("before attribute name", "a character that can start an attribute name, such as a letter, `$`, or `_`; whitespace before attributes; or the end of the tag");
      case Part::AttributeName:
      case Part::LocalAttributeName:
        return fail("after " + std::string(part_name(last_)), "a character that can start an attribute name, such as a letter, `$`, or `_`; `=` to initialize a value; or the end of the tag");
      default:
        return fail("after " + std::string(part_name(last_)), "a character that can start an attribute name, such as a letter, `$`, or `_`; whitespace before attributes; or the end of the tag");
    }
  }
  ScanStatus fail(std::string_view where, std::string_view expected, std::string_view note = "",
                  std::string_view where_at_end = "") {
    std::string found = describe(t_, i_);
    if (at_end() && !where_at_end.empty()) where = where_at_end;
    error_.message = "Unexpected " + found + " " + std::string(where) + ", expected " + std::string(expected) + std::string(note);
    // This offset counts from the start of the scanned text, not of the page.
    error_.offset = i_;
    return ScanStatus::Error;
  }
};

}  // namespace

// `at` must point at the `<`, and `expression_end` may be null. The same `tag` can be passed again
// for the next scan: its contents are reset and its buffers reused.
ScanStatus scan_jsx_tag(std::string_view text, std::size_t at, JsxTagScan& tag, ScanError& error,
                        const ExpressionEnd* expression_end) {
  TagScanner scanner(text, tag, error, expression_end);
  return scanner.run(at);
}

// `at` must be on the opening `{`; starting on a `}` would wrap the unsigned depth below zero. For
// `{a{b}c}` at 0 the depth goes 1, 2, 1, 0 and the result is 6. Braces that do not balance before
// the end give `npos`.
std::size_t scan_expression(std::string_view text, std::size_t at) {
  std::size_t depth = 0;
  for (std::size_t i = find_first_of_bytes<'{', '}'>(text, at); i < text.size();
       i = find_first_of_bytes<'{', '}'>(text, i + 1)) {
    if (text[i] == '{') {
      ++depth;
    } else if (--depth == 0) {
      return i;
    }
  }
  return npos;
}

namespace {

void record(ParseContext& context, std::string message, std::size_t page_offset, ErrorRank rank, std::size_t order,
            bool esm = false) {
  // The context keeps a single error: the lower rank wins, then the lower order, and on a tie the
  // one recorded first. Faults can therefore be found in any sequence. Within one rank, order 12
  // replaces an earlier 40, and a second 12 is dropped.
  if (context.error && (context.error_rank < rank || (context.error_rank == rank && context.error_order <= order))) return;
  ParseError error;
  error.message = std::move(message);
  error.point.offset = page_offset;
  error.esm = esm;
  context.error = std::move(error);
  context.error_rank = rank;
  context.error_order = order;
}

}  // namespace

void fail(ParseContext& context, std::string message, std::size_t page_offset) {
  record(context, std::move(message), page_offset, ErrorRank::Flow, page_offset);
}

void fail_text(ParseContext& context, std::string message, std::size_t page_offset) {
  record(context, std::move(message), page_offset, ErrorRank::Text, page_offset);
}

// This shares the rank of flow faults, so the two kinds compete by page offset alone.
void fail_esm(ParseContext& context, std::string message, std::size_t page_offset) {
  record(context, std::move(message), page_offset, ErrorRank::Flow, page_offset, true);
}

// A place in the page as messages write it: " (line:column)", or
// " (line:column-line:column)" for a span; nothing when not known.
static std::string place_of(ParseContext& context, std::size_t start, std::size_t end = npos) {
  if (context.lines == nullptr || start == npos) return "";
  const std::optional<Point> from = context.lines->point(start);
  if (!from) return "";
  std::string place = " (";
  place.append(std::to_string(from->line)).append(":").append(std::to_string(from->column));
  // If the end of a span cannot be resolved, the whole place is dropped, so a message never shows
  // half a range.
  if (end != npos) {
    const std::optional<Point> to = context.lines->point(end);
    if (!to) return "";
    place.append("-").append(std::to_string(to->line)).append(":").append(std::to_string(to->column));
  }
  return place.append(")");
}

// `order` is separate from the offset shown, because a fault may point at an early place but be
// noticed later. `nest_text_elements` reports an unclosed tag at the start of the node that ends,
// and orders it by that node's end.
void fail_structure(ParseContext& context, std::string message, std::size_t page_offset, std::size_t order) {
  record(context, std::move(message), page_offset, ErrorRank::Structure, order);
}

// Records at most one fault, the first that applies, and returns false for it. A null `open` means
// there is no element to close. `to_page` turns the tag's text offsets into page offsets; the
// places in `open` go into the message as they are.
bool check_closing_tag(ParseContext& context, const TagShape& tag, const OpenElement* open,
                       const std::function<std::size_t(std::size_t)>& to_page) {
  if (open == nullptr) {
    fail_structure(context, "Unexpected closing slash `/` in tag, expected an open tag first", to_page(tag.slash),
                   to_page(tag.slash));
    return false;
  }
  if (tag.closing_extra != npos) {
    std::string message = tag.closing_extra_is_slash
                              ? "Unexpected self-closing slash `/` in closing tag, expected the end of the tag"
                              : "Unexpected attribute in closing tag, expected the end of the tag";
    fail_structure(context, std::move(message), to_page(tag.closing_extra), to_page(tag.closing_extra));
    return false;
  }
  // `has_name` is compared as well as the name, so `</>` closes only a nameless tag.
  if (open->has_name != tag.has_name || open->name != tag.name) {
    fail_structure(context,
                   "Unexpected closing tag `</" + std::string(tag.name) + ">`, expected corresponding closing tag for `<" +
                       std::string(open->name) + ">`" + place_of(context, open->tag_start, open->tag_end),
                   to_page(tag.start), to_page(tag.end - 1));
    return false;
  }
  return true;
}

void fail_unclosed(ParseContext& context, std::string_view name, std::size_t tag_start, std::size_t tag_end,
                   mdast::NodeType ended, std::size_t page_offset, std::size_t order) {
  // (the place of the opening tag: the fault's own place is the start of the
  // node that ends, often far from the tag)
  fail_structure(context,
                 "Expected a closing tag for `<" + std::string(name) + ">`" + place_of(context, tag_start, tag_end) +
                     " before the end of `" + std::string(mdast::type_name(ended)) + "`",
                 page_offset, order);
}

// Used when a closing tag stands in another node than its opening tag, as in `<a>*x</a>*`, where
// `</a>` is inside the emphasis. The message offers both remedies and so needs the node's start
// and end.
void fail_crossing(ParseContext& context, std::string_view name, mdast::NodeType inside, std::size_t page_offset,
                   std::size_t order, std::size_t inside_start, std::size_t inside_end) {
  std::string type(mdast::type_name(inside));
  fail_structure(context,
                 "Expected the closing tag `</" + std::string(name) + ">` either after the end of `" + type + "`" +
                     place_of(context, inside_end) + " or another opening tag after the start of `" + type + "`" +
                     place_of(context, inside_start),
                 page_offset, order);
}

// Turns the flat tag nodes of a text into nested elements. The tree is walked with an explicit
// stack, and tags are matched to nodes by pointer with one advancing index, so `tags` must be in
// the order of the walk. A closing tag moves the siblings since its opening tag into the opening
// node, then disappears. The first fault ends the walk and leaves the elements closed so far
// nested. The root's span is in page offsets; spans below it are text offsets.
void nest_text_elements(ParseContext& context, mdast::Node* root, const std::vector<TextTag>& tags,
                        const std::function<std::size_t(std::size_t)>& to_page) {
  if (tags.empty()) return;
  // a closing tag with no element open in the text meets the flow element
  // around it
  const mdast::Node* flow = root->parent;
  while (flow != nullptr && flow->type != mdast::NodeType::MdxJsxFlowElement) flow = flow->parent;
  // Nodes are entered and left in page order; an element opened under the
  // node at depth `depth` of `path` must close before that node ends.
  struct Open {
    std::size_t tag;
    // The size of `path` when the tag was met. It identifies the parent node, in which the closing
    // tag must also stand.
    std::size_t depth;
  };
  std::vector<Open> open;
  struct Step {
    mdast::Node* node;
    mdast::Node* next_child;
  };
  std::vector<Step> path{{root, root->first_child}};
  std::size_t next_tag = 0;
  // An end is mapped through the last byte inside the node, then moved on by one, since the next
  // text byte may lie further on in the page. If text offsets 0, 1, 2 map to 2, 3, 6, a node
  // covering 0 to 2 ends at page offset 4, not 6.
  auto end_of = [&](const mdast::Node* node) -> std::size_t {
    if (node == root) return node->span.end;
    std::size_t end = node->span.end;
    return end > node->span.start ? to_page(end - 1) + 1 : to_page(end);
  };
  auto start_of = [&](const mdast::Node* node) -> std::size_t {
    return node == root ? node->span.start : to_page(node->span.start);
  };
  while (!path.empty()) {
    mdast::Node* node = path.back().node;
    mdast::Node* current = path.back().next_child;
    if (current == nullptr) {
      // Looking at the innermost open element is enough: one opened in a deeper node was closed,
      // or reported, before that node was popped.
      if (!open.empty() && open.back().depth == path.size()) {
        const TagShape& tag = tags[open.back().tag].tag;
        fail_unclosed(context, tag.name, to_page(tag.start), tag.end > tag.start ? to_page(tag.end - 1) + 1 : to_page(tag.end),
                      node->type, start_of(node), end_of(node));
        return;
      }
      path.pop_back();
      continue;
    }
    // The step moves on before the node is handled, because a closing tag's node is removed from
    // the tree below and its `next` could no longer be followed.
    path.back().next_child = current->next;
    if (next_tag < tags.size() && tags[next_tag].node == current) {
      const TagShape& tag = tags[next_tag].tag;
      const std::size_t index = next_tag++;
      if (!tag.closing) {
        if (!tag.self_closing) open.push_back({index, path.size()});
        continue;
      }
      OpenElement element{};
      if (!open.empty()) {
        const TagShape& opening = tags[open.back().tag].tag;
        element = OpenElement{opening.name, opening.has_name, to_page(opening.start),
                              opening.end > opening.start ? to_page(opening.end - 1) + 1 : to_page(opening.end)};
      } else if (flow != nullptr) {
        element = OpenElement{flow->name().value_or(std::string_view()), flow->name().has_value()};
      }
      // With neither a text element nor a flow element around it, the closing tag is checked
      // against null and reported as lacking an open tag.
      bool any = !open.empty() || flow != nullptr;
      if (!check_closing_tag(context, tag, any ? &element : nullptr, to_page)) return;
      // The names agree here, but the place does not. Either the match was the flow element
      // outside this text, or the opening tag stands in another node than this one.
      if (open.empty() || open.back().depth != path.size()) {
        fail_crossing(context, element.name, node->type, to_page(tag.start), to_page(tag.end - 1), start_of(node),
                      end_of(node));
        return;
      }
      mdast::Node* opened = tags[open.back().tag].node;
      open.pop_back();
      // `following` is read before the move changes the links. Inner elements were closed earlier
      // and move as whole subtrees: for `<a><b>x</b></a>`, `x` goes into `b` first, then `b` into
      // `a`.
      for (mdast::Node* child = opened->next; child != current;) {
        mdast::Node* following = child->next;
        mdast::remove_child(child);
        mdast::append_child(opened, child);
        child = following;
      }
      // Stays a text offset, like the other spans below the root, which `end_of` relies on.
      opened->span.end = tag.end;
      mdast::remove_child(current);
      continue;
    }
    if (current->first_child != nullptr) path.push_back({current, current->first_child});
  }
}

namespace {

// The pairs of an offset map as they are found, then copied into the
// document's arena. Most values lie on one line or a few: their pairs stay
// on the stack.
class OffsetPairs {
 public:
  void add(mdast::OffsetPair pair) {
    if (count_ < kFew) {
      few_[count_] = pair;
    } else {
      // On the ninth pair the eight from the stack are copied over first, so `more_` holds the
      // full sequence and not just the overflow. `finish` depends on that to copy from one array.
      if (more_.empty()) more_.assign(few_, few_ + kFew);
      more_.push_back(pair);
    }
    ++count_;
  }
  bool empty() const { return count_ == 0; }

  mdast::OffsetMap finish(ParseContext& context) const {
    // The pairs are written to the document's arena because this object's own storage ends with
    // the function that builds the map.
    auto* out = context.document->arena.make_array<mdast::OffsetPair>(count_);
    const mdast::OffsetPair* pairs = count_ <= kFew ? few_ : more_.data();
    std::copy(pairs, pairs + count_, out);
    return mdast::OffsetMap(out, count_);
  }

 private:
  static constexpr std::size_t kFew = 8;
  mdast::OffsetPair few_[kFew];
  std::vector<mdast::OffsetPair> more_;
  std::size_t count_ = 0;
};

// (a template, so that a map read from an array costs no call per byte)
template <typename ToPage>
mdast::OffsetMap offset_map_of(ParseContext& context, std::size_t start, std::size_t end, const ToPage& to_page) {
  OffsetPairs pairs;
  std::size_t expected = 0;
  for (std::size_t i = start; i < end; ++i) {
    std::size_t page = to_page(i);
    // A pair is added only where the page offset does not follow directly on the one before. Page
    // offsets 5, 6, 10 give the pairs (0, 5) and (2, 10), with the first number counted from
    // `start`.
    if (pairs.empty() || page != expected) pairs.add({i - start, page});
    expected = page + 1;
  }
  // An empty range still gets one pair, so that an empty value has a place in the page.
  if (pairs.empty()) pairs.add({0, to_page(start)});
  return pairs.finish(context);
}

}  // namespace

mdast::OffsetMap make_offset_map(ParseContext& context, std::size_t start, std::size_t end,
                                 const std::function<std::size_t(std::size_t)>& to_page) {
  return offset_map_of(context, start, end, to_page);
}

mdast::OffsetMap make_offset_map(ParseContext& context, std::size_t start, std::size_t end,
                                 std::span<const std::size_t> page_of) {
  // Offsets beyond the array are held at its last entry, so a `start` at the very end of the text
  // can still be mapped.
  return offset_map_of(context, start, end,
                       [page_of](std::size_t o) { return page_of[std::min(o, page_of.size() - 1)]; });
}

mdast::OffsetMap make_offset_map_of_rising(ParseContext& context, std::size_t start, std::size_t end,
                                           std::span<const std::size_t> page_of) {
  // The bisection needs a non-empty range that lies within the array. Other ranges go to the
  // general version, which handles empty ones and clamps.
  if (start >= end || end > page_of.size()) return make_offset_map(context, start, end, page_of);
  // A run of consecutive offsets is where they grow by as much as the
  // index: the end of each run is found by bisection, not byte by byte.
  OffsetPairs pairs;
  // The page offsets must rise strictly, since only then does an index outside the run mean that
  // all later ones are outside too. For 10, 11, 12, 20, 21 the first pair is (0, 10), bisection
  // finds index 3 as the next start, and (3, 20) covers the rest.
  std::size_t i = start;
  while (i < end) {
    pairs.add({i - start, page_of[i]});
    const auto in_run = [&](std::size_t j) { return page_of[j] - page_of[i] == j - i; };
    // Throughout the search `lo` is in the run and `hi` is not, so when they become neighbours
    // `hi` starts the next run. If the last index is already in the run, no further pair is
    // needed.
    std::size_t lo = i, hi = end - 1;
    if (in_run(hi)) break;
    while (hi - lo > 1) {
      const std::size_t mid = lo + (hi - lo) / 2;
      (in_run(mid) ? lo : hi) = mid;
    }
    i = hi;
  }
  return pairs.finish(context);
}

// `text` must be the text the tag was scanned from, as the scan holds offsets into it. The array
// is placed in the document's arena.
std::span<mdast::JsxAttribute> make_attributes(ParseContext& context, std::string_view text, const JsxTagScan& tag,
                                               const std::function<std::size_t(std::size_t)>& to_page) {
  if (tag.attributes.empty()) return {};
  auto* out = context.document->arena.make_array<mdast::JsxAttribute>(tag.attributes.size());
  for (std::size_t i = 0; i < tag.attributes.size(); ++i) {
    const JsxAttributeScan& a = tag.attributes[i];
    mdast::JsxAttribute& attr = out[i];
    attr.kind = a.kind;
    attr.value_kind = a.value_kind;
    attr.name = context.copy(a.name);
    std::string_view raw = text.substr(a.value_start, a.value_end - a.value_start);
    // Expressions keep their source text unchanged and get an offset map, so positions inside them
    // can be traced to the page.
    if (a.kind == mdast::JsxAttribute::Kind::ExpressionAttribute ||
        a.value_kind == mdast::JsxAttribute::ValueKind::Expression) {
      attr.value = context.copy(raw);
      attr.offset_map = make_offset_map(context, a.value_start, a.value_end, to_page);
    } else if (a.value_kind == mdast::JsxAttribute::ValueKind::String) {
      // character references are decoded, backslashes stay (a value
      // without `&` is copied as it stands)
      if (raw.find('&') == std::string_view::npos) {
        attr.value = context.copy(raw);
      } else {
        std::string decoded;
        for (std::size_t k = 0; k < raw.size();) {
          if (raw[k] == '&') {
            // A length of 0 means no reference starts here, and the `&` is then copied like any
            // other character.
            std::size_t length = decode_character_reference(raw, k, decoded);
            if (length > 0) {
              k += length;
              continue;
            }
          }
          decoded.push_back(raw[k]);
          ++k;
        }
        attr.value = context.copy(decoded);
      }
    }
    const std::size_t start = to_page(a.start);
    // The end is mapped through the last byte, as in `nest_text_elements`, so that it does not
    // jump over page bytes absent from the text.
    attr.span = mdast::Span::of(start, a.end > a.start ? to_page(a.end - 1) + 1 : start);
  }
  return std::span<mdast::JsxAttribute>(out, tag.attributes.size());
}

}  // namespace tavelle::markdown::detail
