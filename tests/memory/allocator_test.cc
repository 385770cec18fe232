/*
 * Checks that an arena aligns its values and copies text into storage of its own, and that
 * allocate() draws on mimalloc unless TAVELLE_SANITIZE is defined.
 */
#include <gtest/gtest.h>

#include <string>

#include "memory/allocator.h"
#include "memory/arena.h"

namespace tavelle::memory {
namespace {

TEST(Arena, KeepsAlignmentAndCopiesAcrossBlocks) {
  Arena arena;
  std::string big(100000, 'x');
  for (int i = 0; i < 100; ++i) {
    auto* d = arena.make<double>(1.5);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % alignof(double), 0u);
    EXPECT_EQ(*d, 1.5);
    // Three bytes leave the next double misaligned unless the arena pads.
    arena.allocate(3, 1);
  }
  std::string_view copied = arena.copy(big);
  EXPECT_EQ(copied, big);
  EXPECT_NE(copied.data(), big.data());
  EXPECT_TRUE(arena.copy("").empty());
}

#ifndef TAVELLE_SANITIZE
TEST(Allocator, BlocksComeFromMimalloc) {
  void* p = allocate(64);
  EXPECT_TRUE(owned_by_mimalloc(p));
  deallocate(p);
}
#endif

}  // namespace
}  // namespace tavelle::memory
