#pragma once

// Finding the next of a few bytes in a text sixteen bytes at a time (SSE2,
// which every x86-64 processor has; elsewhere eight at a time in a
// register), for the scans over runs of plain text.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavelle {

namespace byte_scan_detail {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The high bit of every byte of `word` that equals `byte` is set, and of no
// byte before the first such byte (later bytes may be marked falsely, so
// only the lowest mark counts).
constexpr std::uint64_t bytes_equal(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (kOnes * byte);
  return (x - kOnes) & ~x & kHighs;
}

}  // namespace byte_scan_detail

// One bit per byte of the sixteen at `at` that is one of `Bytes` (bit i for
// byte i).
template <char... Bytes>
inline unsigned block_marks(const char* at) {
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i marks = (_mm_cmpeq_epi8(block, _mm_set1_epi8(Bytes)) | ...);
  return static_cast<unsigned>(_mm_movemask_epi8(marks));
#else
  unsigned marks = 0;
  for (unsigned i = 0; i < 16; ++i) {
    if (((at[i] == Bytes) || ...)) marks |= 1u << i;
  }
  return marks;
#endif
}

namespace byte_scan_detail {

// The offset of the first marked byte at or after `from`, or the text's
// size when there is none: `block` gives the marks of sixteen bytes (bit i
// for byte i), `word` those of eight read as a little-endian word (the high
// bit of each marked byte; later bytes may be marked falsely), `byte`
// whether one byte is marked.
template <typename Block, typename Word, typename Byte>
std::size_t find_marked(std::string_view text, std::size_t from, const Block& block, const Word& word,
                        const Byte& byte) {
  const std::size_t size = text.size();
  std::size_t i = from;
#if defined(__SSE2__)
  for (; i + 16 <= size; i += 16) {
    const unsigned marks = block(text.data() + i);
    if (marks != 0) return i + static_cast<std::size_t>(std::countr_zero(marks));
  }
  if (i < size && size >= 16) {
    // The last sixteen bytes of the text, the ones before `i` masked off:
    // the rest in one block, without reading past the end.
    const unsigned marks = block(text.data() + size - 16) >> (i - (size - 16));
    return marks != 0 ? i + static_cast<std::size_t>(std::countr_zero(marks)) : size;
  }
#else
  (void)block;
#endif
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= size; i += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, text.data() + i, 8);
      const std::uint64_t marks = word(eight);
      if (marks != 0) return i + static_cast<std::size_t>(std::countr_zero(marks) >> 3);
    }
  }
  for (; i < size; ++i) {
    if (byte(text[i])) return i;
  }
  return size;
}

}  // namespace byte_scan_detail

// The offset of the first byte at or after `from` that is one of `Bytes`,
// or the text's size when there is none.
template <char... Bytes>
std::size_t find_first_of_bytes(std::string_view text, std::size_t from) {
  using namespace byte_scan_detail;
  return find_marked(
      text, from, [](const char* at) { return block_marks<Bytes...>(at); },
      [](std::uint64_t word) { return (bytes_equal(word, static_cast<unsigned char>(Bytes)) | ...); },
      [](char ch) { return ((ch == Bytes) || ...); });
}

// The offset of the first byte at or after `from` that is not ASCII or is
// one of `Bytes`, or the text's size when there is none: for walks that
// count characters and stop only where a byte is not one of its own.
template <char... Bytes>
std::size_t find_non_ascii_or(std::string_view text, std::size_t from) {
  using namespace byte_scan_detail;
  std::size_t i = from;
#if defined(__SSE2__)
  // (the high bit of a byte marks it as not ASCII)
  const auto marked = [](const char* at) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return (block | ... | _mm_cmpeq_epi8(block, _mm_set1_epi8(Bytes)));
  };
  // Long runs 32 bytes at a time.
  for (; i + 32 <= text.size(); i += 32) {
    const __m128i low = marked(text.data() + i), high = marked(text.data() + i + 16);
    if (_mm_movemask_epi8(low | high) != 0) break;
  }
  const auto marks = [&](const char* at) { return static_cast<unsigned>(_mm_movemask_epi8(marked(at))); };
#else
  const auto marks = [](const char*) { return 0u; };
#endif
  return find_marked(
      text, i, marks,
      [](std::uint64_t word) {
        return (word & kHighs) | (0 | ... | bytes_equal(word, static_cast<unsigned char>(Bytes)));
      },
      [](char ch) { return static_cast<unsigned char>(ch) >= 0x80 || ((ch == Bytes) || ...); });
}

// Whether one of `Bytes` is among the eight bytes of `word` (read from the
// text in memory order).
template <char... Bytes>
constexpr bool word_has(std::uint64_t word) {
  return (byte_scan_detail::bytes_equal(word, static_cast<unsigned char>(Bytes)) | ...) != 0;
}

// Whether `text` holds one of `Bytes`: for a short text, without a loop,
// from its first and last word (which overlap when the text is shorter than
// two).
template <char... Bytes>
bool holds_any_of(std::string_view text) {
  const char* const at = text.data();
  const std::size_t size = text.size();
  if (size >= 16) return find_first_of_bytes<Bytes...>(text, 0) < size;
  if (size >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, at, 8);
    std::memcpy(&tail, at + size - 8, 8);
    return word_has<Bytes...>(head) || word_has<Bytes...>(tail);
  }
  if (size >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, at, 4);
    std::memcpy(&tail, at + size - 4, 4);
    return word_has<Bytes...>(std::uint64_t{head} | std::uint64_t{tail} << 32);
  }
  for (std::size_t i = 0; i < size; ++i)
    if (((at[i] == Bytes) || ...)) return true;
  return false;
}

// A table of the bytes a scan stops at, for `find_byte_in_table`: ASCII
// letters, digits, space and the bytes of non-ASCII characters must not be
// among them, so that a run of such plain bytes is passed over whole.
using ByteTable = std::array<bool, 256>;

constexpr bool passes_plain_bytes(const ByteTable& table) {
  for (unsigned b = 0; b < 256; ++b) {
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == ' ' ||
                       b >= 0x80;
    if (plain && table[b]) return false;
  }
  return true;
}

// The offset of the first byte at or after `from` that `table` marks, or
// the text's size when there is none.
inline std::size_t find_byte_in_table(std::string_view text, std::size_t from, const ByteTable& table) {
  const std::size_t size = text.size();
  std::size_t i = from;
#if defined(__SSE2__)
  for (; i + 16 <= size; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i folded = _mm_or_si128(block, _mm_set1_epi8(0x20));
    const __m128i letter =
        _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
    const __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(block, _mm_set1_epi8('9' + 1)));
    const __m128i space = _mm_cmpeq_epi8(block, _mm_set1_epi8(' '));
    const __m128i high = _mm_cmplt_epi8(block, _mm_setzero_si128());
    const __m128i plain = _mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(space, high));
    for (unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(plain)) & 0xFFFFu; others != 0;
         others &= others - 1) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(others));
      if (table[static_cast<unsigned char>(text[at])]) return at;
    }
  }
#endif
  for (; i < size; ++i) {
    if (table[static_cast<unsigned char>(text[i])]) return i;
  }
  return size;
}

}  // namespace tavelle
