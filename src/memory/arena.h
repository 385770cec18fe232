#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tavelle::memory {

// A bump allocator: objects are carved out of large blocks and released all
// at once when the arena dies. Only trivially destructible objects may live
// here, since no destructor is ever run for them.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  Arena(Arena&& other) noexcept;
  Arena& operator=(Arena&& other) noexcept;
  ~Arena();

  // `alignment` is a power of two.
  void* allocate(std::size_t size, std::size_t alignment = alignof(std::max_align_t)) {
    // The common case, room left in the current block, stays inline.
    const auto cursor = reinterpret_cast<std::uintptr_t>(cursor_);
    const std::uintptr_t start = (cursor + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
    if (cursor_ != nullptr && start + size <= reinterpret_cast<std::uintptr_t>(limit_)) {
      cursor_ = reinterpret_cast<char*>(start + size);
      return reinterpret_cast<void*>(start);
    }
    return allocate_in_new_block(size, alignment);
  }

  template <typename T, typename... Args>
  T* make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }

  // A T as `T{}` leaves it, written by copying one empty T: that compiles to
  // a few wide stores, where g++ clears a large value-initialized object with
  // `rep stos`, slow to start. For the trees' many small nodes.
  template <typename T>
  T* make_blank() {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    static_assert(std::is_trivially_copyable_v<T>, "the empty object is copied byte for byte");
    static constexpr T kEmpty{};
    void* at = allocate(sizeof(T), alignof(T));
    std::memcpy(at, &kEmpty, sizeof(T));
    return std::launder(static_cast<T*>(at));
  }

  template <typename T>
  T* make_array(std::size_t count) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    T* items = static_cast<T*>(allocate(sizeof(T) * (count == 0 ? 1 : count), alignof(T)));
    for (std::size_t i = 0; i < count; ++i) new (items + i) T();
    return items;
  }

  // Copies `text` into the arena; the view stays valid as long as the arena.
  std::string_view copy(std::string_view text);

  // Whether `pointer` lies in one of this arena's blocks. Walks the blocks:
  // for benchmarks and checks, not for hot paths.
  bool owns(const void* pointer) const;

  std::size_t bytes_reserved() const { return reserved_; }
  // The bytes handed out so far, alignment padding included.
  std::size_t bytes_used() const {
    return head_ == nullptr ? 0 : spent_ + static_cast<std::size_t>(cursor_ - reinterpret_cast<char*>(head_ + 1));
  }

 private:
  struct Block {
    Block* previous;
    std::size_t size;
  };
  void grow(std::size_t minimum);
  void* allocate_in_new_block(std::size_t size, std::size_t alignment);

  Block* head_ = nullptr;
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
  std::size_t reserved_ = 0;
  std::size_t spent_ = 0;  // bytes used in the blocks before `head_`
};

// What the arenas of this thread reserved and used, summed as each one dies,
// and how many of their bytes came from the block cache rather than from the
// allocator. For benchmarks.
struct ArenaTotals {
  std::size_t reserved = 0;
  std::size_t used = 0;
  std::size_t reused = 0;
};
ArenaTotals& arena_totals();

// Blocks that die with an arena of a usual size (under 1 MB) are kept for
// the next arenas of the same thread, up to this many bytes in all; the
// rest, and the blocks of bigger arenas, go back to the allocator.
// AddressSanitizer builds keep none, so that every block's end is seen.
std::size_t block_cache_limit();
// The bytes the block cache of this thread holds now.
std::size_t block_cache_bytes();
// Gives every cached block of this thread back to the allocator.
void release_block_cache();

}  // namespace tavelle::memory
