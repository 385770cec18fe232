#pragma once

// JSX tags: `<Name …>`, `</Name>`, `<Name … />`, and the fragments `<>` and
// `</>`. Names are identifiers (with `-` after the first character), member
// names `a.b.c` or namespaced names `a:b`; attributes are `name`,
// `name="…"`, `name='…'`, `name={…}` and `{…}` (such as a spread).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "markdown/mdast.h"
#include "markdown/mdx/scan.h"

namespace tavelle::markdown::mdx {

struct TagAttribute {
  using Kind = mdast::JsxAttribute::Kind;
  using ValueKind = mdast::JsxAttribute::ValueKind;
  Kind kind = Kind::Attribute;
  ValueKind value_kind = ValueKind::None;
  std::string name;       // Attribute only: `a`, `a-b` or `ns:a`
  std::string value;      // String: character references decoded; otherwise the text between the braces
  OffsetMap offset_map;   // ExpressionAttribute and Expression values
  std::size_t start = 0;  // page offset of the name or the `{`
  std::size_t end = 0;    // page offset just past the attribute
};

enum class TagKind : std::uint8_t { Opening, Closing, SelfClosing };

struct Tag {
  TagKind kind = TagKind::Opening;
  std::optional<std::string> name;  // absent for a fragment; parts joined without white space
  std::vector<TagAttribute> attributes;
  std::size_t start = 0;  // page offset of `<`
  std::size_t end = 0;    // page offset just past `>`
};

struct TagScan {
  enum class Outcome : std::uint8_t {
    Tag,
    NotATag,  // `<` followed by white space: text
    Error,
  };
  Outcome outcome = Outcome::Error;
  Tag tag;          // Outcome::Tag
  Location end;     // Outcome::Tag: just past `>`
  ScanError error;  // Outcome::Error
  // Page offset of the `/` of a closing tag (`</`), set as soon as it is
  // read, so also when the rest of the tag is rejected.
  std::optional<std::size_t> closing_slash;
};

// Scans the tag whose `<` is at `start`.
TagScan scan_jsx_tag(Chunks chunks, Location start, const ScanOptions& options = {});

// The same scan, fed one chunk at a time.
class TagScanner {
 public:
  explicit TagScanner(const ScanOptions& options = {}) : options_(options) {}

  // The first chunk is read from `begin`, which must hold `<`; later chunks
  // from their start.
  Step feed(const Chunk& chunk, std::size_t begin = 0);
  // No more input.
  Step finish();

  // After Done: the index just past `>` in the last chunk fed.
  std::size_t end_index() const { return end_index_; }
  // After Done.
  Tag& tag() { return tag_; }
  // After Error.
  const ScanError& error() const { return error_; }
  std::optional<std::size_t> closing_slash() const { return closing_slash_; }

 private:
  enum class State : std::uint8_t {
    AfterLessThan,
    BeforeClosingName,
    PrimaryName,
    AfterPrimaryName,
    BeforeMemberName,
    MemberName,
    AfterMemberName,
    BeforeLocalName,
    LocalName,
    AfterLocalName,
    BeforeAttribute,
    AttributeName,
    BeforeLocalAttributeName,
    LocalAttributeName,
    AfterAttributeName,
    BeforeAttributeValue,
    StringValue,
    ExpressionValue,
    SelfClosingSlash,
  };
  // Where the tag was when it met something that is not an attribute start;
  // says "after name", "before attribute name", … in messages.
  enum class Place : std::uint8_t { AfterName, AfterMemberName, AfterLocalName, AfterAttribute };

  Step step(char32_t c, std::string_view bytes, std::size_t offset);
  Step attribute_start(char32_t c, std::string_view bytes, std::size_t offset);
  Step fail(std::string message, std::size_t offset);
  Step unexpected(char32_t c, std::size_t offset, std::string_view where, std::string_view expected,
                  std::string_view note = {});
  void finish_attribute(std::size_t end);
  void finish_string_value();
  bool in_value() const { return state_ == State::StringValue || state_ == State::ExpressionValue; }

  ScanOptions options_;
  Step status_ = Step::NeedMore;
  bool started_ = false;
  State state_ = State::AfterLessThan;
  Place place_ = Place::AfterName;
  bool closing_ = false;
  bool local_attribute_ = false;  // the attribute name read so far is `ns:name`
  char quote_ = '"';
  std::size_t depth_ = 0;
  std::size_t end_of_input_ = 0;
  std::size_t end_index_ = 0;
  std::string name_;
  TagAttribute attribute_;
  ValueBuilder value_;
  Tag tag_;
  ScanError error_;
  std::optional<std::size_t> closing_slash_;
};

}  // namespace tavelle::markdown::mdx
