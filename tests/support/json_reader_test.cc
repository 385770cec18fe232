/*
 * Checks the JSON reader on short literal inputs: the trees that parse builds, the texts it
 * refuses, where parse_prefix stops, and what same_value treats as equal. The last test covers
 * quote, the writing side. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "support/json_reader.h"

namespace tavelle::json {
namespace {

TEST(JsonReader, ReadsValuesInDocumentOrder) {
  // The raw string leaves the backslashes to the parser, so its own escape handling is tested,
  // including a surrogate pair that must come out as one four-byte UTF-8 character.
  auto value = parse(R"( {"b": [1, -2.5e3, true, null], "a": "x\"\u00e9\ud83c\udf89\n", "c": {}} )");
  ASSERT_TRUE(value);
  ASSERT_EQ(value->members.size(), 3u);
  EXPECT_EQ(value->members[0].first, "b");
  EXPECT_EQ(value->members[1].first, "a");
  const Value* b = value->find("b");
  ASSERT_TRUE(b && b->items.size() == 4);
  EXPECT_EQ(b->items[1].text, "-2.5e3");
  EXPECT_EQ(b->items[1].number(), -2500);
  EXPECT_TRUE(b->items[2].boolean);
  EXPECT_TRUE(b->items[3].is_null());
  EXPECT_EQ(value->find("a")->text, "x\"\xC3\xA9\xF0\x9F\x8E\x89\n");
  EXPECT_EQ(value->find("missing"), nullptr);
}

TEST(JsonReader, RefusesBrokenAndTooDeepInput) {
  // Some entries begin well: "[1] 2" holds a complete value and fails on what follows it, and the
  // last one contains a real tab character inside the quotes.
  for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "\"open", "01x", "[1] 2", "tru", "\"tab\there\""}) {
    ParseFailure failure;
    EXPECT_FALSE(parse(text, &failure)) << text;
    EXPECT_FALSE(failure.message.empty()) << text;
  }
  // Far more brackets than the default limit of 10000, so the depth check refuses the text long
  // before its end is reached.
  std::string deep(200000, '[');
  EXPECT_FALSE(parse(deep));
}

TEST(JsonReader, ReadsTheValueAtTheStartOfALongerText) {
  std::size_t end = 0;
  auto value = parse_prefix("  {\"a\": [1]};\nmore", end);
  ASSERT_TRUE(value);
  // Two spaces and the ten bytes of the object put the end at 12, the offset of the semicolon.
  EXPECT_EQ(end, 12u);
  EXPECT_EQ(value->find("a")->items.size(), 1u);
  ParseFailure failure;
  // Text after the value is ignored, but the value itself must be complete: after the comma, the
  // semicolon cannot start an item.
  EXPECT_FALSE(parse_prefix("[1, ;", end, &failure));
  EXPECT_FALSE(failure.message.empty());
}

TEST(JsonReader, ComparesStructurally) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {R"({"a":1,"b":[true,null]})", R"({"b":[true,null],"a":1.0})", true},  // member order, number text
      {"1e2", "100", true},
      {"-0", "0", true},
      {R"(["a","b"])", R"(["b","a"])", false},  // item order counts
      {R"({"a":1})", R"({"a":1,"b":2})", false},
      {R"({"a":1,"a":2})", R"({"a":2,"a":1})", false},  // same names keep their order
      {R"("1")", "1", false},
      {"null", "false", false},
      {R"({"a":{"x":"y"}})", R"({"a":{"x":"z"}})", false},
  };
  for (const Case& c : cases) {
    auto a = parse(c.a), b = parse(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(same_value(*a, *b), c.same) << c.a << " " << c.b;
    // Compared both ways round, since the result must not depend on the order of the arguments.
    EXPECT_EQ(same_value(*b, *a), c.same) << c.b << " " << c.a;
  }
}

TEST(JsonReader, QuotesStrings) {
  EXPECT_EQ(quote("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
}

}  // namespace
}  // namespace tavelle::json
