#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavelle {

// Turns heading texts into ids; a text seen before gets a numbered variant.
// One instance serves one pass over one document.
class Slugger {
 public:
  std::string slug(std::string_view text);
  // Room for about `count` slugs, so that a page of many headings does not
  // rehash the table as it grows.
  void reserve(std::size_t count) {
    first_.reserve(count < kFirst ? count : kFirst);
    if (count > kFirst) occurrences_.reserve(count - kFirst);
  }

 private:
  // The keys seen, with the count of their numbered variants: the first
  // ones in a list looked over in turn (pages have a few headings), as many
  // as `reserve` made room for (the list never grows, so its entries stay
  // where they are), the rest in a table.
  static constexpr std::size_t kFirst = 16;
  struct Entry {
    std::string key;
    std::uint32_t count = 0;
  };
  // The key's entry, made when it is new; whether it was.
  std::pair<Entry*, bool> add(std::string&& key);

  std::vector<Entry> first_;
  std::unordered_map<std::string, Entry> occurrences_;
};

// The character rewrite of a slug, without the uniqueness bookkeeping.
std::string slugify(std::string_view text);

}  // namespace tavelle
