/*
 * Scans one JSX tag with a state machine that keeps its place between chunks, so a tag can run
 * over several lines. `feed` decodes one character at a time and hands it to `step`, which moves
 * `state_` on; quoted strings and braced expressions are instead read in bulk by `feed` itself.
 * Whatever may follow a name or an attribute goes through `attribute_start`, and each completed
 * attribute is moved into the tag by `finish_attribute`. When input runs out inside a tag,
 * `finish` picks the message from the state reached, and `scan_jsx_tag` runs the whole sequence
 * over chunks already at hand.
 */
#include "markdown/mdx/jsx_tag.h"

#include <utility>

#include "markdown/mdx/character_reference.h"
#include "markdown/mdx/scan_internal.h"

namespace tavelle::markdown::mdx {
namespace {

using detail::is_name_continue;
using detail::is_name_start;
using detail::is_space;

// These texts complete a message after "expected", both for a wrong character and for the end of
// the page, so they must read well in either sentence.
constexpr std::string_view kNameStart = "a character that can start a name, such as a letter, `$`, or `_`";
constexpr std::string_view kNameCharacter =
    "a name character such as letters, digits, `$`, or `_`; whitespace before attributes; or the end of the tag";
constexpr std::string_view kAttributeStart =
    "a character that can start an attribute name, such as a letter, `$`, or `_`; whitespace before "
    "attributes; or the end of the tag";
constexpr std::string_view kAttributeNameStart =
    "a character that can start an attribute name, such as a letter, `$`, or `_`";
constexpr std::string_view kAttributeNameCharacter =
    "an attribute name character such as letters, digits, `$`, or `_`; `=` to initialize a value; whitespace "
    "before attributes; or the end of the tag";
constexpr std::string_view kAfterAttributeName =
    "a character that can start an attribute name, such as a letter, `$`, or `_`; `=` to initialize a value; "
    "or the end of the tag";
constexpr std::string_view kValueStart = "a character that can start an attribute value, such as `\"`, `'`, or `{`";
constexpr std::string_view kTagEnd = "`>` to end the tag";

// The notes are appended directly after the expected text, hence their leading space.
constexpr std::string_view kCommentNote = " (note: to create a comment in MDX, use `{/* text */}`)";
constexpr std::string_view kLinkNote = " (note: to create a link in MDX, use `[text](url)`)";

constexpr std::string_view kClosingAttribute = "Unexpected attribute in closing tag, expected the end of the tag";
constexpr std::string_view kClosingSelfClosing =
    "Unexpected self-closing slash `/` in closing tag, expected the end of the tag";

std::string end_of_file(std::string_view where, std::string_view expected) {
  std::string message = "Unexpected end of file ";
  message += where;
  message += ", expected ";
  message += expected;
  return message;
}

}  // namespace

// Storing the status makes the error final: later calls to `feed` or `finish` return at once and
// leave the message and offset as they are.
Step TagScanner::fail(std::string message, std::size_t offset) {
  error_ = {std::move(message), offset};
  return status_ = Step::Error;
}

Step TagScanner::unexpected(char32_t c, std::size_t offset, std::string_view where, std::string_view expected,
                            std::string_view note) {
  std::string message = "Unexpected ";
  message += detail::describe_character(c);
  message += ' ';
  message += where;
  message += ", expected ";
  message += expected;
  message += note;
  return fail(std::move(message), offset);
}

// Resets `attribute_` so that no name, value or kind leaks into the next attribute. It leaves the
// scanner ready for another attribute, so a caller holding a character that has not been handled
// yet must pass it to `attribute_start` afterwards.
void TagScanner::finish_attribute(std::size_t end) {
  attribute_.end = end;
  tag_.attributes.push_back(std::move(attribute_));
  attribute_ = TagAttribute{};
  place_ = Place::AfterAttribute;
  state_ = State::BeforeAttribute;
}

// Must run before `finish_attribute`, which moves `attribute_` into the tag. The text is decoded
// only when it holds a `&`; otherwise it is taken as it stands.
void TagScanner::finish_string_value() {
  attribute_.value_kind = TagAttribute::ValueKind::String;
  const std::string& raw = value_.text();
  attribute_.value = raw.find('&') == std::string::npos ? raw : decode_character_references(raw);
}

// What may follow a name or an attribute: white space, the end of the tag,
// an attribute name or an attribute expression.
Step TagScanner::attribute_start(char32_t c, std::string_view bytes, std::size_t offset) {
  if (is_space(c)) {
    state_ = State::BeforeAttribute;
    return Step::NeedMore;
  }
  // Only the kind is set here; `feed` fills in the name and the end offset once it sees Done.
  if (c == '>') {
    tag_.kind = closing_ ? TagKind::Closing : TagKind::Opening;
    return Step::Done;
  }
  if (c == '/') {
    // A closing tag such as `</a/>` is rejected at the slash, before the state changes, so
    // SelfClosingSlash is reached only for tags without a leading slash.
    if (closing_) return fail(std::string(kClosingSelfClosing), offset);
    state_ = State::SelfClosingSlash;
    return Step::NeedMore;
  }
  if (c == '{' || is_name_start(c)) {
    if (closing_) return fail(std::string(kClosingAttribute), offset);
    attribute_ = TagAttribute{};
    attribute_.start = offset;
    // A brace in attribute position is a whole attribute without a name, such as a spread. Its
    // value starts one byte later, and the depth starts at 0 because the opening brace has already
    // been consumed.
    if (c == '{') {
      attribute_.kind = TagAttribute::Kind::ExpressionAttribute;
      depth_ = 0;
      value_.start(offset + 1);
      state_ = State::ExpressionValue;
    } else {
      attribute_.name.assign(bytes);
      // The end is kept up to date from the first character on, since a name without a value may
      // stop at the very next one.
      attribute_.end = offset + bytes.size();
      state_ = State::AttributeName;
    }
    return Step::NeedMore;
  }
  std::string_view where = "before attribute name";
  switch (place_) {
    case Place::AfterName: where = "after name"; break;
    case Place::AfterMemberName: where = "after member name"; break;
    case Place::AfterLocalName: where = "after local name"; break;
    case Place::AfterAttribute: break;
  }
  return unexpected(c, offset, where, kAttributeStart);
}

Step TagScanner::step(char32_t c, std::string_view bytes, std::size_t offset) {
  switch (state_) {
    case State::AfterLessThan:
      // `< b` is text and not an error. The status is stored here because `feed` records only Done
      // itself and passes other results through.
      if (is_space(c)) return status_ = Step::NotATag;
      if (c == '/') {
        closing_ = true;
        closing_slash_ = offset;
        state_ = State::BeforeClosingName;
        return Step::NeedMore;
      }
      // `<>` opens a fragment: `name_` is still empty, so the tag ends up without a name.
      if (c == '>') {
        tag_.kind = TagKind::Opening;
        return Step::Done;
      }
      if (is_name_start(c)) {
        name_.assign(bytes);
        state_ = State::PrimaryName;
        return Step::NeedMore;
      }
      return unexpected(c, offset, "before name", kNameStart, c == '!' ? kCommentNote : std::string_view{});

    case State::BeforeClosingName:
      // White space is accepted after `</`, unlike after `<`, so `</ a>` is a closing tag.
      if (is_space(c)) return Step::NeedMore;
      if (c == '>') {
        tag_.kind = TagKind::Closing;
        return Step::Done;
      }
      if (is_name_start(c)) {
        name_.assign(bytes);
        state_ = State::PrimaryName;
        return Step::NeedMore;
      }
      return unexpected(c, offset, "before name", kNameStart);

    // The three kinds of name share their characters and differ in the separators they allow. A
    // `.` may follow a primary or member name, so `a.b.c` chains, while a `:` may follow only a
    // primary name: `a:b:c`, `a:b.c` and `a.b:c` are all rejected at the second separator.
    case State::PrimaryName:
    case State::MemberName:
    case State::LocalName: {
      if (is_name_continue(c)) {
        name_.append(bytes);
        return Step::NeedMore;
      }
      if (is_space(c)) {
        state_ = state_ == State::PrimaryName  ? State::AfterPrimaryName
                 : state_ == State::MemberName ? State::AfterMemberName
                                               : State::AfterLocalName;
        return Step::NeedMore;
      }
      if (c == '.' && state_ != State::LocalName) {
        name_ += '.';
        state_ = State::BeforeMemberName;
        return Step::NeedMore;
      }
      if (c == ':' && state_ == State::PrimaryName) {
        name_ += ':';
        state_ = State::BeforeLocalName;
        return Step::NeedMore;
      }
      Place place = state_ == State::PrimaryName  ? Place::AfterName
                    : state_ == State::MemberName ? Place::AfterMemberName
                                                  : Place::AfterLocalName;
      // Only these characters may end a name without white space before them. Anything else, such
      // as a quote, is reported as a bad character inside the name.
      if (c == '/' || c == '>' || c == '{') {
        place_ = place;
        return attribute_start(c, bytes, offset);
      }
      std::string_view where = state_ == State::PrimaryName  ? "in name"
                               : state_ == State::MemberName ? "in member name"
                                                             : "in local name";
      // An `@` in the first part of a name suggests an email address in angle brackets, so the
      // message points to the link syntax.
      bool link = state_ == State::PrimaryName && c == '@';
      return unexpected(c, offset, where, kNameCharacter, link ? kLinkNote : std::string_view{});
    }

    case State::AfterPrimaryName:
    case State::AfterMemberName:
    case State::AfterLocalName:
      if (is_space(c)) return Step::NeedMore;
      if (c == '.' && state_ != State::AfterLocalName) {
        // White space around a separator is not kept: `<a . b>` yields the name `a.b`, which then
        // compares equal to the one from `<a.b>`.
        name_ += '.';
        state_ = State::BeforeMemberName;
        return Step::NeedMore;
      }
      if (c == ':' && state_ == State::AfterPrimaryName) {
        name_ += ':';
        state_ = State::BeforeLocalName;
        return Step::NeedMore;
      }
      // No separator followed the white space, so the name is complete and this character must end
      // the tag or start an attribute. The place is recorded first because `attribute_start` uses
      // it to word its error.
      place_ = state_ == State::AfterPrimaryName  ? Place::AfterName
               : state_ == State::AfterMemberName ? Place::AfterMemberName
                                                  : Place::AfterLocalName;
      return attribute_start(c, bytes, offset);

    case State::BeforeMemberName:
    case State::BeforeLocalName:
      if (is_space(c)) return Step::NeedMore;
      if (is_name_start(c)) {
        name_.append(bytes);
        state_ = state_ == State::BeforeMemberName ? State::MemberName : State::LocalName;
        return Step::NeedMore;
      }
      if (state_ == State::BeforeMemberName) return unexpected(c, offset, "before member name", kNameStart);
      // A `:` that is not followed by a name is typical of a URL in angle brackets, where a slash
      // comes next, so this message carries the link note as well.
      return unexpected(c, offset, "before local name", kNameStart, kLinkNote);

    case State::BeforeAttribute:
      return attribute_start(c, bytes, offset);

    case State::AttributeName:
    case State::LocalAttributeName:
      if (is_name_continue(c)) {
        attribute_.name.append(bytes);
        // The end follows the last name character, so white space after the name stays outside the
        // attribute. In `<a bc d>` at page offset 0, `c` is at 4 and the end becomes 5; when `d`
        // is met at 6, the attribute is still closed at 5.
        attribute_.end = offset + bytes.size();
        return Step::NeedMore;
      }
      if (c == ':' && state_ == State::AttributeName) {
        attribute_.name += ':';
        state_ = State::BeforeLocalAttributeName;
        return Step::NeedMore;
      }
      if (c == '=') {
        state_ = State::BeforeAttributeValue;
        return Step::NeedMore;
      }
      if (is_space(c)) {
        // Both kinds of attribute name continue in the same AfterAttributeName state, so this flag
        // remembers whether a `:` was already used. It lets `a :b` through and rejects `a:b :c`.
        local_attribute_ = state_ == State::LocalAttributeName;
        state_ = State::AfterAttributeName;
        return Step::NeedMore;
      }
      if (c == '/' || c == '>' || c == '{') {
        // The attribute has no value. It is stored first, and the same character is then read
        // again as what follows it: the `/` in `<a b/>` both ends `b` and begins the end of the
        // tag.
        finish_attribute(attribute_.end);
        return attribute_start(c, bytes, offset);
      }
      return unexpected(c, offset, state_ == State::AttributeName ? "in attribute name" : "in local attribute name",
                        kAttributeNameCharacter);

    case State::BeforeLocalAttributeName:
      if (is_space(c)) return Step::NeedMore;
      if (is_name_start(c)) {
        attribute_.name.append(bytes);
        attribute_.end = offset + bytes.size();
        state_ = State::LocalAttributeName;
        return Step::NeedMore;
      }
      return unexpected(c, offset, "before local attribute name", kAttributeNameStart);

    case State::AfterAttributeName:
      if (is_space(c)) return Step::NeedMore;
      if (c == '=') {
        state_ = State::BeforeAttributeValue;
        return Step::NeedMore;
      }
      if (c == ':' && !local_attribute_) {
        attribute_.name += ':';
        state_ = State::BeforeLocalAttributeName;
        return Step::NeedMore;
      }
      // A name start counts here, though not in the states above, because white space has been
      // passed: in `<a b c>` the `c` begins a second attribute.
      if (c == '/' || c == '>' || c == '{' || is_name_start(c)) {
        finish_attribute(attribute_.end);
        return attribute_start(c, bytes, offset);
      }
      return unexpected(c, offset, "after attribute name", kAfterAttributeName);

    case State::BeforeAttributeValue:
      if (is_space(c)) return Step::NeedMore;
      if (c == '"' || c == '\'') {
        quote_ = static_cast<char>(c);
        // The quote is a single byte, so the value begins at the next page offset.
        value_.start(offset + 1);
        state_ = State::StringValue;
        return Step::NeedMore;
      }
      if (c == '{') {
        // Only the value kind changes and the attribute keeps its name, which sets `b={c}` apart
        // from a bare `{c}`. Both are then read in the same ExpressionValue state.
        attribute_.value_kind = TagAttribute::ValueKind::Expression;
        depth_ = 0;
        value_.start(offset + 1);
        state_ = State::ExpressionValue;
        return Step::NeedMore;
      }
      return unexpected(c, offset, "before attribute value", kValueStart);

    case State::SelfClosingSlash:
      // White space may separate the slash from the `>`, so `<a / >` is self-closing.
      if (is_space(c)) return Step::NeedMore;
      if (c == '>') {
        tag_.kind = TagKind::SelfClosing;
        return Step::Done;
      }
      return unexpected(c, offset, "after self-closing slash", kTagEnd);

    case State::StringValue:
    case State::ExpressionValue:
      break;  // read in bulk by `feed`
  }
  return Step::NeedMore;
}

Step TagScanner::feed(const Chunk& chunk, std::size_t begin) {
  if (status_ != Step::NeedMore) return status_;
  std::string_view text = chunk.text;
  end_of_input_ = chunk.offset + text.size();
  std::size_t i = begin;
  if (!started_) {
    started_ = true;
    if (i >= text.size() || text[i] != '<') return fail("Expected `<` to start a tag", chunk.offset + i);
    tag_.start = chunk.offset + i;
    ++i;
  } else if (in_value()) {
    // Indentation is removed only when the chunk continues a value, where it would otherwise end
    // up in the text. Between names and attributes the states pass over white space themselves.
    i = detail::skip_indent(text, i, options_.continuation_indent);
  }
  while (i < text.size()) {
    if (state_ == State::StringValue) {
      // The value runs to the next quote of the kind that opened it. A backslash has no special
      // meaning, so `"a\"` is complete. Without a closing quote the rest of the chunk is kept and
      // the search goes on in the next one.
      std::size_t quote = text.find(quote_, i);
      std::size_t stop = quote == std::string_view::npos ? text.size() : quote;
      value_.append(text.substr(i, stop - i), chunk.offset + i);
      if (quote == std::string_view::npos) break;
      i = quote + 1;
      finish_string_value();
      // `i` is already past the closing quote, so the attribute's end includes it. In `<a b="c">`
      // at page offset 0, the value starts at 6, the closing quote is at 7 and the end is 8.
      finish_attribute(chunk.offset + i);
      continue;
    }
    if (state_ == State::ExpressionValue) {
      // `depth_` carries the count of open nested braces from one chunk to the next, so a `}` on a
      // later line is still matched to the right `{`.
      std::size_t end = detail::scan_braces(text, i, chunk.offset, depth_, value_);
      if (end == std::string_view::npos) break;
      i = end;
      attribute_.value = std::move(value_.text());
      attribute_.offset_map = std::move(value_.map());
      finish_attribute(chunk.offset + i);
      continue;
    }
    unicode::Decoded decoded = detail::decode_at(text, i);
    Step step_result = step(decoded.code_point, text.substr(i, decoded.length), chunk.offset + i);
    // Advancing before the result is checked puts `i` past the `>` on Done: for `<a>` both the end
    // index and the tag's length are 3.
    i += decoded.length;
    if (step_result == Step::Done) {
      end_index_ = i;
      tag_.end = chunk.offset + i;
      if (!name_.empty()) tag_.name = std::move(name_);
      return status_ = Step::Done;
    }
    // Error and NotATag have already been stored in `status_` by the code that returned them.
    if (step_result != Step::NeedMore) return step_result;
  }
  return Step::NeedMore;
}

Step TagScanner::finish() {
  if (status_ != Step::NeedMore) return status_;
  if (!started_) return fail("Expected `<` to start a tag", end_of_input_);
  std::string_view where;
  // The default serves the states after a complete name or attribute; the other states replace it
  // with what they were waiting for.
  std::string_view expected = kAttributeStart;
  switch (state_) {
    case State::AfterLessThan:
    case State::BeforeClosingName: where = "before name"; expected = kNameStart; break;
    case State::PrimaryName: where = "in name"; expected = kNameCharacter; break;
    case State::MemberName: where = "in member name"; expected = kNameCharacter; break;
    case State::LocalName: where = "in local name"; expected = kNameCharacter; break;
    case State::AfterPrimaryName: where = "after name"; break;
    case State::AfterMemberName: where = "after member name"; break;
    case State::AfterLocalName: where = "after local name"; break;
    case State::BeforeMemberName: where = "before member name"; expected = kNameStart; break;
    case State::BeforeLocalName: where = "before local name"; expected = kNameStart; break;
    case State::BeforeAttribute:
      where = place_ == Place::AfterName         ? "after name"
              : place_ == Place::AfterMemberName ? "after member name"
              : place_ == Place::AfterLocalName  ? "after local name"
                                                 : "before attribute name";
      break;
    case State::AttributeName: where = "in attribute name"; expected = kAttributeNameCharacter; break;
    case State::LocalAttributeName: where = "in local attribute name"; expected = kAttributeNameCharacter; break;
    case State::BeforeLocalAttributeName: where = "before local attribute name"; expected = kAttributeNameStart; break;
    case State::AfterAttributeName: where = "after attribute name"; expected = kAfterAttributeName; break;
    case State::BeforeAttributeValue: where = "before attribute value"; expected = kValueStart; break;
    case State::SelfClosingSlash: where = "after self-closing slash"; expected = kTagEnd; break;
    case State::StringValue: {
      // Names the quote that opened the value, so `<a b='c` asks for a `'`.
      std::string quote = std::string("a corresponding closing quote `") + quote_ + "`";
      return fail(end_of_file("in attribute value", quote), end_of_input_);
    }
    case State::ExpressionValue: return fail(std::string(detail::kUnclosedExpression), end_of_input_);
  }
  return fail(end_of_file(where, expected), end_of_input_);
}

TagScan scan_jsx_tag(Chunks chunks, Location start, const ScanOptions& options) {
  TagScan scan;
  TagScanner scanner(options);
  Step step = Step::NeedMore;
  // Declared outside the loop because the chunk where the tag ended is needed for `scan.end`.
  std::size_t c = start.chunk;
  for (; c < chunks.size(); ++c) {
    step = scanner.feed(chunks[c], c == start.chunk ? start.index : 0);
    if (step != Step::NeedMore) break;
  }
  if (step == Step::NeedMore) step = scanner.finish();
  // Copied before the outcome is examined, so that callers also get the slash of a closing tag
  // that turned out malformed.
  scan.closing_slash = scanner.closing_slash();
  switch (step) {
    case Step::Done:
      scan.outcome = TagScan::Outcome::Tag;
      scan.tag = std::move(scanner.tag());
      scan.end = {c, scanner.end_index()};
      break;
    case Step::NotATag: scan.outcome = TagScan::Outcome::NotATag; break;
    default:
      scan.outcome = TagScan::Outcome::Error;
      scan.error = scanner.error();
      // Nothing was fed in this case, so the scanner knows no page offset and the error takes the
      // one of `start`.
      if (start.chunk >= chunks.size()) scan.error.offset = page_offset(chunks, start);
      break;
  }
  return scan;
}

}  // namespace tavelle::markdown::mdx
