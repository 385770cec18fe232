/*
 * Pins down small string helpers: splitting dotted names, classifying names, formatting positions
 * and turning property names into attribute names. The first, second and last tests walk a local
 * table of inputs and expected results, and print the failing input. The tests share no state, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include "compiler/script_utils.h"

namespace tavelle {
namespace {

// The parts outnumber the dots by one, so empty parts are kept: "a..b" gives "a", "" and "b", and
// an empty name gives one empty part.
TEST(ScriptUtils, SplitsNamesOnEveryDot) {
  struct Case {
    const char* name;
    bool member;
    std::vector<std::string_view> parts;
  } cases[] = {
      {"a", false, {"a"}},          {"", false, {""}},          {"a.b", true, {"a", "b"}},
      {".", true, {"", ""}},        {".a", true, {"", "a"}},    {"a.", true, {"a", ""}},
      {"a..b", true, {"a", "", "b"}}, {"a.b.c", true, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    SplitName split = splitJsName(c.name);
    EXPECT_EQ(split.member, c.member) << c.name;
    EXPECT_EQ(split.parts, c.parts) << c.name;
  }
}

// The two checks are independent: "a1" passes both, "$a" is only an identifier, and "1a" is only a
// literal name.
TEST(ScriptUtils, IdentifierAndLiteralNames) {
  struct Case {
    const char* text;
    bool identifier, literal;
  } cases[] = {
      {"a1", true, true},       {"_a", true, false},     {"$a", true, false},    {"\xC3\xA4", true, false},
      {"", true, false},        {"1a", false, true},     {"a-b", false, true},   {"a$", false, true},
      {"a b", false, true},     {"h1", true, true},      {"svg", true, true},    {"x.y", false, true},
      {"Foo.Bar", false, true}, {"Foo-bar", false, true}, {"FooBar", true, false}, {"$x", true, false},
      {"a\xE2\x80\x8D", true, true},  // zero-width joiner continues
      {"A\xFF", false, true},         // not UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isIdentifierName(c.text), c.identifier) << c.text;
    EXPECT_EQ(isLiteralName(c.text), c.literal) << c.text;
  }
}

// A missing point is printed as 0:0, and the offset (40 here) never shows.
TEST(ScriptUtils, MessagePrefixesAndPositions) {
  EXPECT_EQ(formatErrorWithPoint("Oops", hast::Point{3, 7, 40}), "3:7: Oops");
  EXPECT_EQ(formatErrorWithPoint("Oops", std::nullopt), "0:0: Oops");
  EXPECT_EQ(positionToString(hast::Position{{1, 1, 0}, {2, 5, 9}}), "1:1-2:5");
}

// After "data", a capital becomes a dash and its lowercase letter, so the "-Y" in "dataX-Y" yields
// two dashes. Names outside the known aria set, such as "ariaFoo", pass through unchanged.
TEST(ScriptUtils, PropertyNamesBecomeAttributeNames) {
  struct Case {
    const char* property;
    const char* attribute;
  } cases[] = {
      {"dataFootnoteRef", "data-footnote-ref"},
      {"dataFootnotes", "data-footnotes"},
      {"dataFootnoteBackref", "data-footnote-backref"},
      {"data-x", "data-x"},
      {"data1", "data-1"},
      {"dataX-Y", "data-x--y"},
      {"data.a", "data-.a"},
      {"data_x", "data_x"},
      {"data", "data"},
      {"data\xC3\xA4", "data\xC3\xA4"},
      {"classId", "classID"},
      {"xLinkHref", "xlinkHref"},
      {"xmlnsXLink", "xmlnsXlink"},
      {"ariaDescribedBy", "aria-describedby"},
      {"ariaHasPopup", "aria-haspopup"},
      {"ariaValueText", "aria-valuetext"},
      {"ariaFoo", "ariaFoo"},
      {"className", "className"},
      {"href", "href"},
  };
  for (const Case& c : cases) EXPECT_EQ(propertyToAttributeName(c.property), c.attribute) << c.property;
}

}  // namespace
}  // namespace tavelle
