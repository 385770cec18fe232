#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tavelle {

// Turns heading texts into ids; a text seen before gets a numbered variant.
// One instance serves one pass over one document.
class Slugger {
 public:
  std::string slug(std::string_view text);
  // Room for about `count` slugs, so that a page of many headings does not
  // rehash the table as it grows.
  void reserve(std::size_t count) { occurrences_.reserve(count); }

 private:
  std::unordered_map<std::string, std::uint32_t> occurrences_;
};

// The character rewrite of a slug, without the uniqueness bookkeeping.
std::string slugify(std::string_view text);

}  // namespace tavelle
