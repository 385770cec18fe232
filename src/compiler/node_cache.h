#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ecmascript/ast.h"

namespace tavelle {

// Script nodes already made for a name (an element name, an attribute
// name), so that a page with a thousand paragraphs shares one name node
// instead of making a thousand. A fixed table: when its few probes find no
// room the name is simply not remembered, so a page with thousands of
// distinct names costs no more per name than one with a few.
//
// Sharing is safe because no pass edits a name node in place: the passes
// that rename elements put new nodes in place of the old ones.
class NodeCache {
 public:
  // The node remembered for `name`, or null. The name's text must stay
  // valid while the cache is used.
  ecmascript::Node* find(std::string_view name) const {
    std::size_t at = slot_of(name);
    for (std::size_t probe = 0; probe < kProbes; ++probe, at = (at + 1) % kSlots) {
      const Entry& entry = entries_[at];
      if (entry.node == nullptr) return nullptr;
      // Names made from Markdown are the same literal each time.
      if ((entry.name.data() == name.data() && entry.name.size() == name.size()) || entry.name == name)
        return entry.node;
    }
    return nullptr;
  }

  // The node remembered for `name`, else the one `make()` gives, which is
  // remembered.
  template <class Make>
  ecmascript::Node* find_or_make(std::string_view name, Make make) {
    if (ecmascript::Node* known = find(name)) return known;
    ecmascript::Node* made = make();
    remember(name, made);
    return made;
  }
  void remember(std::string_view name, ecmascript::Node* node) {
    std::size_t at = slot_of(name);
    for (std::size_t probe = 0; probe < kProbes; ++probe, at = (at + 1) % kSlots) {
      Entry& entry = entries_[at];
      if (entry.node == nullptr) {
        entry = {name, node};
        return;
      }
    }
  }

 private:
  static constexpr std::size_t kSlots = 128;
  static constexpr std::size_t kProbes = 8;

  struct Entry {
    std::string_view name;
    ecmascript::Node* node = nullptr;
  };

  // From the length and three bytes: cheap for every lookup, and names
  // that collide only cost probes.
  static std::size_t slot_of(std::string_view name) {
    if (name.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(name[i])); };
    return (name.size() * 31 + byte(0) * 7 + byte(name.size() / 2) * 3 + byte(name.size() - 1)) % kSlots;
  }

  std::array<Entry, kSlots> entries_{};
};

}  // namespace tavelle
