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

std::pair<Slugger::Entry*, bool> Slugger::add(std::string&& key) {
  for (Entry& entry : first_)
    if (entry.key == key) return {&entry, false};
  if (first_.size() < first_.capacity()) {
    first_.push_back(Entry{std::move(key), 0});
    return {&first_.back(), true};
  }
  auto [found, made] = occurrences_.try_emplace(key);
  if (made) found->second.key = std::move(key);
  return {&found->second, made};
}

std::string Slugger::slug(std::string_view text) {
  auto [entry, first] = add(unicode::to_lower(text));
  // The first heading of its text, the common case: no numbered variant.
  if (first) return slugify(entry->key);
  // The entry of `base` stays where it is while more are added.
  const std::string_view base_text = entry->key;
  std::uint32_t& count = entry->count;
  // The rewrite goes character by character and keeps '-' and digits, so a
  // numbered key's slug is the base's slug with the same suffix.
  const std::string base_slug = slugify(base_text);
  while (true) {
    ++count;
    std::string key(base_text);
    key += '-';
    key += std::to_string(count);
    const std::size_t suffix = base_text.size();
    auto [numbered, made] = add(std::move(key));
    if (made) {
      std::string out = base_slug;
      out.append(numbered->key, suffix);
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
