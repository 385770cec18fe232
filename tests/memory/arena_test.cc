#include "memory/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace tavelle::memory {
namespace {

// Fills each allocation with its own byte and checks them all afterwards:
// two allocations that overlap, in one block or across blocks (fresh or
// reused), leave a wrong byte behind.
TEST(Arena, AllocationsNeverOverlapAcrossFreshAndReusedBlocks) {
  release_block_cache();
  for (int round = 0; round < 2; ++round) {  // the second round runs on reused blocks
    Arena arena;
    struct Piece {
      unsigned char* data;
      std::size_t size;
      unsigned char mark;
    };
    std::vector<Piece> pieces;
    // Small pieces, pieces larger than any block, and odd alignments.
    const std::size_t sizes[] = {1, 7, 64, 3000, 70 * 1024, 13, 200 * 1024, 5, 40 * 1024};
    const std::size_t alignments[] = {1, 8, 16, 64};
    for (int i = 0; i < 300; ++i) {
      const std::size_t size = sizes[i % std::size(sizes)];
      const std::size_t alignment = alignments[i % std::size(alignments)];
      auto* data = static_cast<unsigned char*>(arena.allocate(size, alignment));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(data) % alignment, 0u);
      const auto mark = static_cast<unsigned char>(i);
      std::memset(data, mark, size);
      pieces.push_back({data, size, mark});
    }
    for (const Piece& piece : pieces) {
      for (std::size_t k = 0; k < piece.size; ++k) ASSERT_EQ(piece.data[k], piece.mark);
    }
    EXPECT_GE(arena.bytes_reserved(), arena.bytes_used());
  }
}

TEST(Arena, CountsTheBytesItHandsOut) {
  Arena arena;
  EXPECT_EQ(arena.bytes_used(), 0u);
  arena.allocate(10, 1);
  arena.allocate(6, 1);
  EXPECT_EQ(arena.bytes_used(), 16u);
  arena.allocate(8, 8);  // no padding needed after 16 bytes
  EXPECT_EQ(arena.bytes_used(), 24u);
  // A piece that needs a block of its own: the bytes of both blocks count.
  arena.allocate(300 * 1024, 1);
  EXPECT_EQ(arena.bytes_used(), 24u + 300 * 1024);

  const ArenaTotals before = arena_totals();
  const std::size_t reserved = arena.bytes_reserved();
  { Arena gone(std::move(arena)); }
  EXPECT_EQ(arena_totals().used - before.used, 24u + 300 * 1024);
  EXPECT_EQ(arena_totals().reserved - before.reserved, reserved);
}

// The cache's effect: an arena's blocks serve the next arena of the thread,
// and what the cache keeps stays under its limit however much died.
TEST(Arena, BlocksOfADeadArenaServeTheNextOneWithinTheCacheLimit) {
  release_block_cache();
  if (block_cache_limit() == 0) {
    // Sanitizer builds give every block back at once.
    { Arena arena; arena.allocate(100); }
    EXPECT_EQ(block_cache_bytes(), 0u);
    return;
  }
  void* first = nullptr;
  {
    Arena arena;
    first = arena.allocate(100, 1);
  }
  EXPECT_GT(block_cache_bytes(), 0u);
  const ArenaTotals before = arena_totals();
  {
    Arena arena;
    EXPECT_EQ(arena.allocate(100, 1), first);
  }
  EXPECT_GT(arena_totals().reused, before.reused);

  {
    // Usual trees, more of them than the cache keeps.
    std::vector<Arena> arenas(16);
    for (Arena& arena : arenas) {
      while (arena.bytes_reserved() < 512 * 1024) arena.allocate(1024);
    }
  }
  EXPECT_LE(block_cache_bytes(), block_cache_limit());
  EXPECT_GT(block_cache_bytes(), block_cache_limit() / 2);
  release_block_cache();
  EXPECT_EQ(block_cache_bytes(), 0u);
  {
    // A big tree's blocks go back to the allocator.
    Arena big;
    while (big.bytes_reserved() < 4 * block_cache_limit()) big.allocate(1024);
  }
  EXPECT_EQ(block_cache_bytes(), 0u);
}

// Each thread has a cache of its own; an arena that dies on another thread
// than the one that made it gives its blocks to that other thread's cache.
TEST(Arena, EachThreadKeepsItsOwnBlocks) {
  release_block_cache();
  auto arena = std::make_unique<Arena>();
  arena->allocate(100);
  std::size_t kept_there = 0;
  std::thread other([&] {
    arena.reset();
    kept_there = block_cache_bytes();
  });
  other.join();
  EXPECT_EQ(block_cache_bytes(), 0u);
  if (block_cache_limit() > 0) {
    EXPECT_GT(kept_there, 0u);
  }
}

}  // namespace
}  // namespace tavelle::memory
