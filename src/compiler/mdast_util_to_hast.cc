/*
 * Converts a parsed Markdown tree into an HTML tree held in the output's arena. A walk with its
 * own stack, instead of recursion, converts a node's children first, collects them on a shared
 * results stack, then runs the node's rule on that slice and replaces the slice with what the rule
 * returns. A shared conversion state carries the page text, the arena, the link definitions, the
 * looseness of the open lists and the footnote calls. Strings that already lie in the page are
 * referenced in place, so the page must outlive the tree. The footnote section is added last, once
 * the walk has filled the state.
 */
#include "compiler/mdast_util_to_hast.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "compiler/mdast_util_to_hast_rules.h"
#include "external_links/external_links.h"
#include "memory/spare_vector.h"
#include "utils/byte_scan.h"
#include "utils/internal_error.h"

namespace tavelle {

namespace to_hast {

namespace {

// Whether `url` reads the same after sanitize_url: every byte URL-safe, or a
// '%' that starts an escape.
constexpr bool is_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The range '&' to ';' takes in the digits and the punctuation around them. '%' sits just below
// '&' and is left out on purpose: whether it may stay depends on the two bytes after it, which
// encodes_at and sanitize_url look at.
constexpr bool is_url_safe(unsigned char c) {
  return is_alnum(c) || c == '!' || c == '#' || c == '$' || (c >= '&' && c <= ';') || c == '=' || c == '?' ||
         c == '@' || c == '_' || c == '~';
}

// Built at compile time from is_url_safe, so the byte loop in needs_encoding and the encoder in
// sanitize_url follow one definition. The SSE2 test in unsafe_marks spells the same set out by
// hand and has to be changed along with it.
constexpr auto kUrlSafe = [] {
  std::array<bool, 256> safe{};
  for (int c = 0; c < 256; ++c) safe[c] = is_url_safe(static_cast<unsigned char>(c));
  return safe;
}();

// Whether the byte at `i`, which is not URL-safe, needs encoding: anything
// but a '%' that starts an escape.
bool encodes_at(std::string_view url, std::size_t i) {
  // Two letters or digits after the '%' are enough, hexadecimal or not, so "%zz" counts as an
  // escape too. The bound needs both bytes to exist: in "a%2" the '%' is at 1 and 1 + 2 is not
  // below 3, so it gets encoded. sanitize_url uses the same condition, and the two must stay
  // equal.
  return !(url[i] == '%' && i + 2 < url.size() && is_alnum(static_cast<unsigned char>(url[i + 1])) &&
           is_alnum(static_cast<unsigned char>(url[i + 2])));
}

#if defined(__SSE2__)
// One bit per byte of the sixteen at `at` that is not URL-safe.
unsigned unsafe_marks(const char* at) {
  // An unaligned load that reads sixteen bytes, so the caller must have that many left from `at`.
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  auto within = [](__m128i bytes, char low, char high) {
    // SSE2 has only strict signed byte comparisons, hence the bounds widened by one on either side
    // to make the range inclusive.
    return _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(high + 1))));
  };
  auto is = [&](char c) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(c)); };
  // '&' to ';' holds the digits; letters are found folded to lower case
  // (bytes past ASCII compare as negative and are never within a range).
  const __m128i safe = _mm_or_si128(
      _mm_or_si128(within(block, '&', ';'), within(_mm_or_si128(block, _mm_set1_epi8(0x20)), 'a', 'z')),
      _mm_or_si128(_mm_or_si128(_mm_or_si128(is('!'), is('#')), _mm_or_si128(is('$'), is('='))),
                   _mm_or_si128(_mm_or_si128(is('?'), is('@')), _mm_or_si128(is('_'), is('~')))));
  // The lowest bit stands for the first byte, so counting trailing zeros gives the offset of the
  // first unsafe byte. The mask clears the upper bits that the inversion sets.
  return ~static_cast<unsigned>(_mm_movemask_epi8(safe)) & 0xFFFFu;
}
#endif

// Lets ConversionState::url skip building a string for a URL that needs no change. It has to
// answer true whenever sanitize_url would alter the text, or the unencoded URL would end up in the
// tree.
bool needs_encoding(std::string_view url) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const std::size_t size = url.size();
  while (i + 16 <= size) {
    const unsigned marks = unsafe_marks(url.data() + i);
    if (marks == 0) {
      i += 16;
      continue;
    }
    i += static_cast<std::size_t>(std::countr_zero(marks));
    if (encodes_at(url, i)) return true;
    // Steps over the '%' and its two characters. encodes_at has checked that they exist, so `i`
    // ends at the size at most, and the next block starts right behind the escape.
    i += 3;
  }
  // A tail shorter than sixteen bytes is tested by reading a block that overlaps bytes already
  // seen. With a size of 20 and `i` at 16, the block starts at 4 and the shift by 12 leaves the
  // bits of bytes 16 to 19. The loop above ended with `i` past size - 16, so the shift lies
  // between 1 and 15.
  if (i < size && size >= 16) {
    // The last sixteen bytes, the ones before `i` masked off.
    const unsigned marks = unsafe_marks(url.data() + size - 16) >> (i - (size - 16));
    if (marks == 0) return false;
    i += static_cast<std::size_t>(std::countr_zero(marks));
    if (encodes_at(url, i)) return true;
    i += 3;
  }
#endif
  // Handles URLs shorter than one block, what follows an escape found in the tail, and builds
  // without SSE2. An escape moves `i` by two here and by one more in the loop header.
  for (; i < url.size(); ++i) {
    if (kUrlSafe[static_cast<unsigned char>(url[i])]) continue;
    if (encodes_at(url, i)) return true;
    i += 2;
  }
  return false;
}

}  // namespace

// Gives a text a lifetime that fits the tree: a view into the page stays as it is, and text from
// elsewhere is copied into the arena. Empty text becomes a view without data.
std::string_view ConversionState::keep(std::string_view text) const {
  if (text.empty()) return {};
  const auto at = reinterpret_cast<std::uintptr_t>(text.data());
  const auto page_start = reinterpret_cast<std::uintptr_t>(page.data());
  // Addresses are compared as integers because ordering pointers into unrelated buffers is not
  // defined. The offset is checked first, so the subtraction from the page size cannot wrap
  // around.
  if (at >= page_start && at - page_start <= page.size() && text.size() <= page.size() - (at - page_start))
    return text;
  return arena.copy(text);
}

hast::List<hast::Node*> ConversionState::wrap(Children nodes, bool loose) {
  return wrap_children(arena, nodes, loose, separator());
}

std::string_view ConversionState::url(std::string_view url) const {
  // sanitize_url returns a temporary string, so its text has to be copied before the view to it is
  // returned.
  return needs_encoding(url) ? copy(sanitize_url(url)) : keep(url);
}

namespace {

using hast::PropertyValue;

hast::OffsetMap copy_offset_map(memory::Arena& arena, mdast::OffsetMap map) {
  return hast::List<hast::OffsetPair>::copy_of(arena, map);
}

hast::List<hast::JsxAttribute> copy_attributes(ConversionState& state,
                                               std::span<const mdast::JsxAttribute> attributes) {
  hast::List<hast::JsxAttribute> out;
  out.reserve(state.arena, attributes.size());
  for (const mdast::JsxAttribute& a : attributes) {
    hast::JsxAttribute copy;
    copy.kind = a.kind == mdast::JsxAttribute::Kind::Attribute ? hast::JsxAttribute::Kind::Attribute
                                                               : hast::JsxAttribute::Kind::ExpressionAttribute;
    switch (a.value_kind) {
      case mdast::JsxAttribute::ValueKind::None: copy.value_kind = hast::JsxAttribute::ValueKind::None; break;
      case mdast::JsxAttribute::ValueKind::String: copy.value_kind = hast::JsxAttribute::ValueKind::String; break;
      case mdast::JsxAttribute::ValueKind::Expression:
        copy.value_kind = hast::JsxAttribute::ValueKind::Expression;
        break;
    }
    copy.name = state.keep(a.name);
    copy.value = state.keep(a.value);
    copy.offset_map = copy_offset_map(state.arena, a.offset_map);
    copy.span = a.span;
    out.push_back(state.arena, copy);
  }
  return out;
}

// Walks the whole tree with an explicit stack, so deep nesting does not use up the call stack. The
// index pairs an identifier with its position in `definitions`; sorting the pairs puts equal
// identifiers in document order, so a lookup meets the earliest definition first.
void collect_definitions(ConversionState& state, const mdast::Node* tree) {
  std::vector<const mdast::Node*> pending;
  pending.reserve(64);
  if (tree != nullptr) pending.push_back(tree);
  while (!pending.empty()) {
    const mdast::Node* node = pending.back();
    pending.pop_back();
    if (node->type == mdast::NodeType::Definition) {
      state.definition_index.emplace_back(node->identifier(), state.definitions.size());
      state.definitions.push_back({node->url(), node->title()});
    }
    // Pushed last child first, so that children come off in document order.
    for (const mdast::Node* child = node->last_child; child != nullptr; child = child->previous)
      pending.push_back(child);
  }
  std::sort(state.definition_index.begin(), state.definition_index.end());
}

const DefinitionEntry& resolve(ConversionState& state, const mdast::Node* reference) {
  // The tree is searched for definitions at the first reference, so a page without references
  // never pays for it. The walk covers the whole tree from its top, which is why a reference may
  // stand before its definition.
  if (!state.definitions_collected) {
    state.definitions_collected = true;
    collect_definitions(state, state.tree);
  }
  const std::string_view identifier = reference->identifier();
  // Compares identifiers alone and finds the first entry not below the name. With entries ("a",
  // 0), ("a", 3) and ("b", 1), looking up "a" gives position 0, so the first of two definitions
  // wins.
  const auto found = std::lower_bound(
      state.definition_index.begin(), state.definition_index.end(), identifier,
      [](const std::pair<std::string_view, std::size_t>& entry, std::string_view name) { return entry.first < name; });
  if (found != state.definition_index.end() && found->first == identifier) return state.definitions[found->second];
  throw InternalError("expected reference to have a corresponding definition");
}

// An empty text counts as white space, since no byte speaks against it; a node of another kind
// does not.
bool is_whitespace_text(const hast::Node& node) {
  if (node.kind != hast::Kind::Text) return false;
  for (char c : node.value)
    if (c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != ' ') return false;
  return true;
}

// A paragraph made up of JSX elements or expressions, with at most white space between them, loses
// its `p`, and its children take its place among the siblings. An element, a space and an
// expression are unwrapped; adding one word keeps the `p`. White space alone keeps it as well,
// because `any_mdx` stays false.
ConversionResult convert_paragraph(ConversionState& state, const mdast::Node* node, Children children) {
  bool any_mdx = false;
  bool only_mdx_or_whitespace = true;
  for (const hast::Node* child : children) {
    if (child->kind == hast::Kind::MdxJsxElement || child->kind == hast::Kind::MdxExpression) {
      any_mdx = true;
    } else if (!is_whitespace_text(*child)) {
      only_mdx_or_whitespace = false;
      break;
    }
  }
  if (!children.empty() && only_mdx_or_whitespace && any_mdx)
    return ConversionResult::fragment(hast::List<hast::Node*>::copy_of(state.arena, children));
  return ConversionResult::node(hast::make_element(state.arena, "p", children, span_of(node)));
}

hast::Node* link_element(ConversionState& state, std::string_view url, std::optional<std::string_view> title,
                         Children children, const mdast::Node* node) {
  hast::Node* a = hast::make_element(state.arena, "a", children, span_of(node));
  // The URL is encoded before the external-link test, so the room reserved below is judged on the
  // same text that goes into `href`.
  const std::string_view href = state.url(url);
  // The link pass gives an external link two more properties: room for
  // them now spares the list a move.
  a->properties.reserve(state.arena, (title ? 2 : 1) + (is_external_link(href) ? 2 : 0));
  a->add_property(state.arena, "href", PropertyValue::of_string(href));
  // The title is tested for presence, not for length, so an empty title still gives a property.
  if (title) a->add_property(state.arena, "title", PropertyValue::of_string(state.keep(*title)));
  return a;
}

hast::Node* image_element(ConversionState& state, std::string_view url, std::string_view alt,
                          std::optional<std::string_view> title, const mdast::Node* node) {
  hast::Node* img = hast::make_element(state.arena, "img", {}, span_of(node));
  img->properties.reserve(state.arena, title ? 3 : 2);
  img->add_property(state.arena, "src", PropertyValue::of_string(state.url(url)));
  // Set even when the text is empty, so an image has an `alt` in either case.
  img->add_property(state.arena, "alt", PropertyValue::of_string(state.keep(alt)));
  if (title) img->add_property(state.arena, "title", PropertyValue::of_string(state.keep(*title)));
  return img;
}

// The code of a block as the `code` element holds it: the value and a line
// feed. When the page has the line feed right after the value, that is the
// same text.
std::string_view code_text(ConversionState& state, std::string_view value) {
  if (value.empty()) return "\n";
  const std::string_view kept = state.keep(value);
  // The same address means that keep found the value inside the page, which makes the offset into
  // the page below valid. For a value at offset 4 of length 1, `end` is 5; if page[5] is a line
  // feed, the view simply grows to two bytes. At the end of the page, or before another byte, the
  // text is built and copied.
  if (kept.data() == value.data()) {
    const std::size_t end = static_cast<std::size_t>(value.data() - state.page.data()) + value.size();
    if (end < state.page.size() && state.page[end] == '\n') return {value.data(), value.size() + 1};
  }
  std::string text(value);
  text += '\n';
  return state.copy(text);
}

std::string_view inline_code_text(ConversionState& state, std::string_view value) {
  // Only a value that spans lines needs new text; otherwise the view from keep is enough.
  if (!holds_any_of<'\r', '\n'>(value)) return state.keep(value);
  return state.copy(replace_line_endings(value));
}

// Indexed by the depth itself, so the "h0" entry keeps the others in their places. A depth of 7 or
// more gets a name built in the arena by heading_tag.
constexpr std::string_view kHeadingTags[] = {"h0", "h1", "h2", "h3", "h4", "h5", "h6"};

std::string_view heading_tag(ConversionState& state, unsigned depth) {
  if (depth < std::size(kHeadingTags)) return kHeadingTags[depth];
  return state.copy(concat({"h", std::to_string(depth)}));
}

// Runs the rule of one node on its already converted children. `children` is a view of the results
// stack and is valid during this call only, so a rule must copy the pointers it keeps. The result
// is one node, a fragment that is spliced in among the siblings, or nothing.
ConversionResult convert_node(ConversionState& state, const mdast::Node* node, const mdast::Node* parent,
                              Children children) {
  using T = mdast::NodeType;
  using R = ConversionResult;
  memory::Arena& arena = state.arena;
  const hast::Span span = span_of(node);
  switch (node->type) {
    case T::Root: {
      // Made without children first, because wrap builds the final list with separators in it;
      // passing `children` here as well would copy them for nothing.
      hast::Node* root = hast::make_root(arena, {}, span);
      root->children = state.wrap(children, false);
      return R::node(root);
    }
    case T::Blockquote: {
      hast::Node* quote = hast::make_element(arena, "blockquote", {}, span);
      // Loose wrapping puts a separator before the first and after the last child too, whereas the
      // root has them only between children.
      quote->children = state.wrap(children, true);
      return R::node(quote);
    }
    case T::Heading: {
      hast::Node* heading = hast::make_element(arena, heading_tag(state, node->depth), {}, span);
      // The anchor pass appends an anchor to each heading of the page's top
      // level: room for it now spares the list a move.
      const bool anchored = parent != nullptr && parent->type == T::Root;
      heading->children = hast::List<hast::Node*>::copy_of(arena, children, anchored ? 1 : 0);
      return R::node(heading);
    }
    case T::Paragraph: return convert_paragraph(state, node, children);
    case T::ThematicBreak: return R::node(hast::make_element(arena, "hr", {}, span));
    case T::Break: {
      // The separator follows `br` as a sibling, so a break gives two nodes to the surrounding
      // element.
      hast::Node* const nodes[] = {hast::make_element(arena, "br", {}, span), state.separator()};
      return R::fragment(hast::List<hast::Node*>::copy_of(arena, nodes));
    }
    // convert_tree makes text nodes itself without coming here, so a change to this rule has to be
    // made there as well.
    case T::Text: return R::node(hast::make_text(arena, state.keep(node->value), span));
    case T::Emphasis: return R::node(hast::make_element(arena, "em", children, span));
    case T::Strong: return R::node(hast::make_element(arena, "strong", children, span));
    case T::Delete: return R::node(hast::make_element(arena, "del", children, span));
    case T::InlineCode: {
      hast::Node* const text[] = {hast::make_text(arena, inline_code_text(state, node->value))};
      return R::node(hast::make_element(arena, "code", text, span));
    }
    case T::Code: {
      hast::Node* const text[] = {hast::make_text(arena, code_text(state, node->value))};
      hast::Node* code = hast::make_element(arena, "code", text, span);
      if (node->lang()) {
        const std::string_view lang = *node->lang();
        // Joined directly in the arena: nine bytes for "language-" and then the name, so "js"
        // takes 11 bytes. The name may hold spaces and still becomes a single entry of the class
        // list.
        char* joined = static_cast<char*>(arena.allocate(9 + lang.size(), 1));
        std::memcpy(joined, "language-", 9);
        std::memcpy(joined + 9, lang.data(), lang.size());
        const std::string_view language(joined, 9 + lang.size());
        code->add_property(arena, "className", PropertyValue::of_space_separated(arena, {language}));
      }
      if (node->meta()) code->add_property(arena, "meta", PropertyValue::of_space_separated(arena, {state.keep(*node->meta())}));
      hast::Node* const pre_children[] = {code};
      return R::node(hast::make_element(arena, "pre", pre_children, span));
    }
    case T::Link: return R::node(link_element(state, node->url(), node->title(), children, node));
    case T::LinkReference: {
      const DefinitionEntry& d = resolve(state, node);
      return R::node(link_element(state, d.url, d.title, children, node));
    }
    case T::Image: return R::node(image_element(state, node->url(), node->alt(), node->title(), node));
    case T::ImageReference: {
      const DefinitionEntry& d = resolve(state, node);
      // The address and title come from the definition, but the alternative text belongs to the
      // reference.
      return R::node(image_element(state, d.url, node->alt(), d.title, node));
    }
    case T::MdxJsxFlowElement:
    case T::MdxJsxTextElement: {
      std::optional<std::string_view> name;
      // An element without a name, as a JSX fragment is, keeps an unset name instead of an empty
      // one.
      if (node->name()) name = state.keep(*node->name());
      hast::Node* element = hast::make_mdx_jsx_element(arena, name, {}, children, span);
      element->mdx->attributes = copy_attributes(state, node->attributes());
      return R::node(element);
    }
    case T::MdxFlowExpression:
    case T::MdxTextExpression:
      return R::node(hast::make_mdx_expression(arena, state.keep(node->value), copy_offset_map(arena, node->offset_map()),
                                               span));
    case T::MdxjsEsm:
      return R::node(
          hast::make_mdxjs_esm(arena, state.keep(node->value), copy_offset_map(arena, node->offset_map()), span));
    case T::List: return convert_list(state, node, children);
    case T::ListItem: return convert_list_item(state, node, parent, children);
    case T::Table: return convert_table(state, node, children);
    case T::TableRow: return convert_row(state, node, parent, children);
    case T::TableCell: return convert_cell(state, node, children);
    case T::FootnoteDefinition: return convert_footnote_definition(state, node, children);
    case T::FootnoteReference: return convert_footnote_reference(state, node);
    // These leave no node behind. A definition's address and title reach the output through the
    // references that resolve to it.
    case T::Definition:
    case T::Html:
    case T::Yaml:
    case T::Toml: return R::nothing();
  }
  unreachable("unknown mdast node type");
}

// How many of the node's children are converted before the node itself.
std::size_t children_to_convert(const mdast::Node* node, const mdast::Node* parent) {
  using T = mdast::NodeType;
  switch (node->type) {
    case T::Root:
    case T::Blockquote:
    case T::Heading:
    case T::Paragraph:
    case T::Emphasis:
    case T::Strong:
    case T::Delete:
    case T::Link:
    case T::LinkReference:
    case T::List:
    case T::ListItem:
    case T::Table:
    case T::TableCell:
    case T::FootnoteDefinition:
    case T::MdxJsxFlowElement:
    // The largest value of the type serves as "no limit"; the walk then ends when the siblings run
    // out.
    case T::MdxJsxTextElement: return static_cast<std::size_t>(-1);
    case T::TableRow: return row_cells_to_convert(node, parent);
    // With 0 the walk never enters the node, so its rule gets an empty list even if the node has
    // children in the Markdown tree.
    default: return 0;
  }
}

// One node being converted: its children are converted first, one after the
// other, each on its own frame, and their results collect on the shared
// results stack from `base` on; then the node's rule runs on them.
struct Frame {
  const mdast::Node* node;
  const mdast::Node* parent;
  const mdast::Node* next_child;
  // How many more children may be converted; the walk stops at this limit even if `next_child` is
  // still set.
  std::size_t remaining;
  // The size of the results stack when the node was opened. What lies above it when the node is
  // finished comes from its own children.
  std::size_t base;
};

// The converted top level of the tree.
std::vector<hast::Node*> convert_tree(ConversionState& state, const mdast::Node* tree) {
  // Both from the last page's conversion on this thread (see spare_vector.h),
  // with room for most pages, so that neither grows.
  std::vector<Frame> stack = memory::take_spare<Frame>();
  std::vector<hast::Node*> results = memory::take_spare<hast::Node*>();
  stack.reserve(32);
  results.reserve(256);
  auto open = [&](const mdast::Node* node, const mdast::Node* parent) {
    // Pushed before the items are converted and popped after the list's own rule has run, so the
    // innermost open list is at the back during both. Nested lists stack up in the same way.
    if (node->type == mdast::NodeType::List) state.open_lists.push_back(list_is_loose(node));
    stack.push_back({node, parent, node->first_child, children_to_convert(node, parent), results.size()});
  };
  auto add_result = [&](const ConversionResult& converted) {
    if (converted.kind == ConversionResult::Kind::Node) {
      results.push_back(converted.single);
    } else if (converted.kind == ConversionResult::Kind::Fragment) {
      results.insert(results.end(), converted.nodes.begin(), converted.nodes.end());
    }
  };
  open(tree, nullptr);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next_child != nullptr && top.remaining > 0) {
      const mdast::Node* child = top.next_child;
      // The frame is moved on before anything is opened: open pushes onto `stack`, which may move
      // its storage and leave `top` dangling.
      top.next_child = child->next;
      --top.remaining;
      // Texts, the most common nodes, are leaves: made right here, as their
      // rule makes them, without a frame of their own.
      if (child->type == mdast::NodeType::Text) {
        results.push_back(hast::make_text(state.arena, state.keep(child->value), span_of(child)));
        continue;
      }
      // So are code, breaks, images and the like, whose rule is run at once
      // (a list, even an empty one, is opened for its looseness).
      if (child->type != mdast::NodeType::List &&
          (child->first_child == nullptr || children_to_convert(child, top.node) == 0)) {
        add_result(convert_node(state, child, top.node, {}));
        continue;
      }
      open(child, top.node);
      continue;
    }
    // A copy, since the pop ends the life of the frame that `top` refers to.
    const Frame done = top;
    stack.pop_back();
    // The rule copies what it keeps of the children into the arena, so the
    // stack may drop them right after.
    const Children children(results.data() + done.base, results.size() - done.base);
    const ConversionResult converted = convert_node(state, done.node, done.parent, children);
    if (done.node->type == mdast::NodeType::List) state.open_lists.pop_back();
    // Cutting back must come before adding the result. With a base of 3 and five results, the rule
    // saw the last two; the stack returns to three and the converted node becomes the fourth, as a
    // child of the enclosing node.
    results.resize(done.base);
    add_result(converted);
  }
  // Only the frame stack is handed back here; the results go to the caller, which gives them back
  // once it has built the root.
  memory::keep_spare(stack);
  return results;
}

}  // namespace

}  // namespace to_hast

// Puts the separator between nodes, and with `loose` around them too. The same separator node is
// used in each gap, so it appears several times in the tree, and changing it in one place changes
// it in the others.
hast::List<hast::Node*> wrap_children(memory::Arena& arena, std::span<hast::Node* const> nodes, bool loose,
                                      hast::Node* separator) {
  // The exact final size, so the list is allocated once: three nodes need 5 places, or 7 when
  // loose. No nodes give an empty list, or a single separator when loose.
  std::size_t size = nodes.empty() ? 0 : nodes.size() * 2 - 1;
  if (loose) size += nodes.empty() ? 1 : 2;
  hast::List<hast::Node*> out;
  if (size == 0) return out;
  out.reserve(arena, size);
  if (loose) out.push_back(arena, separator);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) out.push_back(arena, separator);
    out.push_back(arena, nodes[i]);
  }
  if (loose && !nodes.empty()) out.push_back(arena, separator);
  return out;
}

// Percent-encodes what may not stand in a URL and leaves existing escapes alone, so encoding a URL
// twice changes nothing more. "a b%20%" becomes "a%20b%20%25": the space is encoded, the escape is
// copied whole, and the last '%', with nothing after it, is encoded itself.
std::string sanitize_url(std::string_view url) {
  using to_hast::is_alnum;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  // Non-ASCII characters are encoded byte by byte, so working on bytes
  // gives the same result as working on characters.
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (c == '%' && i + 2 < url.size() && is_alnum(static_cast<unsigned char>(url[i + 1])) &&
        is_alnum(static_cast<unsigned char>(url[i + 2]))) {
      out.append(url.substr(i, 3));
      i += 2;
    } else if (to_hast::is_url_safe(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high four bits come first, then the low four: a space, 0x20, gives '2' and '0'.
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string replace_line_endings(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r') {
      // Skips the line feed of a CR LF pair so that the pair gives one space: "a\r\nb\nc" becomes
      // "a b c".
      if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
      out += ' ';
    } else if (value[i] == '\n') {
      out += ' ';
    } else {
      out += value[i];
    }
  }
  return out;
}

// Without a tree the result is an empty root, so `root` is set either way. A reference that has no
// definition makes the conversion throw an InternalError.
hast::Tree mdast_util_to_hast(const mdast::Node* tree, std::string_view page) {
  using namespace to_hast;
  hast::Tree out;
  if (tree == nullptr) {
    out.root = hast::make_root(out.arena);
    return out;
  }
  ConversionState state(out.arena, page);
  state.tree = tree;
  std::vector<hast::Node*> converted = convert_tree(state, tree);
  // A Markdown root converts to exactly one root node, which is used directly. When the conversion
  // starts from another node, such as a lone paragraph, or gives several nodes or none, a root is
  // made around the result.
  if (converted.size() == 1 && converted.front()->kind == hast::Kind::Root) {
    out.root = converted.front();
  } else {
    out.root = hast::make_root(out.arena, converted, span_of(tree));
  }
  memory::keep_spare(converted);
  // Checked after the walk, because the calls are known only once the page has been converted. The
  // section goes behind the content, with a separator on either side of it.
  if (!state.footnoteCalls.empty()) {
    hast::Node* section = footnote_section(state);
    hast::List<hast::Node*>& children = out.root->children;
    children.push_back(out.arena, state.separator());
    children.push_back(out.arena, section);
    children.push_back(out.arena, state.separator());
  }
  return out;
}

}  // namespace tavelle
