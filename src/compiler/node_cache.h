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
      if (entry.name == name) return entry.node;
    }
    return nullptr;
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

  static std::size_t slot_of(std::string_view name) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash % kSlots;
  }

  std::array<Entry, kSlots> entries_{};
};

}  // namespace tavelle
