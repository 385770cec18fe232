/*
 * Turns a syntax tree back into ECMAScript or JSX source text, with parentheses wherever
 * precedence or position would change how the text is read. print() sets up one Printer and hands
 * it the statements of a Program, or a single node. From there statement() and expression() call
 * each other down the tree and append to one shared writer, while a required precedence and
 * context flags travel down as arguments. When mappings are wanted, a node's text is bracketed by
 * two position records, and the current source position is saved and restored around it. The
 * recursion checks the thread's stack as it goes; running short throws, and print() then returns
 * no text.
 */
#include "ecmascript/printer.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "utils/byte_scan.h"
#include "utils/stack_limit.h"
#include "utils/text_writer.h"

namespace tavelle::ecmascript {

namespace {

// Operator precedence, loosest first.
enum Prec : int {
  // The level for places closed off by their own brackets or a semicolon: no expression has a
  // lower precedence, so none gets parentheses there.
  kLowest = 0,
  kComma,
  kAssign,  // assignment, arrow functions, yield, spread
  kConditional,
  kCoalesce,
  kLogicalOr,
  kLogicalAnd,
  kBitOr,
  kBitXor,
  kBitAnd,
  kEquality,
  kRelational,
  kShift,
  kAdditive,
  kMultiplicative,
  kExponent,
  kPrefixOp,
  kPostfixOp,
  // The level asked of the callee of `new`. Calls sit above it and would pass unwrapped, which is
  // why kNoCall exists beside the level.
  kNew,
  kCall,
  kMember,
  kPrimary,
};

// Context flags handed down to an expression.
enum : unsigned {
  kNoIn = 1,    // inside a for-loop head: a bare `in` would end the init
  kNoCall = 2,  // the callee of `new`: a call would take the arguments
};

// The levels must stay consecutive integers: the right operand of a left-associative operator is
// printed at this result plus one, so equal precedence gets parentheses there and any tighter
// operator does not.
int binary_prec(BinaryOp op) {
  switch (op) {
    case BinaryOp::Coalesce: return kCoalesce;
    case BinaryOp::Or: return kLogicalOr;
    case BinaryOp::And: return kLogicalAnd;
    case BinaryOp::BitOr: return kBitOr;
    case BinaryOp::BitXor: return kBitXor;
    case BinaryOp::BitAnd: return kBitAnd;
    case BinaryOp::Equal: case BinaryOp::NotEqual: case BinaryOp::StrictEqual: case BinaryOp::StrictNotEqual:
      return kEquality;
    case BinaryOp::Less: case BinaryOp::Greater: case BinaryOp::LessEqual: case BinaryOp::GreaterEqual:
    case BinaryOp::Instanceof: case BinaryOp::In:
      return kRelational;
    case BinaryOp::ShiftLeft: case BinaryOp::ShiftRight: case BinaryOp::ShiftRightUnsigned: return kShift;
    case BinaryOp::Add: case BinaryOp::Subtract: return kAdditive;
    case BinaryOp::Multiply: case BinaryOp::Divide: case BinaryOp::Remainder: return kMultiplicative;
    case BinaryOp::Exponent: return kExponent;
  }
  // Reached only when `op` holds a value outside the enumerators above.
  return kLowest;
}

// How tightly the printed form of `n` binds. expression_text() adds parentheses when this is below
// the level its caller asks for, so a kind placed too high here loses parentheses it needs, and
// one placed too low gains needless ones.
int precedence_of(const Node* n) {
  switch (n->kind) {
    case NodeKind::SequenceExpression: return kComma;
    case NodeKind::AssignmentExpression:
    case NodeKind::AssignmentPattern:
    case NodeKind::ArrowFunctionExpression:
    case NodeKind::YieldExpression:
      return kAssign;
    case NodeKind::ConditionalExpression: return kConditional;
    case NodeKind::BinaryExpression:
    case NodeKind::LogicalExpression:
      return binary_prec(static_cast<BinaryOp>(n->op));
    case NodeKind::UnaryExpression:
    case NodeKind::AwaitExpression:
      return kPrefixOp;
    // `++x` binds like a unary operator while `x++` binds tighter, so the two forms of one node
    // kind differ.
    case NodeKind::UpdateExpression: return n->has(kPrefix) ? kPrefixOp : kPostfixOp;
    case NodeKind::NewExpression:
    case NodeKind::CallExpression:
    case NodeKind::ChainExpression:
    case NodeKind::ImportExpression:
      return kCall;
    case NodeKind::MemberExpression:
    case NodeKind::TaggedTemplateExpression:
    case NodeKind::MetaProperty:
      return kMember;
    case NodeKind::Literal:
      // A negative number prints with a leading minus and so binds like a unary expression: as the
      // object of a member it becomes `(-1).x`. The sign bit is tested as well because -0 is not
      // less than zero.
      if (n->literal_type() == LiteralType::Number && (n->num < 0 || std::signbit(n->num))) return kPrefixOp;
      return kPrimary;
    // Kinds that bring their own delimiters or are single tokens. Functions, classes and object
    // literals land here too; where their first token is a problem, starts_ambiguously() decides,
    // not precedence.
    default: return kPrimary;
  }
}

// Whether an expression statement (or similar position) would begin with a
// token that changes how it is read: `{`, `function`, `class`, `let`.
enum class Start { Statement, ExportDefault, ArrowBody, ForInit };

// Follows the left edge of the expression to its first token. For `{}.x = 1` it goes from the
// assignment to the member to the object and answers true, and the caller then wraps the whole
// expression. Parentheses that precedence will add on the way are not considered, so a true answer
// can lead to a redundant pair but not to a wrong reading.
bool starts_ambiguously(const Node* e, Start where) {
  while (e != nullptr) {
    switch (e->kind) {
      case NodeKind::ObjectExpression:
      case NodeKind::ObjectPattern:
        // A brace opens a block at the start of a statement or an arrow body; after `export
        // default` or in a for head it is still an object.
        return where == Start::Statement || where == Start::ArrowBody;
      case NodeKind::FunctionExpression:
      case NodeKind::ClassExpression:
        // At these two places the keyword would start a declaration. An arrow body or a for head
        // reads it as an expression.
        return where == Start::Statement || where == Start::ExportDefault;
      case NodeKind::Identifier:
        // `let[0] = 1` as a statement would be read as a declaration, so an expression that starts
        // with this identifier is wrapped.
        return (where == Start::Statement || where == Start::ForInit) && e->str == "let";
      case NodeKind::BinaryExpression:
      case NodeKind::LogicalExpression:
      case NodeKind::AssignmentExpression:
      case NodeKind::ConditionalExpression:
      case NodeKind::CallExpression:
      case NodeKind::MemberExpression:
      case NodeKind::TaggedTemplateExpression:
      case NodeKind::ChainExpression:
        // In all of these kinds `a` is the operand printed first.
        e = e->a;
        break;
      case NodeKind::UpdateExpression:
        if (e->has(kPrefix)) return false;
        e = e->a;
        break;
      case NodeKind::SequenceExpression:
        // An empty sequence has no first token; the null ends the loop with false.
        e = e->list.empty() ? nullptr : e->list[0];
        break;
      default:
        return false;
    }
  }
  return false;
}

// JavaScript's Number-to-String.
void append_number(std::string& out, double value) {
  // Expects a value without a minus sign: the sign would be taken for one of the digits counted
  // below. literal_text() writes the sign itself before it calls this.
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    // This literal overflows to infinity when read back, and unlike the name `Infinity` it cannot
    // be shadowed by a local binding.
    out += "1e999";
    return;
  }
  // Both zeros give "0", as Number-to-String does; the minus of -0 is up to the caller.
  if (value == 0) {
    out += "0";
    return;
  }
  // The shortest scientific form of a double takes at most 24 characters, so the conversion cannot
  // run out of room.
  char buffer[64];
  // Without a precision, to_chars gives the fewest digits that read back as the same double, which
  // is the digit string JavaScript asks for. Only the placing of the point differs, and that is
  // redone below.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::size_t e = text.find('e');
  std::string digits;
  // The digits without their point: 1234.5 arrives as "1.2345e+03" and leaves "12345".
  for (char c : text.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  // from_chars accepts a minus but not a plus, so a plus is stepped over.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  // `k` counts the digits and `n` is where the decimal point falls, counted from the first digit.
  // For 1234.5, k is 5 and n is 3 + 1 = 4, so the point goes after "1234".
  int k = static_cast<int>(digits.size());
  int n = exponent + 1;
  // An integer, padded with zeros: 1200 has the digits "12" and n = 4, so two zeros follow. The
  // bound 21 is JavaScript's own: 1e21 has n = 22 and takes the exponent form.
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    // A small fraction: 0.00012 has the digits "12" and n = -3, giving "0." then three zeros then
    // "12". With 1e-7, n is -6 and the exponent form takes over.
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    // Exponent form, one digit before the point. The exponent is n - 1 and its sign is written
    // even when positive, as in "1e+21".
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += n - 1 >= 0 ? '+' : '-';
    out += std::to_string(std::abs(n - 1));
  }
}

void append_hex4(TextWriter& out, unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const char text[6] = {'\\', 'u', kDigits[(value >> 12) & 0xF], kDigits[(value >> 8) & 0xF],
                        kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
  out.append(text, sizeof text);
}

// Bytes that end a run of bytes copied unchanged into a string literal:
// the quote, the backslash, control bytes, and the first bytes of U+2028,
// U+2029 and of encoded surrogates.
constexpr auto kQuotedStop = [] {
  // quoted_stop_marks() tests for the same set of bytes and must be changed together with this
  // table, or the output would depend on the length of the string and on the platform.
  std::array<bool, 256> stop{};
  for (int c = 0; c < 0x20; ++c) stop[c] = true;
  for (unsigned char c : {'"', '\\', '\x7F', '\xE2', '\xED'}) stop[c] = true;
  return stop;
}();

#if defined(__SSE2__)
// One bit per byte of the sixteen at `at` that kQuotedStop marks.
unsigned quoted_stop_marks(const char* at) {
  // The load needs no alignment, but all sixteen bytes must be readable; append_quoted() keeps the
  // block inside the string for this.
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  // SSE2 has no unsigned less-than for bytes. The minimum with 0x1F equals the byte exactly when
  // the byte is at most 0x1F; a signed comparison would also catch the bytes from 0x80 up.
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(0x1F)), block);
  const __m128i marks = control | _mm_cmpeq_epi8(block, _mm_set1_epi8('"')) |
                        _mm_cmpeq_epi8(block, _mm_set1_epi8('\\')) | _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7F)) |
                        _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(0xE2))) |
                        _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(0xED)));
  // Bit 0 stands for the first byte, so the lowest set bit is the earliest stop.
  return static_cast<unsigned>(_mm_movemask_epi8(marks));
}
#endif

// Writes what the stop byte at `at` becomes (an escape, or the byte itself
// left in the run) and returns where the scan goes on. `run` is the start
// of the bytes not written yet.
std::size_t quote_stop(TextWriter& out, std::string_view value, std::size_t at, std::size_t& run) {
  // Must be called on stop bytes in rising order, with `run` not beyond `at`. When an escape is
  // written, the pending bytes go out first and `run` moves past the escaped bytes; otherwise
  // `run` stays and the byte goes out later with its neighbours.
  const auto c = static_cast<unsigned char>(value[at]);
  std::string_view escape;
  switch (c) {
    case '"': escape = "\\\""; break;
    case '\\': escape = "\\\\"; break;
    case '\n': escape = "\\n"; break;
    case '\r': escape = "\\r"; break;
    case '\t': escape = "\\t"; break;
    case '\b': escape = "\\b"; break;
    case '\f': escape = "\\f"; break;
    case '\v': escape = "\\v"; break;
    default: break;
  }
  if (!escape.empty()) {
    // For the value a"b with `run` 0 and `at` 1, this writes the a, then the escaped quote, and
    // both `run` and the scan continue at 2.
    out.append(value, run, at - run);
    out += escape;
    return run = at + 1;
  }
  // The remaining control bytes take a two-digit escape. Its fixed length keeps a following digit
  // apart: a zero byte before "1" becomes \x001, where the short form \0 would join with the
  // digit.
  if (c < 0x20 || c == 0x7F) {
    out.append(value, run, at - run);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const char text[4] = {'\\', 'x', kDigits[c >> 4], kDigits[c & 0xF]};
    out.append(text, sizeof text);
    return run = at + 1;
  }
  // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8. They count as line terminators, which
  // string literals did not allow in older editions of the language. Other characters starting
  // with E2 fall through, as does a sequence cut short by the end of the value.
  if (c == 0xE2 && at + 2 < value.size() && static_cast<unsigned char>(value[at + 1]) == 0x80 &&
      (static_cast<unsigned char>(value[at + 2]) == 0xA8 || static_cast<unsigned char>(value[at + 2]) == 0xA9)) {
    out.append(value, run, at - run);
    append_hex4(out, static_cast<unsigned char>(value[at + 2]) == 0xA8 ? 0x2028 : 0x2029);
    return run = at + 3;
  }
  // After ED, a second byte of A0 to BF means a code point from D800 to DFFF; ordinary characters
  // up to D7FF have a second byte below A0 and stay as they are.
  if (c == 0xED && at + 2 < value.size() && (static_cast<unsigned char>(value[at + 1]) & 0xE0) == 0xA0) {
    // A lone surrogate kept from a \u escape.
    out.append(value, run, at - run);
    // Joins the payload bits of the three bytes: ED A0 80 gives 0xD000 | 0x800 | 0 = 0xD800.
    unsigned cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(value[at + 1]) & 0x3F) << 6) |
                  (static_cast<unsigned char>(value[at + 2]) & 0x3F);
    append_hex4(out, cp);
    return run = at + 3;
  }
  return at + 1;  // a first byte of some other character: kept in the run
}

}  // namespace

// The runs between stops are copied whole; the stops of a 16-byte block
// are taken from its one mask, the block is not scanned again for each.
void append_quoted(TextWriter& out, std::string_view value) {
  // The literal is always in double quotes, which is why a single quote is not among the stop
  // bytes.
  out += '"';
  const std::size_t size = value.size();
  std::size_t run = 0;
  std::size_t i = 0;  // the bytes before it are written or in the run
#if defined(__SSE2__)
  // A shorter value has no full block to load, so the byte loop at the end handles it.
  if (size >= 16) {
    while (i < size) {
      // The last block overlaps the one before; its bits below `i` go.
      const std::size_t block = i + 16 <= size ? i : size - 16;
      // The two shifts clear the bits of bytes already dealt with. For a size of 20 the second
      // round has `i` = 16 and `block` = 4, so the lowest 12 bits go and bytes 16 to 19 remain.
      unsigned mask = quoted_stop_marks(value.data() + block) >> (i - block) << (i - block);
      // Each step clears the lowest set bit, so the stops come in rising order, as quote_stop()
      // needs.
      for (; mask != 0; mask &= mask - 1) {
        const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(mask));
        // A byte inside an escaped sequence is no stop of its own.
        if (at >= i) i = quote_stop(out, value, at, run);
      }
      // An escaped three-byte sequence may reach into the next block and leave `i` past this one's
      // end; a stop at 15 can put it at 18. Setting it back would scan bytes that are already
      // written.
      if (i < block + 16) i = block + 16;
    }
  }
#endif
  // Does the whole work for short values and on platforms without SSE2. After the block loop `i`
  // has reached the end and nothing is left here.
  for (; i < size;) {
    if (kQuotedStop[static_cast<unsigned char>(value[i])]) {
      i = quote_stop(out, value, i, run);
    } else {
      ++i;
    }
  }
  // The bytes after the last escape are still pending, which for a value without escapes is the
  // entire value.
  out.append(value, run, size - run);
  out += '"';
}

namespace {

// Text for JSX: characters that JSX would read as syntax become entities
// (inside an attribute string quoted with `quote`, only what would end it).
void append_jsx_text(TextWriter& out, std::string_view value, char quote) {
  // A `quote` of 0 means text between tags, where angle brackets and braces are syntax. Within an
  // attribute string they are plain characters.
  std::size_t run = 0;
  for (std::size_t i = find_first_of_bytes<'&', '<', '>', '{', '}', '"'>(value, 0); i < value.size();
       i = find_first_of_bytes<'&', '<', '>', '{', '}', '"'>(value, i + 1)) {
    std::string_view replacement;
    switch (value[i]) {
      // Needed in both positions: a value that holds the characters `&lt;` would otherwise be read
      // back as a single `<`.
      case '&': replacement = "&amp;"; break;
      case '<': replacement = quote ? "<" : "&lt;"; break;
      case '>': replacement = quote ? ">" : "&gt;"; break;
      case '{': replacement = quote ? "{" : "&#123;"; break;
      case '}': replacement = quote ? "}" : "&#125;"; break;
      case '"': replacement = quote == '"' ? "&quot;" : "\""; break;
    }
    // Works because every real replacement here is longer than one character. For `a<b` between
    // tags, the a is flushed, `&lt;` follows, and the run restarts at 2.
    if (replacement.size() == 1) continue;  // kept as it is, in the run
    out.append(value, run, i - run);
    out += replacement;
    run = i + 1;
  }
  out.append(value, run, value.size() - run);
}

}  // namespace

// A built attribute string: most values (addresses, ids, class names) need
// neither an entity nor the other quote and are written as they are; the
// rest in the quote they do not hold, with entities where needed.
void append_jsx_attribute_string(TextWriter& out, std::string_view value) {
  // The search gives the value's size when it finds none of the bytes.
  if (find_first_of_bytes<'&', '"'>(value, 0) == value.size()) {
    out += '"';
    out += value;
    out += '"';
    return;
  }
  // Single quotes are chosen only when they spare an entity: say "hi" goes out in single quotes as
  // it is. A value with both kinds goes in double quotes, with its double quotes as `&quot;`.
  const char quote =
      value.find('"') != std::string_view::npos && value.find('\'') == std::string_view::npos ? '\'' : '"';
  out += quote;
  append_jsx_text(out, value, quote);
  out += quote;
}

namespace {

// Accepts ASCII names only. A name with other letters is refused and ends up quoted, which means
// the same as a key. Reserved words pass, since they are valid property names.
bool is_identifier_name(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || (i > 0 && c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// A string that a number literal key would also produce ("1", "1.5", "1e+21").
bool is_canonical_number(std::string_view text) {
  // The length limit excludes nothing useful: the longest text append_number() makes is shorter
  // than this.
  if (text.empty() || text.size() > 30) return false;
  // from_chars would also take "-1", ".5" or "inf". The first is no valid bare key, and the others
  // are not the number's canonical text.
  if (!((text[0] >= '0' && text[0] <= '9'))) return false;
  double value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must span the whole text, so "1px" fails, and so does a value outside the range of
  // a double.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
  std::string back;
  // The round trip settles it: "01" reads as 1 and comes back as "1", so it must stay quoted,
  // because a bare key would name the property "1" instead.
  append_number(back, value);
  return back == text;
}

// Thrown where the thread's stack would run out; print() turns it into its
// empty result.
struct TooDeep {};

// Carries the state of one print. Members that change the indent, the source position or the link
// stack put it back before they return; an exception skips that, so a Printer that has thrown must
// not be used again.
class Printer {
 public:
  // A whole program's code (a size is expected) is written in the thread's
  // spare buffer.
  explicit Printer(std::size_t expected_size) : out(expected_size, expected_size > 0) {}

  // Its current size is the output offset stored in mappings, so text must reach it in final
  // order, and nothing may be inserted earlier later on.
  TextWriter out;
  std::vector<Mapping>* mappings = nullptr;  // recorded only when set

  void statement(const Node* n) { mapped<&Printer::statement_text>(n, {}, n); }
  void expression(const Node* n, int level, unsigned flags = 0) {
    // Identifiers pass their name along so that the mapping can record which source name the text
    // stands for.
    mapped<&Printer::expression_text>(n, n->kind == NodeKind::Identifier ? n->str : std::string_view(), n, level,
                                      flags);
  }

 private:
  // Prints `n` with `Print` (one of the members below, handed `args`), and
  // when mappings are recorded and `n` has a span, records that the text
  // printed from here comes from `n` and after it from what it stood in.
  // Without mappings this is a jump to `Print`: the recursive members keep
  // the stack frames they need to print deep trees on small stacks. A print
  // stopped by an exception records nothing more.
  template <auto Print, typename... Args>
  void mapped(const Node* n, std::string_view name, Args... args) {
    // Span offsets are byte offsets plus one, which leaves 0 to mean a node without a source
    // position. Its text stays attributed to the node around it.
    if (__builtin_expect(mappings == nullptr, 1) || n->span.start == 0) return (this->*Print)(args...);
    mapped_print<Print>(n, name, args...);
  }
  template <auto Print, typename... Args>
  __attribute__((noinline)) void mapped_print(const Node* n, std::string_view name, Args... args) {
    const std::uint32_t saved = source_;
    // For `a + b` at the start of a source, the sum has position 1 and b has 5. Printing b records
    // output offset 4 with source 5, and afterwards offset 5 with source 1, so whatever follows
    // belongs to the sum again.
    source_ = n->span.start;
    add_mapping(*mappings, {out.size(), source_, name});
    (this->*Print)(args...);
    source_ = saved;
    add_mapping(*mappings, {out.size(), saved, {}});
  }

  // A string literal printed as an expression is: with mappings, its text
  // maps to it and what follows to what it stands in again.
  void quoted_expression(const Node* n) {
    // Has to record the same pair of positions as mapped_print(), since it stands in for
    // expression() on string literals.
    if (__builtin_expect(mappings == nullptr, 1) || n->span.start == 0) return append_quoted(out, n->str);
    const std::uint32_t saved = source_;
    source_ = n->span.start;
    add_mapping(*mappings, {out.size(), source_, {}});
    append_quoted(out, n->str);
    source_ = saved;
    add_mapping(*mappings, {out.size(), saved, {}});
  }

  void statement_text(const Node* n);
  void expression_text(const Node* n, int level, unsigned flags);
  // Every recursion of the printer passes through statement, expression,
  // jsx or jsx_name, which check the stack first.
  void check_stack() const {
    // An exception leaves all levels of the recursion at once, so the members in between need no
    // failure path.
    if (__builtin_expect(stack_limit_.reached(), 0)) throw TooDeep{};
  }
  // Starts a line at the current indent. The indent must therefore be changed before the call,
  // which is why closing braces lower it first.
  void newline() {
    out += '\n';
    out.append(static_cast<std::size_t>(indent_) * 4, ' ');
  }
  void body_statement(const Node* n);
  void block_body(const NodeList& body);
  void block_text(const Node* n) { block_body(n->list); }
  void block(const Node* n) { mapped<&Printer::block_text>(n, {}, n); }
  // An identifier (or private name) printed from its name.
  void name_text(const Node* id) {
    // The node's string holds the private name without its `#`.
    if (id->kind == NodeKind::PrivateIdentifier) out += '#';
    out += id->str;
  }
  void name(const Node* id) { mapped<&Printer::name_text>(id, id->str, id); }
  void declarator(const Node* d, unsigned flags);
  void switch_case(const Node* c);
  void catch_clause(const Node* h);
  void class_member(const Node* m);
  // Written without any escaping, so `str2` must already be in source form, backslashes and all.
  void template_chunk(const Node* q) { out += q->str2; }
  void function(const Node* n, bool is_method);
  void params(const NodeList& list);
  void class_node(const Node* n);
  void property_key(const Node* key, bool computed);
  void property_text(const Node* p);
  void property(const Node* p) { mapped<&Printer::property_text>(p, {}, p); }
  void object(const Node* n);
  void pattern_object(const Node* n);
  void array(const Node* n);
  void arguments(const NodeList& list);
  void template_literal(const Node* n);
  void variable_declaration(const Node* n, unsigned flags);
  void module_name(const Node* n);
  void import_attributes(const Node* n);
  void literal_text(const Node* n, bool member_object);
  void literal(const Node* n, bool member_object) { mapped<&Printer::literal_text>(n, {}, n, member_object); }
  // All three kinds keep the thing they apply to in `a`; the chain loop in expression_text()
  // relies on that.
  static bool is_link(const Node* n) {
    return n->kind == NodeKind::MemberExpression || n->kind == NodeKind::CallExpression ||
           n->kind == NodeKind::TaggedTemplateExpression;
  }
  void link_object(const Node* n, unsigned left_flags);
  void link_suffix(const Node* n);
  void jsx_text(const Node* n);
  void jsx(const Node* n) { mapped<&Printer::jsx_text>(n, {}, n); }
  void jsx_attribute(const Node* attribute);
  void jsx_name(const Node* n);
  void jsx_child_text(const Node* n);
  void jsx_child(const Node* n) { mapped<&Printer::jsx_child_text>(n, {}, n); }
  void for_left(const Node* n);

  int indent_ = 0;
  std::uint32_t source_ = 0;  // the span start of the node being printed, 0 for none
  StackLimit stack_limit_;
  // Used as one stack shared by nested chains: each notes the size it found, pushes above it and
  // cuts back to it. Entries are reached by index because a nested push may move the storage.
  std::vector<const Node*> links_;  // the member and call chains being printed, outermost first
};

void Printer::block_body(const NodeList& body) {
  if (body.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  ++indent_;
  for (const Node* s : body) {
    newline();
    statement(s);
  }
  --indent_;
  newline();
  out += '}';
}

// A statement in a body position (if, loops, labels): blocks stay on the
// line, other statements go on an indented line of their own.
void Printer::body_statement(const Node* n) {
  // Writes its own separator, so callers go straight from the closing parenthesis to this call.
  if (n->kind == NodeKind::BlockStatement) {
    out += ' ';
    block(n);
    return;
  }
  if (n->kind == NodeKind::EmptyStatement) {
    out += ';';
    return;
  }
  ++indent_;
  newline();
  statement(n);
  --indent_;
}

// An if statement without else whose own body could take a following else.
bool ends_with_open_if(const Node* n) {
  // Follows the last substatement, as the text would end. In `if (a) while (b) if (c) d;` it
  // reaches the inner if and answers true. A block or a do-while ends in its own closing token, so
  // nothing after it can attach inside.
  while (n != nullptr) {
    switch (n->kind) {
      case NodeKind::IfStatement:
        if (n->c == nullptr) return true;
        // With an else present, only the statement in that else can still be open, as in `if (a)
        // b; else if (c) d;`.
        n = n->c;
        break;
      case NodeKind::LabeledStatement:
      case NodeKind::WithStatement:
      case NodeKind::WhileStatement:
        n = n->b;
        break;
      case NodeKind::ForStatement:
      case NodeKind::ForInStatement:
      case NodeKind::ForOfStatement:
        n = n->d;
        break;
      default:
        return false;
    }
  }
  return false;
}

// Leaves out the semicolon because for heads use this too; the statement case adds its own.
void Printer::variable_declaration(const Node* n, unsigned flags) {
  static const char* const kKinds[] = {"var", "let", "const", "using", "await using"};
  // The operator field indexes the table, so the order of the strings must match the declaration
  // kinds.
  out += kKinds[n->op];
  out += ' ';
  for (std::uint32_t i = 0; i < n->list.size; ++i) {
    if (i > 0) out += ", ";
    const Node* d = n->list[i];
    mapped<&Printer::declarator>(d, {}, d, flags);
  }
}

void Printer::declarator(const Node* d, unsigned flags) {
  expression(d->a, kAssign);
  if (d->b != nullptr) {
    out += " = ";
    // In a for head this puts parentheses around an `in` test: `for (var i = (a in b); ; )`. Bare,
    // the head would be read as a for-in loop.
    expression(d->b, kAssign, flags & kNoIn);
  }
}

void Printer::for_left(const Node* n) {
  if (n->kind == NodeKind::VariableDeclaration) {
    variable_declaration(n, kNoIn);
    return;
  }
  // The grammar forbids `for (async of` because it looks like the start of an async arrow
  // function, so that identifier is wrapped, as is anything that starts with `let`.
  bool wrap = starts_ambiguously(n, Start::ForInit) || (n->kind == NodeKind::Identifier && n->str == "async");
  if (wrap) out += '(';
  // The target must be a left-hand-side expression; at this level anything looser gets
  // parentheses.
  expression(n, kCall);
  if (wrap) out += ')';
}

void Printer::statement_text(const Node* n) {
  check_stack();
  switch (n->kind) {
    case NodeKind::ExpressionStatement: {
      if (n->has(kDirective)) {
        // The directive's text is kept as written (it decides what the
        // directive means); only the quotes are made uniform.
        std::string_view content = n->str.size() >= 2 ? n->str.substr(1, n->str.size() - 2) : std::string_view{};
        // With a double quote inside, changing the outer quotes would need an escape and so alter
        // the directive's text; the original quotes stay.
        if (content.find('"') == std::string_view::npos) {
          out += '"';
          out += content;
          out += '"';
        } else {
          out += n->str;
        }
        out += ';';
        return;
      }
      // A bare string as a statement could be read as a directive. The parentheses in `("use
      // strict");` keep it an ordinary expression.
      bool wrap = starts_ambiguously(n->a, Start::Statement) || n->a->is_string_literal();
      if (wrap) out += '(';
      expression(n->a, kLowest);
      if (wrap) out += ')';
      out += ';';
      return;
    }
    case NodeKind::BlockStatement:
    case NodeKind::StaticBlock:
      block(n);
      return;
    case NodeKind::EmptyStatement:
      out += ';';
      return;
    case NodeKind::DebuggerStatement:
      out += "debugger;";
      return;
    case NodeKind::WithStatement:
      out += "with (";
      expression(n->a, kLowest);
      out += ')';
      body_statement(n->b);
      return;
    case NodeKind::ReturnStatement:
    case NodeKind::ThrowStatement:
      out += n->kind == NodeKind::ReturnStatement ? "return" : "throw";
      if (n->a != nullptr) {
        // The operand has to begin on the same line: a line break after `return` would end the
        // statement, and after `throw` it is an error.
        out += ' ';
        expression(n->a, kLowest);
      }
      out += ';';
      return;
    case NodeKind::LabeledStatement:
      name(n->a);
      out += ": ";
      statement(n->b);
      return;
    case NodeKind::BreakStatement:
    case NodeKind::ContinueStatement:
      out += n->kind == NodeKind::BreakStatement ? "break" : "continue";
      if (n->a != nullptr) {
        out += ' ';
        name(n->a);
      }
      out += ';';
      return;
    case NodeKind::IfStatement: {
      out += "if (";
      expression(n->a, kLowest);
      out += ')';
      const Node* consequent = n->b;
      // For an if without else inside an if that has one, the output is `if (a) { if (b) c; } else
      // d`. Without the braces the else would go to the inner if on reading.
      if (n->c != nullptr && ends_with_open_if(consequent)) {
        // Braces keep the else with this if.
        out += " {";
        ++indent_;
        newline();
        statement(consequent);
        --indent_;
        newline();
        out += '}';
      } else {
        body_statement(consequent);
      }
      if (n->c != nullptr) {
        // After a closing brace the else stays on that line; this tests the same condition that
        // added the braces above. After any other body it starts a new line.
        if (consequent->kind == NodeKind::BlockStatement || (n->c != nullptr && ends_with_open_if(consequent)))
          out += ' ';
        else
          newline();
        out += "else";
        // Keeps an else-if chain at one indent instead of stepping in with each link.
        if (n->c->kind == NodeKind::IfStatement) {
          out += ' ';
          statement(n->c);
        } else {
          body_statement(n->c);
        }
      }
      return;
    }
    case NodeKind::SwitchStatement:
      out += "switch (";
      expression(n->a, kLowest);
      out += ") {";
      ++indent_;
      for (const Node* c : n->list) {
        newline();
        mapped<&Printer::switch_case>(c, {}, c);
      }
      --indent_;
      newline();
      out += '}';
      return;
    case NodeKind::TryStatement:
      out += "try ";
      block(n->a);
      if (n->b != nullptr) {
        out += " catch ";
        mapped<&Printer::catch_clause>(n->b, {}, n->b);
      }
      if (n->c != nullptr) {
        out += " finally ";
        block(n->c);
      }
      return;
    case NodeKind::WhileStatement:
      out += "while (";
      expression(n->a, kLowest);
      out += ')';
      body_statement(n->b);
      return;
    case NodeKind::DoWhileStatement:
      out += "do";
      if (n->a->kind == NodeKind::BlockStatement) {
        out += ' ';
        block(n->a);
        out += ' ';
      } else {
        // body_statement() has lowered the indent again on return, so the newline puts `while`
        // level with its `do`.
        body_statement(n->a);
        newline();
      }
      out += "while (";
      expression(n->b, kLowest);
      out += ");";
      return;
    case NodeKind::ForStatement:
      out += "for (";
      if (n->a != nullptr) {
        if (n->a->kind == NodeKind::VariableDeclaration) {
          variable_declaration(n->a, kNoIn);
        } else {
          // Only an expression starting with `let` is caught here; an object or function may open
          // a for head as it is.
          bool wrap = starts_ambiguously(n->a, Start::ForInit);
          if (wrap) out += '(';
          // The flag follows the expression down until some parentheses enclose it, so a bare `in`
          // cannot turn the loop into a for-in.
          expression(n->a, kLowest, kNoIn);
          if (wrap) out += ')';
        }
      }
      out += ';';
      if (n->b != nullptr) {
        out += ' ';
        expression(n->b, kLowest);
      }
      out += ';';
      if (n->c != nullptr) {
        out += ' ';
        expression(n->c, kLowest);
      }
      out += ')';
      body_statement(n->d);
      return;
    case NodeKind::ForInStatement:
    case NodeKind::ForOfStatement: {
      bool of = n->kind == NodeKind::ForOfStatement;
      out += of && n->has(kAwait) ? "for await (" : "for (";
      for_left(n->a);
      out += of ? " of " : " in ";
      // The grammar allows a comma expression after `in` but only an assignment expression after
      // `of`, so a sequence there becomes `for (x of (a, b))`.
      expression(n->b, of ? kAssign : kLowest);
      out += ')';
      body_statement(n->d);
      return;
    }
    case NodeKind::FunctionDeclaration:
      function(n, false);
      return;
    case NodeKind::ClassDeclaration:
      class_node(n);
      return;
    case NodeKind::VariableDeclaration:
      variable_declaration(n, 0);
      out += ';';
      return;
    case NodeKind::ImportDeclaration: {
      out += "import ";
      const NodeList& specs = n->list;
      // Without specifiers the statement is the bare form `import "x";`, with no `from`.
      if (!specs.empty()) {
        std::uint32_t i = 0;
        bool any = false;
        // The default specifier must come first in the list. What follows is either one namespace
        // specifier or named ones, which then run to the end.
        if (specs[0]->kind == NodeKind::ImportDefaultSpecifier) {
          name(specs[0]->a);
          any = true;
          ++i;
        }
        if (i < specs.size && specs[i]->kind == NodeKind::ImportNamespaceSpecifier) {
          if (any) out += ", ";
          out += "* as ";
          name(specs[i]->a);
          ++i;
        } else if (i < specs.size) {
          if (any) out += ", ";
          out += '{';
          for (std::uint32_t j = i; j < specs.size; ++j) {
            if (j > i) out += ", ";
            const Node* s = specs[j];
            module_name(s->a);
            // The short form needs equal names and an identifier on the imported side: a string
            // name always needs a local one, as in `{"a-b" as c}`.
            if (s->a->kind != NodeKind::Identifier || s->a->str != s->b->str) {
              out += " as ";
              name(s->b);
            }
          }
          out += '}';
        }
        out += " from ";
      }
      literal(n->a, false);
      import_attributes(n);
      out += ';';
      return;
    }
    case NodeKind::ExportNamedDeclaration:
      out += "export ";
      if (n->a != nullptr) {
        // The declaration ends itself, with a semicolon where it needs one, so none is added here.
        statement(n->a);
        return;
      }
      out += '{';
      for (std::uint32_t i = 0; i < n->list.size; ++i) {
        if (i > 0) out += ", ";
        const Node* s = n->list[i];
        module_name(s->a);
        // Kinds are compared as well as text, since an identifier and a string with the same
        // characters are written differently.
        bool same = s->a->kind == s->b->kind && s->a->str == s->b->str;
        if (!same) {
          out += " as ";
          module_name(s->b);
        }
      }
      out += '}';
      if (n->b != nullptr) {
        out += " from ";
        literal(n->b, false);
        import_attributes(n);
      }
      out += ';';
      return;
    case NodeKind::ExportDefaultDeclaration: {
      out += "export default ";
      const Node* d = n->a;
      // Declarations take no semicolon and must not be wrapped: parentheses would make them
      // expressions and drop the binding of their name.
      if (d->kind == NodeKind::FunctionDeclaration || d->kind == NodeKind::ClassDeclaration) {
        statement(d);
        return;
      }
      bool wrap = starts_ambiguously(d, Start::ExportDefault);
      if (wrap) out += '(';
      // `export default` takes one assignment expression, so a comma sequence gets parentheses.
      expression(d, kAssign);
      if (wrap) out += ')';
      out += ';';
      return;
    }
    case NodeKind::ExportAllDeclaration:
      out += "export *";
      if (n->a != nullptr) {
        out += " as ";
        module_name(n->a);
      }
      out += " from ";
      literal(n->b, false);
      import_attributes(n);
      out += ';';
      return;
    default: {
      // An expression handed over on its own.
      expression(n, kLowest);
      return;
    }
  }
}

void Printer::module_name(const Node* n) {
  // Names in import and export lists, and attribute keys, may be strings as well as identifiers.
  if (n->kind == NodeKind::Literal) {
    literal(n, false);
  } else {
    name(n);
  }
}

void Printer::switch_case(const Node* c) {
  // A null test marks the default clause.
  if (c->a != nullptr) {
    out += "case ";
    expression(c->a, kLowest);
    out += ':';
  } else {
    out += "default:";
  }
  ++indent_;
  for (const Node* s : c->list) {
    newline();
    statement(s);
  }
  --indent_;
}

void Printer::catch_clause(const Node* h) {
  // The binding is optional; without it the block follows the space that the try statement has
  // already written.
  if (h->a != nullptr) {
    out += '(';
    expression(h->a, kAssign);
    out += ") ";
  }
  block(h->b);
}

void Printer::import_attributes(const Node* n) {
  if (n->list2.empty()) return;
  out += " with {";
  for (std::uint32_t i = 0; i < n->list2.size; ++i) {
    // Gives ` with { type: "json" }`; the first item gets a space where later ones get a comma.
    out += i > 0 ? ", " : " ";
    const Node* attr = n->list2[i];
    module_name(attr->a);
    out += ": ";
    append_quoted(out, attr->b->str);
  }
  out += " }";
}

void Printer::params(const NodeList& list) {
  out += '(';
  for (std::uint32_t i = 0; i < list.size; ++i) {
    if (i > 0) out += ", ";
    // Parameters are separated by commas, so a default value that is a sequence must be wrapped,
    // which this level does.
    expression(list[i], kAssign);
  }
  out += ')';
}

void Printer::function(const Node* n, bool is_method) {
  // For methods and accessors the caller has already written the modifiers and the key, and only
  // parameters and body remain.
  if (!is_method) {
    if (n->has(kAsync)) out += "async ";
    out += "function";
    if (n->has(kGenerator)) out += '*';
    out += ' ';
    if (n->a != nullptr) name(n->a);
  }
  params(n->list);
  out += ' ';
  block(n->b);
}

void Printer::class_node(const Node* n) {
  out += "class";
  if (n->a != nullptr) {
    out += ' ';
    name(n->a);
  }
  if (n->b != nullptr) {
    out += " extends ";
    // The grammar takes a left-hand-side expression here, so `extends (a ? b : c)` keeps its
    // parentheses while a call such as `extends mix(b)` stays bare.
    expression(n->b, kCall);
  }
  out += ' ';
  const NodeList& members = n->c->list;
  if (members.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  ++indent_;
  for (const Node* m : members) {
    newline();
    mapped<&Printer::class_member>(m, {}, m);
  }
  --indent_;
  newline();
  out += '}';
}

void Printer::class_member(const Node* m) {
  if (m->kind == NodeKind::StaticBlock) {
    out += "static ";
    block(m);
    return;
  }
  if (m->has(kStatic)) out += "static ";
  if (m->kind == NodeKind::PropertyDefinition) {
    property_key(m->a, m->has(kComputed));
    if (m->b != nullptr) {
      out += " = ";
      expression(m->b, kAssign);
    }
    // Required even without a value: a field `a` followed by a member that starts with `[` or `*`
    // would otherwise be joined with it.
    out += ';';
    return;
  }
  const Node* fn = m->b;
  MethodKind kind = static_cast<MethodKind>(m->op);
  if (kind == MethodKind::Get) out += "get ";
  if (kind == MethodKind::Set) out += "set ";
  // Async and generator are marks of the function node, while static, computed and the accessor
  // kind belong to the member. The order written is the one the grammar demands, as in `static
  // async *key`.
  if (fn->has(kAsync)) out += "async ";
  if (fn->has(kGenerator)) out += '*';
  property_key(m->a, m->has(kComputed));
  function(fn, true);
}

void Printer::property_key(const Node* key, bool computed) {
  // Brackets hold one assignment expression, hence the level. The computed flag has to win over
  // the key's kind: `[a]` and `a` share an Identifier node and name different properties.
  if (computed) {
    out += '[';
    expression(key, kAssign);
    out += ']';
    return;
  }
  switch (key->kind) {
    case NodeKind::Identifier:
      name(key);
      return;
    case NodeKind::Literal:
      if (key->literal_type() == LiteralType::String) {
        // Quotes are dropped where the bare key names the same property: "a" becomes a and "1"
        // becomes 1, while "01" and "a-b" keep theirs.
        if (is_identifier_name(key->str)) {
          out += key->str;
        } else if (is_canonical_number(key->str)) {
          out += key->str;
        } else {
          append_quoted(out, key->str);
        }
        return;
      }
      if (key->literal_type() == LiteralType::Number) {
        std::string text;
        append_number(text, key->num);
        // A key is turned into a string, and an infinite number gives the property "Infinity", so
        // the bare name is an equal and clearer key.
        if (text == "Infinity" || text == "1e999") {
          out += "Infinity";
        } else {
          out += text;
        }
        return;
      }
      literal(key, false);
      return;
    case NodeKind::PrivateIdentifier:
      name(key);
      return;
    default:
      // Any other kind of expression is valid as a key only in brackets, so they are added even
      // though the flag is not set.
      out += '[';
      expression(key, kAssign);
      out += ']';
  }
}

void Printer::property_text(const Node* p) {
  if (p->kind == NodeKind::SpreadElement || p->kind == NodeKind::RestElement) {
    out += "...";
    expression(p->a, kAssign);
    return;
  }
  const Node* value = p->b;
  bool computed = p->has(kComputed);
  PropertyKind kind = static_cast<PropertyKind>(p->op);
  // Accessors and methods share one form, key then parameters then body. The value must be a
  // function node here, since its flags and parameter list are read directly.
  if (kind == PropertyKind::Get || kind == PropertyKind::Set || p->has(kMethod)) {
    if (kind == PropertyKind::Get) out += "get ";
    if (kind == PropertyKind::Set) out += "set ";
    if (value->has(kAsync)) out += "async ";
    if (value->has(kGenerator)) out += '*';
    property_key(p->a, computed);
    function(value, true);
    return;
  }
  // A string key that is an identifier name prints bare, so it takes the
  // shorthand form as an identifier key does: `{'a': a}` prints as `{a}`, the
  // form that printing `{a: a}` gives too.
  const bool bare_key = p->a->kind == NodeKind::Identifier ||
                        (p->a->is_string_literal() && is_identifier_name(p->a->str));
  if (!computed && bare_key) {
    // `{__proto__}` and `{__proto__: __proto__}` differ: only the second sets
    // the prototype (as `{'__proto__': __proto__}` does).
    bool proto = p->a->str == "__proto__";
    if (value->kind == NodeKind::Identifier && value->str == p->a->str && (!proto || p->has(kShorthand))) {
      name(value);
      return;
    }
    // A default in a pattern: `{a: a = 1}` prints as `{a = 1}`. Both name the property a and bind
    // a.
    if (value->kind == NodeKind::AssignmentPattern && value->a->kind == NodeKind::Identifier &&
        value->a->str == p->a->str) {
      name(value->a);
      out += " = ";
      expression(value->b, kAssign);
      return;
    }
  }
  property_key(p->a, computed);
  out += ": ";
  expression(value, kAssign);
}

void Printer::object(const Node* n) {
  if (n->list.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  ++indent_;
  for (std::uint32_t i = 0; i < n->list.size; ++i) {
    newline();
    property(n->list[i]);
    // No comma follows the last property.
    if (i + 1 < n->list.size) out += ',';
  }
  --indent_;
  newline();
  out += '}';
}

void Printer::pattern_object(const Node* n) {
  if (n->list.empty()) {
    out += "{}";
    return;
  }
  out += "{ ";
  for (std::uint32_t i = 0; i < n->list.size; ++i) {
    // Patterns stay on one line. No trailing comma is written, which matters when the last item is
    // a rest element, as none may follow it.
    if (i > 0) out += ", ";
    property(n->list[i]);
  }
  out += " }";
}

void Printer::array(const Node* n) {
  out += '[';
  for (std::uint32_t i = 0; i < n->list.size; ++i) {
    if (i > 0) out += ", ";
    const Node* e = n->list[i];
    if (e == nullptr) {
      // A comma at the end of a list adds no element, so a final hole needs one more: a list of a
      // and a hole prints as `[a, ,]` and has length 2. A hole in the middle needs just the
      // separators around it.
      if (i + 1 == n->list.size) out += ',';
      continue;
    }
    expression(e, kAssign);
  }
  out += ']';
}

void Printer::arguments(const NodeList& list) {
  out += '(';
  for (std::uint32_t i = 0; i < list.size; ++i) {
    if (i > 0) out += ", ";
    // At a looser level a sequence passed as one argument would print bare and be read as several.
    expression(list[i], kAssign);
  }
  out += ')';
}

void Printer::template_literal(const Node* n) {
  out += '`';
  for (std::uint32_t i = 0; i < n->list.size; ++i) {
    const Node* q = n->list[i];
    mapped<&Printer::template_chunk>(q, {}, q);
    // Text chunks and expressions alternate, with one chunk more than there are expressions, so
    // the last chunk has no partner.
    if (i < n->list2.size) {
      out += "${";
      expression(n->list2[i], kLowest);
      out += '}';
    }
  }
  out += '`';
}

void Printer::literal_text(const Node* n, bool member_object) {
  switch (n->literal_type()) {
    case LiteralType::String:
      append_quoted(out, n->str);
      return;
    case LiteralType::Number: {
      std::string text;
      double v = n->num;
      // The sign is taken off here because append_number() expects none; testing the sign bit as
      // well lets -0 print as `-0`.
      if (v < 0 || std::signbit(v)) {
        text += '-';
        v = -v;
      }
      append_number(text, v);
      // `1.x` would read as a decimal point: write `(1).x`.
      bool wrap = member_object && text.find_first_of(".eEx") == std::string::npos;
      if (wrap) out += '(';
      out += text;
      if (wrap) out += ')';
      return;
    }
    case LiteralType::BigInt:
      // `str2`, when present, is written as it stands and must include the `n` suffix; `str` holds
      // the digits alone.
      out += n->str2.empty() ? n->str : n->str2;
      if (n->str2.empty()) out += 'n';
      return;
    case LiteralType::Boolean:
      out += n->num != 0 ? "true" : "false";
      return;
    case LiteralType::Null:
      out += "null";
      return;
    case LiteralType::RegExp:
      // Pattern and flags are copied unescaped, so a slash in the pattern must already be in a
      // form that can stand there.
      out += '/';
      out += n->str;
      out += '/';
      out += n->str2;
      return;
  }
}

// `level` is the loosest precedence the surrounding text can take bare. In `(a + b) * c` the sum
// is printed at kMultiplicative, its own kAdditive is lower, and it gets parentheses. Flags add
// cases that precedence cannot express.
void Printer::expression_text(const Node* n, int level, unsigned flags) {
  check_stack();
  int own = precedence_of(n);
  bool wrap = own < level;
  if ((flags & kNoIn) && n->kind == NodeKind::BinaryExpression && static_cast<BinaryOp>(n->op) == BinaryOp::In)
    wrap = true;
  // A call under `new` would give its arguments to the `new`: the instance of what `a()` returns
  // must print as `new (a())()`.
  if ((flags & kNoCall) && (n->kind == NodeKind::CallExpression || n->kind == NodeKind::ChainExpression ||
                            n->kind == NodeKind::ImportExpression))
    wrap = true;
  if (wrap) {
    out += '(';
    // Within parentheses the outer context no longer matters, so an `in` or a call may print bare
    // again.
    flags = 0;
  }
  // Flags that travel down the left edge only.
  unsigned left_flags = flags;
  // The ban on `in` applies to operands on either side, while the ban on calls concerns only what
  // stands directly after `new`.
  unsigned inner_flags = flags & kNoIn;
  switch (n->kind) {
    case NodeKind::Identifier:
      out += n->str;
      break;
    case NodeKind::PrivateIdentifier:
      out += '#';
      out += n->str;
      break;
    case NodeKind::Literal:
      literal(n, false);
      break;
    case NodeKind::ThisExpression:
      out += "this";
      break;
    case NodeKind::Super:
      out += "super";
      break;
    case NodeKind::ArrayExpression:
    case NodeKind::ArrayPattern:
      array(n);
      break;
    case NodeKind::ObjectExpression:
      object(n);
      break;
    case NodeKind::ObjectPattern:
      pattern_object(n);
      break;
    case NodeKind::FunctionExpression:
      function(n, false);
      break;
    case NodeKind::ClassExpression:
      class_node(n);
      break;
    case NodeKind::ArrowFunctionExpression:
      if (n->has(kAsync)) out += "async ";
      params(n->list);
      out += " => ";
      if (n->b->kind == NodeKind::BlockStatement) {
        block(n->b);
      } else {
        // `() => {}` has an empty block as its body, so an object body becomes `() => ({})`. The
        // test looks at the body's first token, and `{}.x` is wrapped too.
        bool object_body = starts_ambiguously(n->b, Start::ArrowBody);
        if (object_body) out += '(';
        expression(n->b, kAssign, object_body ? 0 : inner_flags);
        if (object_body) out += ')';
      }
      break;
    case NodeKind::UnaryExpression: {
      UnaryOp op = static_cast<UnaryOp>(n->op);
      out += unary_op_text(op);
      const Node* arg = n->a;
      if (op == UnaryOp::Typeof || op == UnaryOp::Void || op == UnaryOp::Delete) {
        out += ' ';
      } else if (op == UnaryOp::Minus || op == UnaryOp::Plus) {
        bool minus = op == UnaryOp::Minus;
        // Two equal signs in a row would merge into another operator: the negation of `-x` must
        // print as `- -x`, since `--x` is a decrement. A negative number literal brings its own
        // minus and counts as well.
        bool clash = (arg->kind == NodeKind::UnaryExpression &&
                      static_cast<UnaryOp>(arg->op) == (minus ? UnaryOp::Minus : UnaryOp::Plus)) ||
                     (arg->kind == NodeKind::UpdateExpression && arg->has(kPrefix) &&
                      static_cast<UpdateOp>(arg->op) == (minus ? UpdateOp::Decrement : UpdateOp::Increment)) ||
                     (minus && arg->kind == NodeKind::Literal && arg->literal_type() == LiteralType::Number &&
                      (arg->num < 0 || std::signbit(arg->num)));
        if (clash) out += ' ';
      }
      // Nested prefix operators have this same level, so `!!x` needs no parentheses, while a
      // binary operand gets them.
      expression(arg, kPrefixOp, inner_flags);
      break;
    }
    case NodeKind::AwaitExpression:
      out += "await ";
      expression(n->a, kPrefixOp, inner_flags);
      break;
    case NodeKind::UpdateExpression: {
      const char* text = static_cast<UpdateOp>(n->op) == UpdateOp::Increment ? "++" : "--";
      if (n->has(kPrefix)) {
        out += text;
        expression(n->a, kPrefixOp, inner_flags);
      } else {
        expression(n->a, kPostfixOp, left_flags);
        out += text;
      }
      break;
    }
    case NodeKind::BinaryExpression:
    case NodeKind::LogicalExpression: {
      BinaryOp op = static_cast<BinaryOp>(n->op);
      // `??` and `||`/`&&` may not mix without parentheses.
      auto needs_mix_parens = [](const Node* parent, const Node* side) {
        if (parent->kind != NodeKind::LogicalExpression || side->kind != NodeKind::LogicalExpression) return false;
        bool outer_coalesce = static_cast<BinaryOp>(parent->op) == BinaryOp::Coalesce;
        bool inner_coalesce = static_cast<BinaryOp>(side->op) == BinaryOp::Coalesce;
        return outer_coalesce != inner_coalesce;
      };
      const Node* left = n->a;
      const Node* right = n->b;
      if (op == BinaryOp::Exponent) {
        // The grammar rejects a unary expression directly before `**`, though its precedence is
        // the higher one, so those kinds are named. The last test covers looser operands and
        // another `**`, which groups to the right: `(a ** b) ** c`.
        bool left_wrap = left->kind == NodeKind::UnaryExpression || left->kind == NodeKind::AwaitExpression ||
                         (left->kind == NodeKind::UpdateExpression && left->has(kPrefix)) ||
                         precedence_of(left) <= kExponent;
        if (left_wrap) out += '(';
        // The parentheses are already written here, so the lowest level keeps a second pair away.
        expression(left, kLowest, left_wrap ? 0 : left_flags);
        if (left_wrap) out += ')';
        out += " ** ";
        // An equal level lets `a ** b ** c` print bare, which matches how it is read.
        expression(right, kExponent, inner_flags);
        break;
      }
      // A chain such as a + b + c + … nests down its left side, one level per
      // operator: print that side in a loop, not one call per operator. The
      // loop takes the left operands that print without parentheses.
      std::vector<const Node*> spine{n};
      // Walks down as long as the left operand could print bare. For `a + b - c` the spine holds
      // the minus, then the plus, and `left` ends at a. For `(a + b) * c` the sum is looser than
      // the product, so the walk stops and expression() adds the parentheses. Operators taken into
      // the spine get no mapping of their own; their text belongs to the outermost one.
      while ((left->kind == NodeKind::BinaryExpression || left->kind == NodeKind::LogicalExpression)) {
        const Node* parent = spine.back();
        BinaryOp left_op = static_cast<BinaryOp>(left->op);
        if (left_op == BinaryOp::Exponent || needs_mix_parens(parent, left) ||
            precedence_of(left) < binary_prec(static_cast<BinaryOp>(parent->op)) ||
            ((left_flags & kNoIn) && left_op == BinaryOp::In))
          break;
        spine.push_back(left);
        left = left->a;
      }
      const Node* deepest = spine.back();
      if (needs_mix_parens(deepest, left)) {
        out += '(';
        expression(left, kLowest);
        out += ')';
      } else {
        expression(left, binary_prec(static_cast<BinaryOp>(deepest->op)), left_flags);
      }
      // Innermost operator first: each adds its sign and right operand to what already stands on
      // the left, which restores the written order.
      for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
        const Node* m = *it;
        out += ' ';
        out += binary_op_text(static_cast<BinaryOp>(m->op));
        out += ' ';
        if (needs_mix_parens(m, m->b)) {
          out += '(';
          expression(m->b, kLowest);
          out += ')';
        } else {
          // One level tighter than the operator itself, so a right operand of equal precedence
          // keeps its grouping: `a - (b - c)`.
          expression(m->b, binary_prec(static_cast<BinaryOp>(m->op)) + 1, inner_flags);
        }
      }
      break;
    }
    case NodeKind::AssignmentExpression:
    case NodeKind::AssignmentPattern:
      // Targets are left-hand-side expressions or patterns. The right side accepts another
      // assignment bare, so `a = b = c` prints without parentheses.
      expression(n->a, kCall, left_flags);
      out += ' ';
      out += n->kind == NodeKind::AssignmentPattern ? "=" : assign_op_text(static_cast<AssignOp>(n->op));
      out += ' ';
      expression(n->b, kAssign, inner_flags);
      break;
    case NodeKind::ConditionalExpression:
      // One step above the conditional, so a conditional used as the test is wrapped, while one in
      // either branch prints bare.
      expression(n->a, kCoalesce, left_flags);
      out += " ? ";
      // Enclosed between `?` and `:`, this branch may hold a bare `in` even in a for head; the
      // last branch may not.
      expression(n->b, kAssign);
      out += " : ";
      expression(n->c, kAssign, inner_flags);
      break;
    case NodeKind::SequenceExpression:
      for (std::uint32_t i = 0; i < n->list.size; ++i) {
        if (i > 0) out += ", ";
        const Node* item = n->list[i];
        // The comma operator is associative: nested sequences print flat.
        if (item->kind == NodeKind::SequenceExpression) {
          // Only the first item is on the left edge and takes the flags meant for it.
          expression(item, kComma, i == 0 ? left_flags : inner_flags);
        } else {
          expression(item, kAssign, i == 0 ? left_flags : inner_flags);
        }
      }
      break;
    case NodeKind::YieldExpression:
      out += "yield";
      if (n->has(kDelegate)) out += '*';
      if (n->a != nullptr) {
        out += ' ';
        expression(n->a, kAssign, inner_flags);
      }
      break;
    case NodeKind::SpreadElement:
    case NodeKind::RestElement:
      out += "...";
      expression(n->a, kAssign);
      break;
    case NodeKind::MemberExpression:
    case NodeKind::CallExpression:
    case NodeKind::TaggedTemplateExpression: {
      // A chain such as a.b.c(d).e nests down its objects, one level per
      // link: print them in a loop, not one call per link. The loop takes
      // the objects that are links themselves and print without parentheses,
      // on `links_` above what enclosing chains keep there.
      const std::size_t base = links_.size();
      // The outermost link lies at the bottom and the innermost ends on top, so going down from
      // the top prints the chain from left to right.
      links_.push_back(n);
      unsigned link_flags = left_flags;
      for (const Node* object = n->a; is_link(object);) {
        // Behind a call's callee the ban on calls is lifted: a call that prints bare under `new`
        // has already been ruled out further up.
        unsigned object_flags = links_.back()->kind == NodeKind::CallExpression ? 0 : link_flags & kNoCall;
        // Under `new` a call inside the chain needs parentheses, so the walk stops and
        // link_object() prints it. The callee member b of `a()` comes out as `new (a()).b()`.
        if ((object_flags & kNoCall) && object->kind == NodeKind::CallExpression) break;
        links_.push_back(object);
        link_flags = object_flags;
        object = object->a;
      }
      link_object(links_.back(), link_flags);
      // A suffix may hold chains of its own: they push above and pop back.
      for (std::size_t top = links_.size(); top-- > base;) link_suffix(links_[top]);
      links_.resize(base);
      break;
    }
    case NodeKind::ChainExpression:
      expression(n->a, kCall, left_flags);
      break;
    case NodeKind::NewExpression:
      out += "new ";
      // Arguments are always written, so `new a` becomes `new a()`. That also lets a following
      // `.b` apply to the instance and not to the callee.
      expression(n->a, kNew, kNoCall);
      arguments(n->list);
      break;
    case NodeKind::ImportExpression:
      out += "import(";
      expression(n->a, kAssign);
      if (n->b != nullptr) {
        out += ", ";
        expression(n->b, kAssign);
      }
      out += ')';
      break;
    case NodeKind::MetaProperty:
      out += n->a->str;
      out += '.';
      out += n->b->str;
      break;
    case NodeKind::TemplateLiteral:
      template_literal(n);
      break;
    case NodeKind::JSXElement:
    case NodeKind::JSXFragment:
      // Goes straight to the text: expression() has already recorded the mapping for this node,
      // and jsx() would record it twice.
      jsx_text(n);
      break;
    default:
      // Statements and other nodes handed over as expressions.
      statement_text(n);
      break;
  }
  if (wrap) out += ')';
}

// The object (callee, tag) of a member, call or tagged template, printed
// as it stands before the link's suffix.
void Printer::link_object(const Node* n, unsigned left_flags) {
  const Node* object = n->a;
  if (object->kind == NodeKind::ChainExpression) {
    // The parentheses end the optional chain: `(a?.b).c` fails when a is null, whereas `a?.b.c`
    // gives undefined, so dropping them would change behaviour.
    out += '(';
    expression(object, kLowest);
    out += ')';
  } else if (n->kind == NodeKind::MemberExpression && object->kind == NodeKind::Literal &&
             object->literal_type() == LiteralType::Number && precedence_of(object) == kPrimary) {
    // Non-negative numbers only; literal_text() decides whether the point needs parentheses. A
    // negative number takes the last branch, where its precedence wraps it.
    literal(object, true);
  } else if (n->kind == NodeKind::CallExpression) {
    expression(object, kCall, 0);
  } else {
    // The ban on `in` need not be passed on, since at this level such an expression is wrapped
    // anyway.
    expression(object, kCall, left_flags & kNoCall);
  }
}

// What a link adds after its object: `.name`, `[key]`, the arguments or the template.
void Printer::link_suffix(const Node* n) {
  switch (n->kind) {
    case NodeKind::MemberExpression:
      if (n->has(kComputed)) {
        // An optional key access needs the point before the bracket: `a?.[b]`.
        out += n->has(kOptional) ? "?.[" : "[";
        expression(n->b, kLowest);
        out += ']';
      } else {
        out += n->has(kOptional) ? "?." : ".";
        name(n->b);
      }
      break;
    case NodeKind::CallExpression:
      if (n->has(kOptional)) out += "?.";
      arguments(n->list);
      break;
    default:
      // What remains is the tagged template. Its literal follows the tag directly, with no mapping
      // of its own.
      template_literal(n->b);
  }
}

void Printer::jsx_name(const Node* n) {
  check_stack();
  switch (n->kind) {
    case NodeKind::JSXIdentifier:
      out += n->str;
      break;
    case NodeKind::JSXNamespacedName:
      jsx_name(n->a);
      out += ':';
      jsx_name(n->b);
      break;
    case NodeKind::JSXMemberExpression: {
      // A member name may carry its full text in `str`; then that is written and `a` and `b` are
      // not read.
      if (!n->str.empty()) {
        out += n->str;
        break;
      }
      if (n->a->kind == NodeKind::JSXIdentifier) {
        // a.b, as every generated `_components.x`: no chain to collect.
        out += n->a->str;
        out += '.';
        jsx_name(n->b);
        break;
      }
      // a.b.c is (a.b).c: a chain nests to the left as deep as it is long.
      std::vector<const Node*> properties;
      // For a.b.c this collects c, then b, and leaves `n` at a. Printing the list backwards gives
      // the name without a level of recursion per part.
      for (; n->kind == NodeKind::JSXMemberExpression; n = n->a) properties.push_back(n->b);
      jsx_name(n);
      for (auto property = properties.rbegin(); property != properties.rend(); ++property) {
        out += '.';
        jsx_name(*property);
      }
      break;
    }
    default:
      // An ordinary expression standing as a tag name; anything looser than a member access gets
      // parentheses.
      expression(n, kMember);
  }
}

void Printer::jsx_child_text(const Node* c) {
  switch (c->kind) {
    case NodeKind::JSXText:
      // Parsed text keeps its written form (entities and all); built text
      // is written from its value.
      if (!c->str2.empty()) out += c->str2;
      else append_jsx_text(out, c->str, 0);
      break;
    case NodeKind::JSXExpressionContainer:
      out += '{';
      if (c->a->is_string_literal()) {
        // `{"text"}`, most of a page's JSX children: printed and mapped as
        // the expression printer would, without the way through it.
        quoted_expression(c->a);
      } else if (c->a->kind != NodeKind::JSXEmptyExpression) {
        // An empty expression prints nothing, which leaves `{}`.
        expression(c->a, kLowest);
      }
      out += '}';
      break;
    case NodeKind::JSXSpreadChild:
      out += "{...";
      expression(c->a, kLowest);
      out += '}';
      break;
    default:
      jsx_text(c);
  }
}

void Printer::jsx_text(const Node* n) {
  check_stack();
  if (n->kind == NodeKind::JSXFragment) {
    out += "<>";
    // Children follow each other without added spaces or line breaks, because such characters
    // could become part of the text.
    for (const Node* c : n->list) jsx_child(c);
    out += "</>";
    return;
  }
  const Node* opening = n->a;
  out += '<';
  jsx_name(opening->a);
  for (const Node* attr : opening->list) {
    out += ' ';
    mapped<&Printer::jsx_attribute>(attr, {}, attr);
  }
  // An element without children closes itself if it was marked so or has no closing tag; `<a></a>`
  // keeps its two tags.
  bool self_closing = n->list.empty() && (opening->has(kSelfClosing) || n->b == nullptr);
  if (self_closing) {
    out += " />";
    return;
  }
  out += '>';
  for (const Node* c : n->list) jsx_child(c);
  out += "</";
  // The closing name is printed from the opening one, so the two agree.
  jsx_name(opening->a);
  out += '>';
}

void Printer::jsx_attribute(const Node* attr) {
  if (attr->kind == NodeKind::JSXSpreadAttribute) {
    out += "{...";
    expression(attr->a, kAssign);
    out += '}';
    return;
  }
  jsx_name(attr->a);
  const Node* value = attr->b;
  // An attribute without a value is complete with its name alone.
  if (value == nullptr) return;
  out += '=';
  if (value->kind == NodeKind::Literal && value->literal_type() == LiteralType::String && !value->str2.empty()) {
    // A parsed attribute string keeps its written form; it cannot contain
    // both quote characters.
    char quote = value->str2.find('"') != std::string_view::npos ? '\'' : '"';
    out += quote;
    out += value->str2;
    out += quote;
  } else if (value->kind == NodeKind::Literal && value->literal_type() == LiteralType::String) {
    // A string without a written form is written from its value, with quotes and entities chosen
    // for it.
    append_jsx_attribute_string(out, value->str);
  } else if (value->kind == NodeKind::JSXExpressionContainer) {
    out += '{';
    expression(value->a, kAssign);
    out += '}';
  } else if (value->kind == NodeKind::JSXElement || value->kind == NodeKind::JSXFragment) {
    jsx(value);
  } else {
    // Another expression placed directly as the value is valid only in braces, so they are
    // supplied here.
    out += '{';
    expression(value, kAssign);
    out += '}';
  }
}

}  // namespace

// No value means that the tree was too deep for the thread's stack; a null node gives an empty
// string instead. After a failure `mappings` may already hold entries for text that is not
// returned, so a caller must discard them.
std::optional<std::string> print(const Node* node, std::vector<Mapping>* mappings, std::size_t expected_size) {
  Printer p(expected_size);
  p.mappings = mappings;
  if (node == nullptr) return std::string();
  try {
    // Each statement of a program ends with a line break. A node printed on its own gets none, so
    // its text can be placed inside other text.
    if (node->kind == NodeKind::Program) {
      for (const Node* s : node->list) {
        p.statement(s);
        p.out += '\n';
      }
    } else {
      p.statement(node);
    }
  } catch (const TooDeep&) {
    return std::nullopt;
  }
  return p.out.take();
}

}  // namespace tavelle::ecmascript
