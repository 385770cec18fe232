#include "memory/spare_vector.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavelle::memory {
namespace {

struct Item {
  int value;
};
struct Other {
  int value;
};
struct Tag;

// A kept vector comes back empty with its capacity, to the next taker of
// its type only; the spare stays the larger one, and none past the limit.
TEST(SpareVector, KeptStorageServesTheNextTakerOfItsTypeWithinTheLimit) {
  release_spare_vectors();
  {
    std::vector<Item> items = take_spare<Item>();
    for (int i = 0; i < 1000; ++i) items.push_back({i});
    keep_spare(items);
    EXPECT_TRUE(items.empty());
  }
  EXPECT_GE(spare_capacity<Item>(), 1000u);
  EXPECT_EQ(spare_capacity<Other>(), 0u);
  {
    std::vector<Item> items = take_spare<Item>();
    EXPECT_TRUE(items.empty());
    EXPECT_GE(items.capacity(), 1000u);
    // A second taker while the first holds the storage gets a vector of
    // its own; the smaller of the two is not kept.
    std::vector<Item> second = take_spare<Item>();
    EXPECT_EQ(second.capacity(), 0u);
    second.push_back({1});
    keep_spare(second);
    keep_spare(items);
  }
  EXPECT_GE(spare_capacity<Item>(), 1000u);
  {
    std::vector<Item> huge(kSpareVectorLimit / sizeof(Item) + 1);
    keep_spare(huge);
  }
  EXPECT_LE(spare_capacity<Item>() * sizeof(Item), kSpareVectorLimit);
  {
    std::vector<Other> other = take_spare<Other>();
    other.resize(10);
    const KeepSpare keep(other);
  }
  EXPECT_GE(spare_capacity<Other>(), 10u);
  {
    // A tag keeps a spare of its own: two users of one type, alive at the
    // same time, each take back their own storage.
    std::vector<Item> tagged = take_spare<Item, Tag>();
    EXPECT_EQ(tagged.capacity(), 0u);
    tagged.resize(50);
    keep_spare<Tag>(tagged);
  }
  EXPECT_GE(spare_capacity<Item>(), 1000u);
  EXPECT_GE((spare_capacity<Item, Tag>()), 50u);
  release_spare_vectors();
  EXPECT_EQ(spare_capacity<Item>(), 0u);
  EXPECT_EQ((spare_capacity<Item, Tag>()), 0u);
  EXPECT_EQ(spare_capacity<Other>(), 0u);
}

}  // namespace
}  // namespace tavelle::memory
