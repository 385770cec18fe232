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
// exactly that size (and its count). Growing moves the items to a new block
// and leaves the old one to the arena.
//
// The list itself is one pointer, to its count and room with the items
// after them (none for an empty list), as trees hold one list or two per
// node by the thousand. Copying a list copies the pointer: the copies share
// the items and the count, so one that grows changes what the other holds,
// or leaves it behind. Give a node its own items with `copy_of` instead.
template <typename T>
class ArenaList {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "arena list items are copied as bytes and never destroyed");
  struct Header {
    std::uint32_t size;
    std::uint32_t capacity;
  };
  static_assert(alignof(T) <= sizeof(Header), "the items follow the header, at its size");

 public:
  constexpr ArenaList() = default;

  // A list holding a copy of `items`, with room for `spare` more (none by
  // default: the list is as large as what it holds).
  static ArenaList copy_of(Arena& arena, std::span<const T> items, std::size_t spare = 0) {
    ArenaList list;
    if (items.empty() && spare == 0) return list;
    list.make_room(arena, items.size() + spare);
    // An empty span may have no data at all, which memcpy must not see.
    if (!items.empty()) std::memcpy(static_cast<void*>(list.items()), items.data(), sizeof(T) * items.size());
    list.header_->size = static_cast<std::uint32_t>(items.size());
    return list;
  }
  static ArenaList copy_of(Arena& arena, std::initializer_list<T> items) {
    return copy_of(arena, std::span<const T>(items.begin(), items.size()));
  }

  std::size_t size() const { return header_ == nullptr ? 0 : header_->size; }
  std::size_t capacity() const { return header_ == nullptr ? 0 : header_->capacity; }
  bool empty() const { return size() == 0; }
  T* begin() const { return header_ == nullptr ? nullptr : items(); }
  T* end() const { return header_ == nullptr ? nullptr : items() + header_->size; }
  T& operator[](std::size_t i) const { return items()[i]; }
  T& front() const { return items()[0]; }
  T& back() const { return items()[header_->size - 1]; }
  T* data() const { return begin(); }
  operator std::span<T>() const { return {begin(), size()}; }
  operator std::span<const T>() const { return {begin(), size()}; }

  // Makes room for `count` items in all.
  void reserve(Arena& arena, std::size_t count) {
    if (count > capacity()) make_room(arena, count);
  }

  void push_back(Arena& arena, const T& item) {
    grow_if_full(arena);
    items()[header_->size++] = item;
  }

  void insert(Arena& arena, std::size_t index, const T& item) {
    grow_if_full(arena);
    T* at = items();
    std::memmove(static_cast<void*>(at + index + 1), at + index, sizeof(T) * (header_->size - index));
    at[index] = item;
    ++header_->size;
  }

  void erase(std::size_t index) {
    T* at = items();
    std::memmove(static_cast<void*>(at + index), at + index + 1, sizeof(T) * (header_->size - index - 1));
    --header_->size;
  }

  // Keeps the first `count` items.
  void truncate(std::size_t count) {
    if (count < size()) header_->size = static_cast<std::uint32_t>(count);
  }
  void clear() { truncate(0); }

 private:
  T* items() const { return reinterpret_cast<T*>(header_ + 1); }

  void grow_if_full(Arena& arena) {
    const std::size_t room = capacity();
    if (size() == room) make_room(arena, room < 4 ? 4 : room * 2);
  }

  // Moves the items to a block with room for `capacity` of them. The item
  // being added may be one of the old ones: the old block stays as it was.
  void make_room(Arena& arena, std::size_t capacity) {
    constexpr std::size_t alignment = alignof(Header) < alignof(T) ? alignof(T) : alignof(Header);
    void* block = arena.allocate(sizeof(Header) + sizeof(T) * capacity, alignment);
    auto* header = static_cast<Header*>(block);
    header->size = static_cast<std::uint32_t>(size());
    header->capacity = static_cast<std::uint32_t>(capacity);
    if (header->size > 0) std::memcpy(static_cast<void*>(header + 1), items(), sizeof(T) * header->size);
    header_ = header;
  }

  Header* header_ = nullptr;
};

}  // namespace tavelle::memory
