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
  auto [entry, first] = occurrences_.try_emplace(std::move(base), 0);
  // The first heading of its text, the common case: no numbered variant.
  if (first) return slugify(entry->first);
  // The count of `base` stays where it is while the map grows.
  std::uint32_t& count = entry->second;
  // The rewrite goes character by character and keeps '-' and digits, so a
  // numbered key's slug is the base's slug with the same suffix.
  const std::string_view base_text = entry->first;
  const std::string base_slug = slugify(base_text);
  std::string key(base_text);
  while (true) {
    ++count;
    key.resize(base_text.size());
    key += '-';
    key += std::to_string(count);
    if (occurrences_.try_emplace(key, 0).second) {
      std::string out = base_slug;
      out.append(key, base_text.size());
      return out;
    }
  }
}

std::string slugify(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      // ASCII: letters, digits and '_' stay, a space or '-' becomes '-',
      // the rest (controls, punctuation, symbols) goes.
      if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
          byte == '_') {
        out += static_cast<char>(byte);
      } else if (byte == ' ' || byte == '-') {
        out += '-';
      }
      ++i;
      continue;
    }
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
