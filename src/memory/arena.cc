#include "memory/arena.h"

#include <algorithm>
#include <cstdint>

#include "memory/allocator.h"

namespace tavelle::memory {

namespace {
constexpr std::size_t kFirstBlock = 16 * 1024;
// Each new block is half as large as the arena so far, so that the unused
// end of the last block is at most a third of the arena (doubling blocks
// left up to half of a small page's trees unused). Blocks stay under
// kSmallBlocks while the arena holds less than kSmallArena; a larger tree
// goes on in blocks of up to kLargestBlock, which the allocator hands out
// and takes back whole. Those stay small enough that the unused end of the
// last one is little beside a big page's trees, which are alive at the same
// time (Markdown and HTML).
constexpr std::size_t kSmallBlocks = 128 * 1024;
constexpr std::size_t kSmallArena = 1024 * 1024;
constexpr std::size_t kLargestBlock = 256 * 1024;
// AddressSanitizer must see each block end, so that a view that outlives
// its tree is caught; the thread sanitizer build keeps the cache, whose
// threads it checks.
#if defined(__SANITIZE_THREAD__)
#define TAVELLE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAVELLE_THREAD_SANITIZER 1
#endif
#endif
#if defined(TAVELLE_SANITIZE) && !defined(TAVELLE_THREAD_SANITIZER)
constexpr std::size_t kCacheLimit = 0;
#else
constexpr std::size_t kCacheLimit = 2 * 1024 * 1024;
#endif

struct CachedBlock {
  CachedBlock* next;
  std::size_t size;
};

// The blocks kept for this thread's next arenas, most recently freed first.
// Trivially destructible, so that it stays usable while the thread's other
// objects are destroyed; `BlockCacheOwner` empties and closes it when the
// thread ends.
struct BlockCache {
  CachedBlock* head = nullptr;
  std::size_t bytes = 0;
  bool owned = false;
  bool closed = false;
};
thread_local BlockCache cache;
thread_local ArenaTotals totals;

struct BlockCacheOwner {
  ~BlockCacheOwner() {
    release_block_cache();
    cache.closed = true;
  }
};

// A cached block of at least `size` bytes, or null.
void* take_cached(std::size_t size, std::size_t& taken_size) {
  for (CachedBlock** link = &cache.head; *link != nullptr; link = &(*link)->next) {
    CachedBlock* block = *link;
    if (block->size < size) continue;
    *link = block->next;
    cache.bytes -= block->size;
    taken_size = block->size;
    return block;
  }
  return nullptr;
}

void give_back(void* pointer, std::size_t size) {
  if (size > kLargestBlock || cache.closed || cache.bytes + size > kCacheLimit) {
    deallocate(pointer);
    return;
  }
  if (!cache.owned) {
    thread_local BlockCacheOwner owner;
    cache.owned = true;
  }
  auto* block = static_cast<CachedBlock*>(pointer);
  block->next = cache.head;
  block->size = size;
  cache.head = block;
  cache.bytes += size;
}
}  // namespace

ArenaTotals& arena_totals() { return totals; }

std::size_t block_cache_limit() { return kCacheLimit; }

std::size_t block_cache_bytes() { return cache.bytes; }

void release_block_cache() {
  while (cache.head != nullptr) {
    CachedBlock* next = cache.head->next;
    deallocate(cache.head);
    cache.head = next;
  }
  cache.bytes = 0;
}

Arena::Arena(Arena&& other) noexcept
    : head_(other.head_),
      cursor_(other.cursor_),
      limit_(other.limit_),
      reserved_(other.reserved_),
      spent_(other.spent_) {
  other.head_ = nullptr;
  other.cursor_ = other.limit_ = nullptr;
  other.reserved_ = other.spent_ = 0;
}

Arena& Arena::operator=(Arena&& other) noexcept {
  if (this != &other) {
    this->~Arena();
    new (this) Arena(std::move(other));
  }
  return *this;
}

Arena::~Arena() {
  if (head_ == nullptr) return;
  totals.reserved += reserved_;
  totals.used += bytes_used();
  // The blocks of a big tree go back to the allocator, which reuses memory
  // of that size better than the cache (a cache that kept some of them cost
  // a big page more fresh pages touched).
  const bool keep = reserved_ < kSmallArena;
  while (head_ != nullptr) {
    Block* previous = head_->previous;
    if (keep) {
      give_back(head_, head_->size);
    } else {
      deallocate(head_);
    }
    head_ = previous;
  }
}

void* Arena::allocate_in_new_block(std::size_t size, std::size_t alignment) {
  grow(size + alignment);
  const auto cursor = reinterpret_cast<std::uintptr_t>(cursor_);
  const std::uintptr_t start = (cursor + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
  cursor_ = reinterpret_cast<char*>(start + size);
  return reinterpret_cast<void*>(start);
}

void Arena::grow(std::size_t minimum) {
  std::size_t size = head_ == nullptr ? kFirstBlock : std::max(kFirstBlock, reserved_ / 2);
  const std::size_t largest = reserved_ < kSmallArena ? kSmallBlocks : kLargestBlock;
  if (size > largest) size = largest;
  if (size < minimum + sizeof(Block)) size = minimum + sizeof(Block);
  std::size_t cached_size = 0;
  void* memory = take_cached(minimum + sizeof(Block), cached_size);
  if (memory != nullptr) {
    size = cached_size;
    totals.reused += size;
  } else {
    memory = memory::allocate(size);
  }
  if (head_ != nullptr) spent_ += static_cast<std::size_t>(cursor_ - reinterpret_cast<char*>(head_ + 1));
  auto* block = static_cast<Block*>(memory);
  block->previous = head_;
  block->size = size;
  head_ = block;
  cursor_ = reinterpret_cast<char*>(block + 1);
  limit_ = reinterpret_cast<char*>(block) + size;
  reserved_ += size;
}

bool Arena::owns(const void* pointer) const {
  const auto at = reinterpret_cast<std::uintptr_t>(pointer);
  for (const Block* block = head_; block != nullptr; block = block->previous) {
    const auto start = reinterpret_cast<std::uintptr_t>(block + 1);
    if (at >= start && at < reinterpret_cast<std::uintptr_t>(block) + block->size) return true;
  }
  return false;
}

std::string_view Arena::copy(std::string_view text) {
  if (text.empty()) return {};
  char* data = static_cast<char*>(allocate(text.size(), 1));
  std::memcpy(data, text.data(), text.size());
  return {data, text.size()};
}

}  // namespace tavelle::memory
