/*
 * Compares an arena-backed list with a std::vector put through the same edits, then checks that
 * copies share no storage with their source. The growing calls take the arena as an argument,
 * while erase, truncate and clear work without it.
 */
#include "memory/arena_list.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace tavelle::memory {
namespace {

// Copies the list out so that it compares with a vector by value.
std::vector<int> items(const ArenaList<int>& list) { return {list.begin(), list.end()}; }

TEST(ArenaList, GrowsInsertsAndErasesKeepingOrder) {
  Arena arena;
  ArenaList<int> list;
  // An empty list has no block at all: reading and shortening it are safe.
  list.truncate(0);
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
  EXPECT_EQ(std::span<const int>(list).size(), 0u);
  for (int i = 0; i < 100; ++i) list.push_back(arena, i);
  ASSERT_EQ(list.size(), 100u);
  EXPECT_EQ(list.front(), 0);
  EXPECT_EQ(list.back(), 99);
  list.insert(arena, 0, -1);
  // With -1 now in front, index 50 holds 49, so -50 lands between 48 and 49.
  list.insert(arena, 50, -50);
  // An index equal to the size is allowed and appends.
  list.insert(arena, list.size(), 100);
  // Removes the 0, which the first insert moved to index 1.
  list.erase(1);
  list.erase(list.size() - 1);
  // The same edits on a std::vector.
  std::vector<int> model;
  for (int i = 0; i < 100; ++i) model.push_back(i);
  model.insert(model.begin(), -1);
  model.insert(model.begin() + 50, -50);
  model.push_back(100);
  model.erase(model.begin() + 1);
  model.pop_back();
  EXPECT_EQ(items(list), model);
  list.truncate(3);
  EXPECT_EQ(items(list), (std::vector<int>{-1, 1, 2}));
  list.clear();
  EXPECT_TRUE(list.empty());
}

TEST(ArenaList, CopiesAreExactAndIndependent) {
  Arena arena;
  const int source[] = {1, 2, 3};
  ArenaList<int> copy = ArenaList<int>::copy_of(arena, source);
  EXPECT_EQ(items(copy), (std::vector<int>{1, 2, 3}));
  ArenaList<int> other = ArenaList<int>::copy_of(arena, copy);
  // Both lists change only after the second copy is made, so a shared block would show one list's
  // edits in the other.
  copy[0] = 10;
  copy.push_back(arena, 4);
  other.push_back(arena, 5);
  EXPECT_EQ(items(copy), (std::vector<int>{10, 2, 3, 4}));
  EXPECT_EQ(items(other), (std::vector<int>{1, 2, 3, 5}));
  EXPECT_TRUE(ArenaList<int>::copy_of(arena, std::span<const int>()).empty());
  // Room asked for beside nothing to copy.
  ArenaList<int> room = ArenaList<int>::copy_of(arena, std::span<const int>(), 2);
  EXPECT_TRUE(room.empty());
  EXPECT_EQ(room.capacity(), 2u);
}

}  // namespace
}  // namespace tavelle::memory
