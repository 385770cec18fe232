#include "hast_to_html/hast_to_html.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "memory/spare_vector.h"
#include "utils/byte_scan.h"
#include "utils/text_writer.h"

namespace tavelle {

namespace {

void append_reference(TextWriter& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += "&quot;"; break;
  }
}

template <char... Special>
constexpr bool is_special(char c) {
  return ((c == Special) || ...);
}


// Appends `value` with each of the bytes `Special...` replaced by its
// character reference. The text is copied in the same pass that looks for
// those bytes: sixteen bytes at a time, each block stored whole, and the
// last one or two (possibly overlapping) words of a short text at once.
template <char... Special>
void append_escaped(TextWriter& out, std::string_view value) {
  const char* const text = value.data();
  const std::size_t size = value.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  if (size >= 16) {
    // The output ends with text[run, i) as it stands: no reference among it.
    std::size_t run = 0;
    while (i + 16 <= size) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      char* to = out.room(16);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
      const unsigned marks = static_cast<unsigned>(_mm_movemask_epi8((_mm_cmpeq_epi8(block, _mm_set1_epi8(Special)) | ...)));
      if (marks == 0) {
        out.end_at(to + 16);
        i += 16;
        continue;
      }
      const auto k = static_cast<std::size_t>(std::countr_zero(marks));
      out.end_at(to + k);
      append_reference(out, text[i + k]);
      i += k + 1;
      run = i;
    }
    if (i == size) return;
    if (run + 16 <= size) {
      // The last sixteen bytes as one block, stored over the copy of the
      // bytes before `i` that it repeats.
      const std::size_t back = i - (size - 16);
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + size - 16));
      const unsigned marks = static_cast<unsigned>(_mm_movemask_epi8((_mm_cmpeq_epi8(block, _mm_set1_epi8(Special)) | ...)));
      if ((marks >> back) == 0) {
        char* to = out.room(size - i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to - back), block);
        out.end_at(to + (size - i));
        return;
      }
    }
  } else
#endif
      if (size >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, text, 8);
    std::memcpy(&tail, text + size - 8, 8);
    if (!word_has<Special...>(head) && !word_has<Special...>(tail)) {
      char* to = out.room(size);
      std::memcpy(to, &head, 8);
      std::memcpy(to + size - 8, &tail, 8);
      out.end_at(to + size);
      return;
    }
  } else if (size >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, text, 4);
    std::memcpy(&tail, text + size - 4, 4);
    if (!word_has<Special...>(std::uint64_t{head} | std::uint64_t{tail} << 32)) {
      char* to = out.room(size);
      std::memcpy(to, &head, 4);
      std::memcpy(to + size - 4, &tail, 4);
      out.end_at(to + size);
      return;
    }
  }
  // The rest byte by byte.
  char* to = out.room(size - i);
  for (; i < size; ++i) {
    const char c = text[i];
    if (!is_special<Special...>(c)) {
      *to++ = c;
      continue;
    }
    out.end_at(to);
    append_reference(out, c);
    to = out.room(size - i - 1);
  }
  out.end_at(to);
}

void append_text(TextWriter& out, std::string_view value) { append_escaped<'&', '<', '>'>(out, value); }

void append_attribute_value(TextWriter& out, std::string_view value) { append_escaped<'&', '"'>(out, value); }

// Copies `size` bytes, at least one word and at most two, as the first and
// the last word (which overlap when there are fewer than two words).
template <typename Word>
inline void copy_first_and_last_word(char* to, const char* from, std::size_t size) {
  Word head, tail;
  std::memcpy(&head, from, sizeof(Word));
  std::memcpy(&tail, from + size - sizeof(Word), sizeof(Word));
  std::memcpy(to, &head, sizeof(Word));
  std::memcpy(to + size - sizeof(Word), &tail, sizeof(Word));
}

// Copies a name to `to`: names are short, and a short one is copied in one
// or two moves instead of a library call.
inline void copy_name(char* to, std::string_view name) {
  const char* from = name.data();
  const std::size_t size = name.size();
  if (size > 16) {
    std::memcpy(to, from, size);
  } else if (size >= 8) {
    copy_first_and_last_word<std::uint64_t>(to, from, size);
  } else if (size >= 4) {
    copy_first_and_last_word<std::uint32_t>(to, from, size);
  } else if (size >= 2) {
    copy_first_and_last_word<std::uint16_t>(to, from, size);
  } else if (size == 1) {
    *to = *from;
  }
}

void append_start_tag(TextWriter& out, const hast::Node& element) {
  const std::string_view tag = element.tag_name;
  char* to = out.room(tag.size() + 2);
  *to++ = '<';
  copy_name(to, tag);
  to += tag.size();
  if (element.properties.empty()) {
    *to = '>';
    out.end_at(to + 1);
    return;
  }
  out.end_at(to);
  for (const hast::Property& property : element.properties) {
    if (property.name == "className") continue;
    const std::string_view name = property.name;
    to = out.room(name.size() + 3);
    *to++ = ' ';
    copy_name(to, name);
    to += name.size();
    to[0] = '=';
    to[1] = '"';
    out.end_at(to + 2);
    switch (property.value.kind) {
      case hast::PropertyValue::Kind::Boolean: out += property.value.boolean ? "true" : "false"; break;
      case hast::PropertyValue::Kind::String: append_attribute_value(out, property.value.string); break;
      case hast::PropertyValue::Kind::CommaSeparated:
      case hast::PropertyValue::Kind::SpaceSeparated: break;
    }
    out += '"';
  }
  out += '>';
}

void append_end_tag(TextWriter& out, const hast::Node& element) {
  const std::string_view tag = element.tag_name;
  char* to = out.room(tag.size() + 3);
  to[0] = '<';
  to[1] = '/';
  copy_name(to + 2, tag);
  to[tag.size() + 2] = '>';
  out.end_at(to + tag.size() + 3);
}

}  // namespace

std::string to_html(const hast::Node& tree) {
  // The html of a page is about as long as the page, which the root spans:
  // room for half as much again makes growing rare. It is written in the
  // thread's spare buffer (a large page's in pieces), and the result holds
  // just the html.
  TextWriter out(tree.span ? tree.span.end + std::size_t{tree.span.end} / 2 : 0, true, true);
  // The roots and elements whose children are being written, outermost
  // first, each with the children still to write; the innermost is kept in
  // `node`, `next` and `end` instead. The tree itself is the one child of
  // none.
  struct Open {
    const hast::Node* node;
    hast::Node* const* next;
    hast::Node* const* end;
  };
  std::vector<Open> open = memory::take_spare<Open>();  // the last page's, on this thread
  open.reserve(64);
  hast::Node* const top[] = {const_cast<hast::Node*>(&tree)};
  const hast::Node* node = nullptr;
  hast::Node* const* next = top;
  hast::Node* const* end = top + 1;
  while (true) {
    if (next == end) {
      if (node != nullptr && node->kind == hast::Kind::Element) append_end_tag(out, *node);
      if (open.empty()) break;
      node = open.back().node;
      next = open.back().next;
      end = open.back().end;
      open.pop_back();
      continue;
    }
    const hast::Node& child = **next++;
    switch (child.kind) {
      case hast::Kind::Text: append_text(out, child.value); break;
      case hast::Kind::Element:
        if (child.tag_name == "style" || child.tag_name == "script") break;
        append_start_tag(out, child);
        if (child.children.empty()) {
          append_end_tag(out, child);
          break;
        }
        [[fallthrough]];
      case hast::Kind::Root:
        if (child.children.empty()) break;
        open.push_back({node, next, end});
        node = &child;
        next = child.children.begin();
        end = child.children.end();
        break;
      case hast::Kind::Doctype:
      case hast::Kind::Comment:
      case hast::Kind::MdxJsxElement:
      case hast::Kind::MdxjsEsm:
      case hast::Kind::MdxExpression: break;
    }
  }
  memory::keep_spare(open);
  // A page's html too large for the spare buffer was written in pieces,
  // put together at its size; the room a single piece did not use is not
  // kept with the result, which lives while the page's code is written.
  std::string html = out.take();
  if (html.capacity() - html.size() > html.size() / 8) html.shrink_to_fit();
  return html;
}

}  // namespace tavelle
