#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <type_traits>

#include "memory/arena.h"

namespace tavelle::memory {

// A growable array whose items live in an arena: nothing to free, and a list
// that never grows past the size it was made with costs one arena block of
// exactly that size. Growing moves the items to a new block and leaves the old
// one to the arena.
//
// The list itself is a view: copying it copies the pointer, not the items,
// so two copies that both grow would write over each other. Give a node its
// own items with `copy_of` instead.
template <typename T>
class ArenaList {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "arena list items are copied as bytes and never destroyed");

 public:
  ArenaList() = default;

  // A list holding a copy of `items`, with no room to spare.
  static ArenaList copy_of(Arena& arena, std::span<const T> items) {
    ArenaList list;
    if (items.empty()) return list;
    list.items_ = static_cast<T*>(arena.allocate(sizeof(T) * items.size(), alignof(T)));
    std::memcpy(static_cast<void*>(list.items_), items.data(), sizeof(T) * items.size());
    list.size_ = list.capacity_ = static_cast<std::uint32_t>(items.size());
    return list;
  }
  static ArenaList copy_of(Arena& arena, std::initializer_list<T> items) {
    return copy_of(arena, std::span<const T>(items.begin(), items.size()));
  }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* begin() const { return items_; }
  T* end() const { return items_ + size_; }
  T& operator[](std::size_t i) const { return items_[i]; }
  T& front() const { return items_[0]; }
  T& back() const { return items_[size_ - 1]; }
  T* data() const { return items_; }
  operator std::span<T>() const { return {items_, size_}; }
  operator std::span<const T>() const { return {items_, size_}; }

  // Makes room for `count` items in all.
  void reserve(Arena& arena, std::size_t count) {
    if (count > capacity_) move_to(arena, count);
  }

  void push_back(Arena& arena, const T& item) {
    if (size_ == capacity_) move_to(arena, capacity_ < 4 ? 4 : std::size_t{capacity_} * 2);
    items_[size_++] = item;
  }

  void insert(Arena& arena, std::size_t index, const T& item) {
    if (size_ == capacity_) move_to(arena, capacity_ < 4 ? 4 : std::size_t{capacity_} * 2);
    std::memmove(static_cast<void*>(items_ + index + 1), items_ + index, sizeof(T) * (size_ - index));
    items_[index] = item;
    ++size_;
  }

  void erase(std::size_t index) {
    std::memmove(static_cast<void*>(items_ + index), items_ + index + 1, sizeof(T) * (size_ - index - 1));
    --size_;
  }

  // Keeps the first `count` items.
  void truncate(std::size_t count) {
    if (count < size_) size_ = static_cast<std::uint32_t>(count);
  }
  void clear() { size_ = 0; }

 private:
  void move_to(Arena& arena, std::size_t capacity) {
    T* items = static_cast<T*>(arena.allocate(sizeof(T) * capacity, alignof(T)));
    if (size_ > 0) std::memcpy(static_cast<void*>(items), items_, sizeof(T) * size_);
    items_ = items;
    capacity_ = static_cast<std::uint32_t>(capacity);
  }

  T* items_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
};

}  // namespace tavelle::memory
