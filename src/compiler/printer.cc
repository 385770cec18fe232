#include "compiler/printer.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "compiler/script_utils.h"
#include "ecmascript/printer.h"

namespace tavelle {

namespace {

using ecmascript::Node;
using ecmascript::NodeKind;

// JSX nested deeper than this many elements is printed in pieces: the
// engine's printer recurses per level, and a page may nest far deeper than
// a thread-pool stack allows. Below the cut a piece stands in for the
// subtree as a JSX text holding a marker, and the subtree is printed on its
// own and spliced in.
constexpr std::uint32_t kPieceDepth = 256;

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
std::vector<Piece> cut_deep_jsx(Node* module, memory::Arena& arena) {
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
        } else if (depth >= kPieceDepth && is_jsx_container(child)) {
          Node* placeholder = b.jsx_text({});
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

// The printed form of a JSX subtree as it stands among JSX children;
// nothing when it is too deep for the stack.
std::optional<std::string> print_piece(Node* subtree, memory::Arena& arena) {
  ecmascript::Builder b(arena);
  Node* fragment = b.node(NodeKind::JSXFragment);
  fragment->a = b.node(NodeKind::JSXOpeningFragment);
  fragment->b = b.node(NodeKind::JSXClosingFragment);
  fragment->list.push_back(arena, subtree);
  std::optional<std::string> text = ecmascript::print(fragment);
  // "<>" + piece + "</>"
  if (text && text->size() >= 5 && text->compare(0, 2, "<>") == 0 && text->compare(text->size() - 3, 3, "</>") == 0) {
    return text->substr(2, text->size() - 5);
  }
  return text;
}

// Replaces the markers by the pieces they stand for, pieces inside pieces
// included, without recursion.
std::string splice(const std::string& outer, const std::vector<std::string>& printed) {
  std::string out;
  out.reserve(outer.size());
  struct Cursor {
    const std::string* text;
    std::size_t at;
  };
  std::vector<Cursor> stack{{&outer, 0}};
  while (!stack.empty()) {
    Cursor& cursor = stack.back();
    const std::string& text = *cursor.text;
    std::size_t start = text.find('\x01', cursor.at);
    if (start == std::string::npos) {
      out.append(text, cursor.at, std::string::npos);
      stack.pop_back();
      continue;
    }
    std::size_t stop = text.find('\x02', start);
    out.append(text, cursor.at, start - cursor.at);
    std::size_t index = std::stoul(text.substr(start + 1, stop - start - 1));
    cursor.at = stop + 1;
    stack.push_back({&printed[index], 0});
  }
  return out;
}

// Replaces every byte sequence that is not UTF-8 by U+FFFD.
std::string valid_utf8(std::string text) {
  auto continuation = [&](std::size_t i) {
    return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  std::size_t i = 0;
  bool valid = true;
  std::string out;
  while (i < text.size()) {
    // Runs of ASCII, eight bytes at a time.
    if (valid) {
      while (i + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if ((word & 0x8080808080808080ull) != 0) break;
        i += 8;
      }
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
      ++i;
      continue;
    }
    if (!valid) out.append(text, i, length);
    i += length;
  }
  return valid ? text : out;
}

}  // namespace

std::optional<std::string> printProgram(ScriptProgram& program) {
  if (program.module == nullptr) return std::string();
  std::vector<Piece> pieces = cut_deep_jsx(program.module, program.arena);
  std::optional<std::string> text = ecmascript::print(program.module);
  if (!text) return std::nullopt;
  if (!pieces.empty()) {
    std::vector<std::string> printed;
    printed.reserve(pieces.size());
    for (const Piece& piece : pieces) {
      std::optional<std::string> piece_text = print_piece(piece.subtree, program.arena);
      if (!piece_text) return std::nullopt;
      printed.push_back(std::move(*piece_text));
    }
    *text = splice(*text, printed);
  }
  return valid_utf8(std::move(*text));
}

}  // namespace tavelle
