#include "slugger/slugger.h"

#include <unicode/uchar.h>

#include "unicode/unicode.h"

namespace tavelle {

namespace {

// Letters, marks, decimal digits, letter numbers and connector punctuation
// (and surrogates) survive; numbers of other kinds, every other punctuation,
// symbols, separators, controls, format, private-use and unassigned
// characters are rewritten.
bool stripped(char32_t c) {
  constexpr std::uint32_t kMask = U_GC_NO_MASK | U_GC_PE_MASK | U_GC_PF_MASK | U_GC_PI_MASK | U_GC_PS_MASK |
                                  U_GC_PO_MASK | U_GC_PD_MASK | U_GC_S_MASK | U_GC_CC_MASK | U_GC_CO_MASK |
                                  U_GC_CF_MASK | U_GC_CN_MASK | U_GC_Z_MASK;
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & kMask) != 0;
}

}  // namespace

std::string Slugger::slug(std::string_view text) {
  std::string base = unicode::to_lower(text);
  if (occurrences_.count(base) == 0) {
    // The first heading of its text, the common case: no numbered variant.
    std::string out = slugify(base);
    occurrences_.emplace(std::move(base), 0);
    return out;
  }
  std::string key = base;
  while (occurrences_.count(key) != 0) {
    std::uint32_t& count = occurrences_[base];
    ++count;
    key = base + "-" + std::to_string(count);
  }
  occurrences_.emplace(key, 0);
  return slugify(key);
}

std::string slugify(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    unicode::Decoded d = unicode::decode(text, i);
    std::string_view piece = text.substr(i, d.length);
    i += d.length;
    if (!stripped(d.code_point)) {
      out += piece;
    } else if (d.code_point == U' ' || d.code_point == U'-') {
      out += '-';
    } else if (unicode::is_alphabetic(d.code_point)) {
      out += piece;
    }
  }
  return out;
}

}  // namespace tavelle
