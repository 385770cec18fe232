#include <gtest/gtest.h>

#include <string>

#include "slugger/slugger.h"

namespace tavelle {
namespace {

TEST(Slugger, WorkedSequenceWithOneSlugger) {
  struct Step {
    std::string text, id;
  };
  const Step steps[] = {
      {"Intro", "intro"},
      {"Intro", "intro-1"},
      {"INTRO", "intro-2"},
      {"Intro-1", "intro-1-1"},
      {"Hello World", "hello-world"},
      {"Hello-World", "hello-world"},  // a different key, so not numbered
      {"A!", "a"},
      {"A?", "a"},
      {"", ""},
      {"", "-1"},
      {"intro-2", "intro-2-1"},
      {"Intro", "intro-3"},
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},  // final sigma
      {"\u03bf\u03b4\u03bf\u03c2", "\u03bf\u03b4\u03bf\u03c2-1"},
  };
  Slugger slugger;
  for (const Step& step : steps) EXPECT_EQ(slugger.slug(step.text), step.id) << step.text;
}

TEST(Slugger, NumberedVariantThatIsTakenIsSkipped) {
  Slugger slugger;
  EXPECT_EQ(slugger.slug("a-1"), "a-1");
  EXPECT_EQ(slugger.slug("a"), "a");
  EXPECT_EQ(slugger.slug("a"), "a-2");  // a-1 is taken
  EXPECT_EQ(slugger.slug("a"), "a-3");
}

// A page of many headings: numbered variants and repeats are found past
// the first few keys as among them.
TEST(Slugger, ManyHeadings) {
  Slugger slugger;
  slugger.reserve(20);
  auto numbered = [](std::string base, int n) {
    if (n > 0) {
      base += '-';
      base += std::to_string(n);
    }
    return base;
  };
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(slugger.slug("Same"), numbered("same", i)) << i;
    std::string other = "Other ";
    other += std::to_string(i);
    EXPECT_EQ(slugger.slug(other), "other-" + std::to_string(i)) << i;
  }
  EXPECT_EQ(slugger.slug("same-5"), "same-5-1");
  EXPECT_EQ(slugger.slug("Other 3"), "other-3-1");
  EXPECT_EQ(slugger.slug("same"), "same-40");
}

TEST(Slugify, CharacterRewrite) {
  struct Case {
    std::string text, id;
  };
  const Case cases[] = {
      {"hello  world", "hello--world"},
      {" lead", "-lead"},
      {"trail ", "trail-"},
      {"a+b", "ab"},
      {"foo_bar", "foo_bar"},
      {"1. intro", "1-intro"},
      {"what's new?", "whats-new"},
      {"\U0001F389 party", "-party"},
      {"a--b", "a--b"},
      {"a\tb\u00a0c\u3000d\u2028e", "abcde"},          // other separators are removed
      {"caf\u00e9 \u0646\u062c\u0645 \u4e2d\u6587", "caf\u00e9-\u0646\u062c\u0645-\u4e2d\u6587"},
      {"e\u0301", "e\u0301"},                          // combining mark stays
      {"\u24d0\u24d1", "\u24d0\u24d1"},                // circled letters: symbols, but Alphabetic
      {"x\u00b2 \u2460", "x-"},                        // other numbers go
      {"\u2170", "\u2170"},                            // letter number stays
      {"\u0661\u0662", "\u0661\u0662"},                // Arabic-Indic digits stay
      {"(a)[b]{c}\u00abd\u00bb", "abcd"},
      {"a\u2014b\u2013c", "abc"},                      // dashes other than the hyphen-minus go
      {"$\u20ac<=>^`|~", ""},
      {"a\u200bb\u00adc", "abc"},                      // format characters go
      {"a\ue000b\u0378c", "abc"},                      // private use and unassigned go
      {"a\x01" "b", "ab"},
      {"\u203f", "\u203f"},                            // connector punctuation stays
  };
  for (const Case& c : cases) EXPECT_EQ(slugify(c.text), c.id) << c.text;
}

}  // namespace
}  // namespace tavelle
