#include "compiler/printer.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "compiler/script_utils.h"
#include "ecmascript/printer.h"

namespace tavelle {

namespace {

using ecmascript::Mapping;
using ecmascript::Node;
using ecmascript::NodeKind;

// JSX nested deeper than this many elements is printed in pieces: the
// engine's printer recurses per level, and a page may nest far deeper than
// a thread-pool stack allows. Below the cut a piece stands in for the
// subtree as a JSX text holding a marker, and the subtree is printed on its
// own and spliced in.
constexpr std::uint32_t kPieceDepth = 256;
// Recording mappings takes one more frame per level: the pieces are cut
// twice as often then, so a page prints on the same stacks either way.
constexpr std::uint32_t kMappedPieceDepth = kPieceDepth / 2;

bool is_jsx_container(const Node* n) { return n->kind == NodeKind::JSXElement || n->kind == NodeKind::JSXFragment; }

// The marker of piece `index`. Byte 1 appears nowhere else in the printed
// code: string literals escape it, and the two places printed raw (JSX
// attribute strings and JSX text) are rewritten below when they hold it.
std::string marker(std::size_t index) {
  std::string text(1, '\x01');
  text += std::to_string(index);
  text += '\x02';
  return text;
}

bool holds_marker_byte(std::string_view text) { return text.find('\x01') != std::string_view::npos; }

// The string that a JSX text child stands for: lines trimmed of the white
// space next to their line breaks, empty lines dropped, the rest joined with
// one space.
std::string jsx_text_value(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (i > 0) line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t")));
    if (i + 1 < lines.size()) {
      std::size_t last = line.find_last_not_of(" \t");
      line = last == std::string_view::npos ? std::string_view() : line.substr(0, last + 1);
    }
    if (line.empty()) continue;
    if (!out.empty()) out += ' ';
    out += line;
  }
  return out;
}

// Moves a raw-printed string that holds byte 1 into a string literal, where
// the printer escapes it; the value stays the same.
void escape_marker_byte(Node* n, ecmascript::Builder& b) {
  if (n->kind == NodeKind::JSXAttribute && n->b != nullptr && n->b->is_string_literal() &&
      holds_marker_byte(n->b->str)) {
    Node* container = b.node(NodeKind::JSXExpressionContainer);
    container->a = n->b;
    n->b = container;
  } else if (n->kind == NodeKind::JSXText && holds_marker_byte(n->str)) {
    n->kind = NodeKind::JSXExpressionContainer;
    n->a = b.string_literal(jsx_text_value(n->str));
    n->str = n->str2 = {};
  }
}

struct Piece {
  Node* placeholder;  // the JSX text standing in for the subtree
  Node* subtree;
};

// Cuts deep JSX into pieces and moves marker bytes out of raw strings;
// returns the pieces in the order they were cut. Spans are left as they are.
std::vector<Piece> cut_deep_jsx(Node* module, memory::Arena& arena, std::uint32_t piece_depth) {
  std::vector<Piece> pieces;
  struct Item {
    Node* node;
    std::uint32_t jsx_depth;  // JSX elements above it within its piece
  };
  std::vector<Item> work{{module, 0}};
  ecmascript::Builder b(arena);
  auto push = [&work](Node* child, std::uint32_t depth) {
    if (child != nullptr) work.push_back({child, depth});
  };
  while (!work.empty()) {
    const Item item = work.back();
    work.pop_back();
    Node* n = item.node;
    if (is_jsx_container(n)) {
      // Names and the closing element hold nothing to cut or escape; the
      // attributes and text children are handled here, without a visit.
      const std::uint32_t depth = item.jsx_depth + 1;
      if (n->kind == NodeKind::JSXElement) {
        for (Node* attribute : n->a->list) {
          if (attribute->kind == NodeKind::JSXAttribute) {
            escape_marker_byte(attribute, b);
            if (attribute->b != nullptr && !attribute->b->is_string_literal()) push(attribute->b, depth);
          } else {
            push(attribute->a, depth);
          }
        }
      }
      for (std::uint32_t i = 0; i < n->list.size; ++i) {
        Node* child = n->list.items[i];
        if (child == nullptr) continue;
        if (child->kind == NodeKind::JSXText) {
          escape_marker_byte(child, b);
          if (child->kind != NodeKind::JSXText) push(child, depth);
        } else if (child->kind == NodeKind::JSXExpressionContainer && child->a->kind == NodeKind::Literal) {
          // `{"text"}`: the printer escapes string literals itself.
        } else if (depth >= piece_depth && is_jsx_container(child)) {
          // The placeholder stands where the subtree's text goes, so the
          // text after it maps back to the parent again.
          Node* placeholder = b.node(NodeKind::JSXText, child->span);
          pieces.push_back({placeholder, child});
          n->list.items[i] = placeholder;
          work.push_back({child, 0});
        } else {
          work.push_back({child, depth});
        }
      }
      continue;
    }
    escape_marker_byte(n, b);
    const std::uint32_t depth = item.jsx_depth;
    push(n->a, depth);
    push(n->b, depth);
    push(n->c, depth);
    push(n->d, depth);
    for (const ecmascript::NodeList* list : {&n->list, &n->list2})
      for (Node* child : *list) push(child, depth);
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string text = marker(i);
    pieces[i].placeholder->str = arena.copy(text);
    pieces[i].placeholder->str2 = pieces[i].placeholder->str;
  }
  return pieces;
}

// Printed text with the mappings recorded for it (empty when not asked for).
struct Printed {
  std::string text;
  std::vector<Mapping> mappings;
};

// The printed form of a JSX subtree as it stands among JSX children;
// nothing when it is too deep for the stack.
std::optional<Printed> print_piece(Node* subtree, memory::Arena& arena, bool mapped) {
  ecmascript::Builder b(arena);
  Node* fragment = b.node(NodeKind::JSXFragment);
  fragment->a = b.node(NodeKind::JSXOpeningFragment);
  fragment->b = b.node(NodeKind::JSXClosingFragment);
  fragment->list.push_back(arena, subtree);
  Printed piece;
  std::optional<std::string> text = ecmascript::print(fragment, mapped ? &piece.mappings : nullptr);
  if (!text) return std::nullopt;
  piece.text = std::move(*text);
  // "<>" + piece + "</>"
  const std::size_t size = piece.text.size();
  if (size >= 5 && piece.text.compare(0, 2, "<>") == 0 && piece.text.compare(size - 3, 3, "</>") == 0) {
    piece.text = piece.text.substr(2, size - 5);
    for (Mapping& mapping : piece.mappings) {
      mapping.generated = std::min(mapping.generated - std::min<std::size_t>(mapping.generated, 2), size - 5);
    }
  }
  return piece;
}

// Replaces the markers by the pieces they stand for, pieces inside pieces
// included, without recursion; the mappings of each text move with it.
Printed splice(const Printed& outer, const std::vector<Printed>& printed) {
  Printed out;
  out.text.reserve(outer.text.size());
  struct Cursor {
    const Printed* printed;
    std::size_t at;
    std::size_t next_mapping;
  };
  // Copies text [cursor.at, end) and the mappings up to `end` (included:
  // a mapping at the end of a piece or before a marker holds for what comes
  // next, until the next one replaces it).
  auto copy = [&out](Cursor& cursor, std::size_t end) {
    const std::vector<Mapping>& mappings = cursor.printed->mappings;
    for (; cursor.next_mapping < mappings.size() && mappings[cursor.next_mapping].generated <= end;
         ++cursor.next_mapping) {
      Mapping mapping = mappings[cursor.next_mapping];
      mapping.generated = out.text.size() + (std::max(mapping.generated, cursor.at) - cursor.at);
      ecmascript::add_mapping(out.mappings, mapping);
    }
    out.text.append(cursor.printed->text, cursor.at, end - cursor.at);
  };
  std::vector<Cursor> stack{{&outer, 0, 0}};
  while (!stack.empty()) {
    Cursor& cursor = stack.back();
    const std::string& text = cursor.printed->text;
    std::size_t start = text.find('\x01', cursor.at);
    if (start == std::string::npos) {
      copy(cursor, text.size());
      stack.pop_back();
      continue;
    }
    std::size_t stop = text.find('\x02', start);
    copy(cursor, start);
    std::size_t index = std::stoul(text.substr(start + 1, stop - start - 1));
    cursor.at = stop + 1;
    stack.push_back({&printed[index], 0, 0});
  }
  return out;
}

// The offset of the first byte at or after `i` that is not ASCII, or the
// text's size: sixty-four bytes at a time, then sixteen (SSE2), then eight.
std::size_t skip_ascii(std::string_view text, std::size_t i) {
  const char* data = text.data();
  const std::size_t size = text.size();
#if defined(__SSE2__)
  const auto load = [&](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)); };
  while (i + 64 <= size) {
    const __m128i any = _mm_or_si128(_mm_or_si128(load(i), load(i + 16)), _mm_or_si128(load(i + 32), load(i + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
    i += 64;
  }
  for (; i + 16 <= size; i += 16) {
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(load(i)));
    if (high != 0) return i + static_cast<std::size_t>(std::countr_zero(high));
  }
#endif
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  while (i < size && static_cast<unsigned char>(data[i]) < 0x80) ++i;
  return i;
}

}  // namespace

// Replaces every byte sequence that is not UTF-8 by U+FFFD; the mappings
// move with the bytes they point at.
std::string validUtf8(std::string text, std::vector<Mapping>& mappings) {
  auto continuation = [&](std::size_t i) {
    return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  std::size_t i = 0;
  bool valid = true;
  std::string out;
  std::vector<std::size_t> replaced;  // offsets of the bytes replaced
  while (i < text.size()) {
    if (valid) {
      i = skip_ascii(text, i);
      if (i >= text.size()) break;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (c < 0x80) {
      length = 1;
    } else if (c >= 0xC2 && c <= 0xDF && continuation(i + 1)) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
      unsigned char d = static_cast<unsigned char>(text[i + 1]);
      if (!(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0)) length = 3;
    } else if (c >= 0xF0 && c <= 0xF4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
      unsigned char d = static_cast<unsigned char>(text[i + 1]);
      if (!(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90)) length = 4;
    }
    if (length == 0) {
      if (valid) {
        out.assign(text, 0, i);
        valid = false;
      }
      out += "\xEF\xBF\xBD";
      if (!mappings.empty()) replaced.push_back(i);
      ++i;
      continue;
    }
    if (!valid) out.append(text, i, length);
    i += length;
  }
  if (valid) return text;
  // Each replacement is two bytes longer than the byte it replaced.
  std::size_t before = 0;
  for (Mapping& mapping : mappings) {
    while (before < replaced.size() && replaced[before] < mapping.generated) ++before;
    mapping.generated += 2 * before;
  }
  return out;
}

std::uint32_t jsxPieceDepth(bool mapped) { return mapped ? kMappedPieceDepth : kPieceDepth; }

std::optional<std::string> printProgram(ScriptProgram& program, std::vector<ecmascript::Mapping>* mappings,
                                        std::size_t expected_size) {
  if (mappings != nullptr) mappings->clear();
  if (program.module == nullptr) return std::string();
  // The mappings are recorded in the caller's storage.
  Printed whole;
  if (mappings != nullptr) whole.mappings = std::move(*mappings);
  const std::uint32_t piece_depth = jsxPieceDepth(mappings != nullptr);
  // A tree known to be shallow enough and without byte 1 in raw text has
  // nothing to cut or move: the walk is left out.
  std::vector<Piece> pieces;
  if (program.jsx_depth_bound >= piece_depth || !program.raw_text_without_byte_1)
    pieces = cut_deep_jsx(program.module, program.arena, piece_depth);
  std::optional<std::string> text = ecmascript::print(program.module, mappings ? &whole.mappings : nullptr, expected_size);
  if (!text) return std::nullopt;
  whole.text = std::move(*text);
  if (!pieces.empty()) {
    std::vector<Printed> printed;
    printed.reserve(pieces.size());
    for (const Piece& piece : pieces) {
      std::optional<Printed> piece_text = print_piece(piece.subtree, program.arena, mappings != nullptr);
      if (!piece_text) return std::nullopt;
      printed.push_back(std::move(*piece_text));
    }
    whole = splice(whole, printed);
  }
  std::string code = validUtf8(std::move(whole.text), whole.mappings);
  if (mappings != nullptr) *mappings = std::move(whole.mappings);
  return code;
}

}  // namespace tavelle
