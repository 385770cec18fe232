#include "compiler/node_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavelle {
namespace {

TEST(NodeCache, FindsWhatItRemembersAndForgetsWhenFull) {
  NodeCache cache;
  ecmascript::Node a, b;
  EXPECT_EQ(cache.find("p"), nullptr);
  cache.remember("p", &a);
  cache.remember("a", &b);
  EXPECT_EQ(cache.find("p"), &a);
  EXPECT_EQ(cache.find("a"), &b);
  EXPECT_EQ(cache.find("pre"), nullptr);

  // Far more names than slots: every lookup stays a few probes, names that
  // found no room are not found, and the first ones still are.
  std::vector<std::string> names;
  for (int i = 0; i < 10000; ++i) names.push_back("name" + std::to_string(i));
  for (const std::string& name : names) cache.remember(name, &a);
  std::size_t found = 0;
  for (const std::string& name : names) found += cache.find(name) != nullptr;
  EXPECT_GT(found, 0u);
  EXPECT_LE(found, 128u);
  EXPECT_EQ(cache.find("p"), &a);
  EXPECT_EQ(cache.find("a"), &b);
}

}  // namespace
}  // namespace tavelle
