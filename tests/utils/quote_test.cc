#include <gtest/gtest.h>

#include <string>

#include "utils/quote.h"

namespace tavelle {
namespace {

TEST(Quote, EscapesAsMessagesShowThem) {
  struct Case {
    std::string text, quoted;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"docs/page.mdx", R"("docs/page.mdx")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\docs\\a.md", R"("C:\\docs\\a.md")"},
      {"it's", R"("it's")"},                                 // apostrophe unchanged
      {"a\tb\rc\nd", R"("a\tb\rc\nd")"},
      {std::string("nul\0end", 7), R"("nul\0end")"},
      {"\x01\x1b\x7f", R"("\u{1}\u{1b}\u{7f}")"},            // other controls
      {"bell\x07", R"("bell\u{7}")"},
      {"\xc2\x85", R"("\u{85}")"},                           // C1 control
      {"a b", R"("a b")"},                                   // the space is printable
      {"a\u00a0b\u3000c", R"("a\u{a0}b\u{3000}c")"},         // other space separators are not
      {"\u2028\u2029", R"("\u{2028}\u{2029}")"},             // line and paragraph separators
      {"\u200b\u200d\u00ad\ufeff", R"("\u{200b}\u{200d}\u{ad}\u{feff}")"},  // format characters
      {"\ue000\U000F0000", R"("\u{e000}\u{f0000}")"},        // private use
      {"\u0378\uffff", R"("\u{378}\u{ffff}")"},              // unassigned
      {"e\u0301", R"("e\u{301}")"},                          // Grapheme_Extend
      {"\u0301start", R"("\u{301}start")"},
      {"\u200c", R"("\u{200c}")"},
      {"caf\u00e9 \u4e2d\u6587 \U0001F389 \u00bd \u2192", "\"caf\u00e9 \u4e2d\u6587 \U0001F389 \u00bd \u2192\""},
      {"\ufffd", "\"\ufffd\""},                               // a real U+FFFD is printable
      {"bad\xff" "byte", R"("bad\u{fffd}byte")"},            // bytes that are not UTF-8
      {"cut\xe4\xb8", R"("cut\u{fffd}")"},
      {"\xed\xa0\x80", R"("\u{fffd}\u{fffd}\u{fffd}")"},     // an encoded surrogate: one per byte
  };
  for (const Case& c : cases) EXPECT_EQ(quote(c.text), c.quoted) << c.text;
}

}  // namespace
}  // namespace tavelle
