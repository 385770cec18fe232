#include "compiler/jsx_writer.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "compiler/embedded_code.h"
#include "compiler/jsx.h"
#include "compiler/mdx_plugin_recma_jsx_rewrite.h"
#include "compiler/printer.h"
#include "compiler/script_utils.h"
#include "memory/arena.h"
#include "memory/spare_vector.h"
#include "utils/text_writer.h"

namespace tavelle {

namespace {

using ecmascript::Mapping;


// Names made from Markdown are the same literal each time: a name whose
// text was seen at that address is known without comparing it.
template <typename Value>
struct SeenNames {
  static constexpr std::size_t kSlots = 64;
  struct Entry {
    const char* data = nullptr;
    std::size_t size = 0;
    Value value{};
  };
  std::array<Entry, kSlots> entries{};
  static std::size_t slot(std::string_view name) {
    return (reinterpret_cast<std::uintptr_t>(name.data()) >> 2) % kSlots;
  }
  const Value* find(std::string_view name) const {
    const Entry& entry = entries[slot(name)];
    return entry.data == name.data() && entry.size == name.size() && entry.data != nullptr ? &entry.value : nullptr;
  }
  void remember(std::string_view name, Value value) { entries[slot(name)] = {name.data(), name.size(), value}; }
};

// Writes the content of a page (its JSX expression) as the printer prints
// the converted, rewritten tree, and gathers the tags of the components
// object in the order the rewrite pass meets them (document order).
class ContentWriter {
 public:
  ContentWriter(bool mapped, std::size_t expected_size)
      : out_(expected_size, expected_size > 0, true), mapped_(mapped) {
    if (mapped) {
      mappings = memory::take_spare<Mapping>();
      saved_ = memory::take_spare<std::uint32_t>();
    }
  }
  ContentWriter(const ContentWriter&) = delete;
  ContentWriter& operator=(const ContentWriter&) = delete;
  ~ContentWriter() {
    memory::keep_spare(stack_);
    memory::keep_spare(mappings);
    memory::keep_spare(saved_);
  }

  // False, with the reason, when the tree holds what this writer leaves to
  // the general path; the output is then unfinished.
  bool write(const hast::Node& root);

  WriterFallback fallback = WriterFallback::none;
  std::vector<std::string_view> tags;
  std::vector<std::string> imports;  // printed, in document order
  std::vector<Mapping> mappings;
  TextWriter& text() { return out_; }

 private:
  // An element whose children are being written.
  struct Frame {
    const hast::Node* node;
    std::uint32_t next;     // the next child
    std::uint32_t end;      // the child after the last one written
    std::uint32_t source;   // the span start the element's text maps to (when mapped)
    std::uint32_t tag;      // its entry in `tag_texts_`, or kNoTag (the root, an image)
    bool drop_whitespace;   // white-space texts are not children here
  };
  static constexpr std::uint32_t kNoTag = UINT32_MAX;
  // What is written for an element of a tag, whole.
  struct TagText {
    std::string_view open;   // `<_components.tag`
    std::string_view close;  // `</_components.tag>`
    bool drop_whitespace;    // white-space texts are not its children
  };

  bool fail(WriterFallback why) {
    fallback = why;
    return false;
  }
  // Whether a child becomes a JSX child (of the root with `at_root`); false
  // with `fallback` set for what only the general path converts.
  bool kept(const hast::Node& child, bool drop_whitespace, bool at_root);
  bool open_element(const hast::Node& element);
  void close_element(const Frame& frame);
  bool write_attributes(const hast::Node& element);
  bool write_jsx_attributes(const hast::Node& element);
  bool add_import(const hast::Node& esm);
  // Embedded code counts towards the converter's depth bound, and a
  // character reference in it may decode to byte 1.
  bool note_code(std::string_view code) {
    if (code.size() > longest_code_) longest_code_ = code.size();
    if (codeMayHoldByte1(code)) return fail(WriterFallback::marker_byte);
    return true;
  }
  // Puts a tag in the components object and gives its entry in
  // `tag_texts_` (for an image, `jsx`, only the first); false for a tag that
  // the writer leaves to the general path.
  bool add_tag(std::string_view tag, bool jsx, std::uint32_t& entry);
  std::string_view attribute_name(std::string_view property);

  // As the printer records a node with a span: its text maps to the node,
  // the text after it to what it stands in again. The span start is only
  // looked at when mapping.
  std::uint32_t span_of(const hast::Node& node) const {
    return mapped_ ? sourceSpan(node.span).start : 0;
  }
  void enter(std::uint32_t span_start) {
    if (!mapped_ || span_start == 0) return;
    saved_.push_back(source_);
    source_ = span_start;
    ecmascript::add_mapping(mappings, {out_.size(), source_, {}});
  }
  void leave(std::uint32_t span_start) {
    if (!mapped_ || span_start == 0) return;
    source_ = saved_.back();
    saved_.pop_back();
    ecmascript::add_mapping(mappings, {out_.size(), source_, {}});
  }
  // The same for a node printed without children, which changes nothing
  // for what comes after it.
  void enter_leaf(std::uint32_t span_start) {
    if (span_start != 0) ecmascript::add_mapping(mappings, {out_.size(), span_start, {}});
  }
  void leave_leaf(std::uint32_t span_start) {
    if (span_start != 0) ecmascript::add_mapping(mappings, {out_.size(), source_, {}});
  }
  void text_child(const hast::Node& text);
  void comment_child(const hast::Node& comment);

  TextWriter out_;
  bool mapped_;
  std::uint32_t source_ = 0;
  std::vector<std::uint32_t> saved_;
  std::vector<Frame> stack_ = memory::take_spare<Frame>();  // the last page's, on this thread
  // Property names and their attribute names, for the few a page uses.
  std::vector<std::pair<std::string_view, std::string_view>> attribute_names_;
  std::vector<TagText> tag_texts_;  // beside `tags`
  SeenNames<std::uint32_t> seen_tags_;  // their entries
  SeenNames<std::string_view> seen_attributes_;
  memory::Arena arena_;  // attribute values joined from lists, parsed imports
  std::vector<ecmascript::Node*> import_items_;
  std::size_t max_depth_ = 0;
  std::size_t longest_code_ = 0;
};

bool ContentWriter::kept(const hast::Node& child, bool drop_whitespace, bool at_root) {
  switch (child.kind) {
    case hast::Kind::Element:
    case hast::Kind::Comment:
      return true;
    case hast::Kind::Text:
      return !child.value.empty() && !(drop_whitespace && isInterElementWhitespace(child.value));
    case hast::Kind::Doctype:
      return false;
    case hast::Kind::MdxJsxElement:
      // The link pass's images: a plain name, attributes without a place.
      if (child.mdx->name && takesComponentsMember(*child.mdx->name)) return true;
      break;
    case hast::Kind::MdxjsEsm:
      // The link pass's imports stand in the root, without a place (they
      // were added when the root was looked at).
      if (at_root && !child.span) return false;
      break;
    case hast::Kind::Root:
      fail(WriterFallback::not_root);
      return false;
    default:
      break;
  }
  fail(WriterFallback::authored);
  return false;
}

// An import the link pass made: parsed and checked as the converter does,
// and printed as the printer prints it. Anything but imports is the
// author's.
bool ContentWriter::add_import(const hast::Node& esm) {
  if (!note_code(esm.value)) return false;
  auto items = parseEsmToItems(arena_, esm.value, esm.mdx->offset_map, nullptr);
  auto* parsed = std::get_if<std::vector<ecmascript::Node*>>(&items);
  if (parsed == nullptr) return fail(WriterFallback::authored);
  for (ecmascript::Node* item : *parsed) {
    if (item->kind != ecmascript::NodeKind::ImportDeclaration) return fail(WriterFallback::authored);
    std::optional<std::string> printed = ecmascript::print(item);
    if (!printed) return fail(WriterFallback::authored);
    imports.push_back(std::move(*printed));
    import_items_.push_back(item);
  }
  return true;
}

// The rewrite pass keeps a page's tags in the order it meets them; a page
// made from Markdown uses a few dozen at most.
constexpr std::size_t kMostTags = 64;

bool ContentWriter::add_tag(std::string_view tag, bool jsx, std::uint32_t& entry) {
  if (const std::uint32_t* known = seen_tags_.find(tag)) {
    entry = *known;
    return true;
  }
  if (!takesComponentsMember(tag)) return fail(WriterFallback::tag_name);
  std::uint32_t found = 0;
  while (found < tags.size() && tags[found] != tag) ++found;
  if (found == tags.size()) {
    if (tags.size() == kMostTags) return fail(WriterFallback::tag_name);
    // One piece each for the opening and the closing name.
    const std::string_view prefix = kComponentsMemberPrefix;
    char* open = static_cast<char*>(arena_.allocate(1 + prefix.size() + tag.size(), 1));
    open[0] = '<';
    std::memcpy(open + 1, prefix.data(), prefix.size());
    std::memcpy(open + 1 + prefix.size(), tag.data(), tag.size());
    char* close = static_cast<char*>(arena_.allocate(3 + prefix.size() + tag.size(), 1));
    close[0] = '<';
    close[1] = '/';
    std::memcpy(close + 2, open + 1, prefix.size() + tag.size());
    close[2 + prefix.size() + tag.size()] = '>';
    tags.push_back(tag);
    tag_texts_.push_back({{open, 1 + prefix.size() + tag.size()}, {close, 3 + prefix.size() + tag.size()},
                          allowsNoText(tag)});
  }
  entry = found;
  // An image's name is written as it is: its entry serves the components
  // object only, and is not remembered for the element of the same tag.
  if (!jsx) seen_tags_.remember(tag, found);
  return true;
}

std::string_view ContentWriter::attribute_name(std::string_view property) {
  if (const std::string_view* known = seen_attributes_.find(property)) return *known;
  std::string_view found;
  for (const auto& [name, attribute] : attribute_names_) {
    if (name == property) {
      found = attribute;
      break;
    }
  }
  if (found.data() == nullptr) {
    // Its own string, so that the views stay when the list grows.
    attribute_names_.emplace_back(property, arena_.copy(propertyToAttributeName(property)));
    found = attribute_names_.back().second;
  }
  seen_attributes_.remember(property, found);
  return found;
}

bool ContentWriter::write_attributes(const hast::Node& element) {
  for (const hast::Property& property : element.properties) {
    const hast::PropertyValue& value = property.value;
    if (value.kind == hast::PropertyValue::Kind::Boolean && !value.boolean) continue;
    out_ += ' ';
    out_ += attribute_name(property.name);
    if (value.kind == hast::PropertyValue::Kind::Boolean) continue;
    const std::string_view string = value.joined(arena_);
    if (holdsByte1(string)) return fail(WriterFallback::marker_byte);
    out_ += '=';
    ecmascript::append_jsx_attribute_string(out_, string);
  }
  return true;
}

// The attributes of an image the link pass made: names, strings and the
// imported names, none with a place in the page.
bool ContentWriter::write_jsx_attributes(const hast::Node& element) {
  using A = hast::JsxAttribute;
  for (const A& attribute : element.mdx->attributes) {
    if (attribute.kind != A::Kind::Attribute || attribute.span || !attribute.offset_map.empty() ||
        !isIdentifierName(attribute.name))
      return fail(WriterFallback::authored);
    out_ += ' ';
    out_ += attribute.name;
    switch (attribute.value_kind) {
      case A::ValueKind::None:
        break;
      case A::ValueKind::String:
        if (holdsByte1(attribute.value)) return fail(WriterFallback::marker_byte);
        out_ += '=';
        ecmascript::append_jsx_attribute_string(out_, attribute.value);
        break;
      case A::ValueKind::Expression:
        if (!isBindableName(attribute.value)) return fail(WriterFallback::authored);
        if (!note_code(attribute.value)) return false;
        out_ += "={";
        out_ += attribute.value;
        out_ += '}';
        break;
    }
  }
  return true;
}

// `<_components.tag …>` (an image: `<img …>`), or the whole element when it
// has no children.
bool ContentWriter::open_element(const hast::Node& element) {
  const bool jsx = element.kind == hast::Kind::MdxJsxElement;
  const std::string_view tag = jsx ? std::string_view(*element.mdx->name) : element.tag_name.view();
  std::uint32_t entry = 0;
  if (!add_tag(tag, jsx, entry)) return false;
  const TagText& text = tag_texts_[entry];
  // The converter counts the element's level as it pushes it.
  const std::size_t depth = stack_.size() + 1;
  if (depth > max_depth_) max_depth_ = depth;

  const bool drop = text.drop_whitespace;
  const hast::List<hast::Node*>& children = element.children;
  bool any = false;
  for (const hast::Node* child : children) {
    if (kept(*child, drop, false)) {
      any = true;
      break;
    }
    if (fallback != WriterFallback::none) return false;
  }
  const std::uint32_t span = span_of(element);
  enter(span);
  if (jsx) {
    out_ += '<';
    out_ += tag;
    if (!write_jsx_attributes(element)) return false;
  } else {
    out_ += text.open;
    if (!write_attributes(element)) return false;
  }
  if (!any) {
    out_ += " />";
    leave(span);
    return true;
  }
  out_ += '>';
  stack_.push_back({&element, 0, static_cast<std::uint32_t>(children.size()), span, jsx ? kNoTag : entry, drop});
  return true;
}

void ContentWriter::close_element(const Frame& frame) {
  if (frame.tag == kNoTag) {
    out_ += "</";
    out_ += *frame.node->mdx->name;
    out_ += '>';
  } else {
    out_ += tag_texts_[frame.tag].close;
  }
  leave(frame.source);
}

// `{"text"}`: the string literal maps to the text as its container does.
void ContentWriter::text_child(const hast::Node& text) {
  const std::uint32_t span = span_of(text);
  enter_leaf(span);
  out_ += '{';
  ecmascript::append_quoted(out_, text.value);
  out_ += '}';
  leave_leaf(span);
}

// `{}`: an empty expression container.
void ContentWriter::comment_child(const hast::Node& comment) {
  const std::uint32_t span = span_of(comment);
  enter_leaf(span);
  out_ += "{}";
  leave_leaf(span);
}

bool ContentWriter::write(const hast::Node& root) {
  if (root.kind != hast::Kind::Root) return fail(WriterFallback::not_root);
  // The root's white-space texts before its first and after its last other
  // child are left out; a root left with one element is that element.
  const hast::List<hast::Node*>& children = root.children;
  std::uint32_t first = static_cast<std::uint32_t>(children.size());
  std::uint32_t end = 0;
  // The kept children before `first`, and up to `end`.
  std::size_t before_first = 0, up_to_end = 0, seen = 0;
  for (std::uint32_t i = 0; i < children.size(); ++i) {
    const hast::Node& child = *children[i];
    if (!kept(child, false, true)) {
      if (fallback != WriterFallback::none) return false;
      if (child.kind == hast::Kind::MdxjsEsm && !add_import(child)) return false;
      continue;
    }
    ++seen;
    if (child.kind == hast::Kind::Text && isInterElementWhitespace(child.value)) continue;
    if (first == children.size()) {
      first = i;
      before_first = seen - 1;
    }
    end = i + 1;
    up_to_end = seen;
  }
  const std::size_t count = up_to_end - before_first;
  // The page's module is all its imports, checked as one.
  if (!import_items_.empty() && checkEsmModule(import_items_, nullptr)) return fail(WriterFallback::authored);
  std::uint32_t fragment = 0;
  if (count == 1 && children[first]->has_children_list()) {
    if (!open_element(*children[first])) return false;
  } else {
    fragment = span_of(root);
    enter(fragment);
    out_ += "<>";
    stack_.push_back({&root, first, end, 0, kNoTag, false});
  }
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    if (frame.next == frame.end) {
      const Frame done = frame;
      stack_.pop_back();
      if (done.node == &root) {
        out_ += "</>";
        leave(fragment);
      } else {
        close_element(done);
      }
      continue;
    }
    const hast::Node& child = *frame.node->children[frame.next++];
    if (!kept(child, frame.drop_whitespace, frame.node == &root)) {
      if (fallback != WriterFallback::none) return false;
      continue;
    }
    switch (child.kind) {
      case hast::Kind::Element:
      case hast::Kind::MdxJsxElement:
        if (!open_element(child)) return false;
        break;
      case hast::Kind::Text:
        text_child(child);
        break;
      default:
        comment_child(child);
    }
  }
  // Deep JSX the printer prints in pieces, and mappings come out of the
  // pieces in their own way: such pages take the general path, by the
  // bound the converter hands the printer.
  if (jsxDepthBound(max_depth_, longest_code_) >= jsxPieceDepth(mapped_)) return fail(WriterFallback::deep);
  return true;
}

}  // namespace

hast::Tree frameSampleTree(bool with_tags) {
  hast::Tree tree;
  hast::Node* children[4] = {};
  if (with_tags) {
    for (std::size_t i = 0; i < 2; ++i) {
      children[i] = hast::make_mdxjs_esm(tree.arena, kFrameImports[i]);
      children[2 + i] = hast::make_element(tree.arena, kFrameTags[i]);
    }
  }
  tree.root = hast::make_root(tree.arena, std::span<hast::Node* const>(children, with_tags ? 4 : 0));
  return tree;
}

std::optional<PageFrame> pageFrameOf(std::string_view code_with_tags, std::string_view code_without_tags) {
  // What the writer makes of the samples, to be found in the code.
  struct Written {
    std::string content;
    std::vector<std::string> imports;
  };
  auto written_of = [](bool with_tags) -> std::optional<Written> {
    const hast::Tree sample = frameSampleTree(with_tags);
    ContentWriter writer(false, 0);
    if (!writer.write(*sample.root) || writer.imports.size() != (with_tags ? 2 : 0)) return std::nullopt;
    return Written{writer.text().take(), std::move(writer.imports)};
  };
  auto quoted = [](std::string_view value) {
    TextWriter out;
    ecmascript::append_quoted(out, value);
    return out.take();
  };
  const std::optional<Written> with = written_of(true), without = written_of(false);
  if (!with || !without) return std::nullopt;
  constexpr auto npos = std::string_view::npos;
  const std::string_view code = code_with_tags;
  // Each piece is looked for after the one before.
  std::size_t at = 0;
  auto next = [&](std::string_view piece) {
    const std::size_t found = at == npos ? npos : code.find(piece, at);
    at = found == npos ? npos : found + piece.size();
    return found;
  };
  auto between = [&](std::size_t from, std::size_t to) { return std::string(code.substr(from, to - from)); };
  const std::size_t first_import = next(with->imports[0]);
  const std::size_t second_import = next(with->imports[1]);
  const std::size_t imports_end = at;
  const std::size_t first_key = next(kFrameTags[0]);
  const std::size_t first_value = next(quoted(kFrameTags[0]));
  const std::size_t first_end = at;
  const std::size_t second_key = next(kFrameTags[1]);
  const std::size_t second_value = next(quoted(kFrameTags[1]));
  const std::size_t second_end = at;
  const std::size_t content = next(with->content);
  if (at == npos) return std::nullopt;

  PageFrame frame;
  frame.before_imports = code.substr(0, first_import);
  frame.after_import = between(first_import + with->imports[0].size(), second_import);
  if (code.substr(imports_end, frame.after_import.size()) != frame.after_import) return std::nullopt;
  frame.head = between(imports_end + frame.after_import.size(), first_key);
  frame.key_value = between(first_key + kFrameTags[0].size(), first_value);
  if (between(second_key + kFrameTags[1].size(), second_value) != frame.key_value) return std::nullopt;
  frame.between_tags = between(first_end, second_key);
  frame.after_tags = between(second_end, content);
  frame.tail = code.substr(content + with->content.size());

  const std::size_t bare = code_without_tags.find(without->content);
  if (bare == npos || code_without_tags.substr(bare + without->content.size()) != frame.tail) return std::nullopt;
  frame.head_without_tags = code_without_tags.substr(0, bare);
  return frame;
}

std::optional<WrittenCode> writeMarkdownCode(const hast::Node& tree, const PageFrame& frame, bool mapped,
                                             std::size_t expected_size, WriterFallback* fallback,
                                             hast::Tree* release) {
  ContentWriter writer(mapped, expected_size);
  const bool written = writer.write(tree);
  if (fallback != nullptr) *fallback = writer.fallback;
  if (!written) return std::nullopt;

  // Imports come only with images, which are in the components object.
  if (writer.tags.empty() && !writer.imports.empty()) {
    if (fallback != nullptr) *fallback = WriterFallback::authored;
    return std::nullopt;
  }
  // What comes before the content: the imports the link pass added and the
  // components object with the tags' entries.
  TextWriter head;
  if (writer.tags.empty()) {
    head += frame.head_without_tags;
  } else {
    head += frame.before_imports;
    for (const std::string& line : writer.imports) {
      head += line;
      head += frame.after_import;
    }
    head += frame.head;
    for (std::size_t i = 0; i < writer.tags.size(); ++i) {
      if (i > 0) head += frame.between_tags;
      head += writer.tags[i];
      head += frame.key_value;
      ecmascript::append_quoted(head, writer.tags[i]);
    }
    head += frame.after_tags;
  }
  const std::size_t content_at = head.size();
  // Nothing below reads the tree (the tags are in the head).
  if (release != nullptr) *release = hast::Tree();
  TextWriter& content = writer.text();
  std::string code;
  if (!content.takes_buffer()) {
    // The content is in the thread's spare buffer or in pieces: the code is
    // copied out of it at its exact size.
    code.reserve(head.size() + content.size() + frame.tail.size());
    code += head.view();
    content.move_into(code);
    code += frame.tail;
  } else {
    // Content too large for the spare has a buffer of its own, and large
    // content that fills the spare takes it: the code is made in it, the
    // content moved up once in place, so that a large page's code is not
    // held twice.
    code = content.take();
    code.insert(0, head.view());
    code += frame.tail;
    if (code.capacity() > code.size() + code.size() / 4) code.shrink_to_fit();
  }

  WrittenCode out;
  out.mappings = std::move(writer.mappings);
  for (Mapping& mapping : out.mappings) mapping.generated += content_at;
  out.code = validUtf8(std::move(code), out.mappings);
  return out;
}

}  // namespace tavelle
