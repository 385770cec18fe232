/*
 * The tests pin yaml_to_json mostly by exact text: tables pair a YAML input with the string that
 * convert must give. Errors become strings as well, so they can stand in the same tables, and many
 * are compared in full, with line and column. The later tests turn to limits: nesting depth, alias
 * growth, long integers, a small stack and use from several threads. A change to the wording or to
 * the way positions are counted therefore shows up here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "plugin_frontmatter/yaml_to_json.h"
#include "support/small_stack.h"

namespace tavelle {
namespace {

// Folds both outcomes into one string; the "error: " prefix tells a failure from JSON text.
std::string convert(const std::string& yaml) {
  auto result = yaml_to_json(yaml);
  if (auto* error = std::get_if<YamlError>(&result)) return "error: " + error->description;
  return std::get<std::string>(result);
}

struct Case {
  std::string yaml, json;
};

// EXPECT_EQ lets the rest of a table run after a mismatch, and the YAML is printed to tell which
// row failed.
void expect_all(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(convert(c.yaml), c.json) << c.yaml;
}

// Members come out in source order, not sorted (zebra stays before apple), with no spaces between
// tokens. A CRLF in a block scalar becomes a single \n.
TEST(YamlToJson, CompactJsonInDocumentOrder) {
  expect_all({
      {"title: Hello", R"({"title":"Hello"})"},
      {"title: Hello\ntags: [a, b]", R"({"title":"Hello","tags":["a","b"]})"},
      {"sidebar: false\norder: 3", R"({"sidebar":false,"order":3})"},
      {"zebra: 1\napple: 2\nmango: 3", R"({"zebra":1,"apple":2,"mango":3})"},
      {"nested:\n  list:\n    - a: 1\n      b: [x, {y: z}]\n  empty: {}\n  none: []",
       R"({"nested":{"list":[{"a":1,"b":["x",{"y":"z"}]}],"empty":{},"none":[]}})"},
      {"- a\n- - b\n  - c", R"(["a",["b","c"]])"},
      {"just text", R"("just text")"},
      {"---\nexplicit: start\n...", R"({"explicit":"start"})"},
      {"key:\tvalue", R"({"key":"value"})"},
      // A literal block keeps its last line break even where the text ends
      // without one, as a frontmatter block does.
      {"a: 1\r\nb: |\r\n  x\r\n  y", R"({"a":1,"b":"x\ny\n"})"},
      {"b: |-\n  x\n  y", R"({"b":"x\ny"})"},
      {"a: 1   # note\n# more\nb: 'it''s'", R"({"a":1,"b":"it's"})"},
  });
}

// Quoted scalars with many escapes: in single quotes '' is a quote however
// many follow each other; in double quotes every escape decodes, and a
// backslash joins lines; line breaks fold. Run under LeakSanitizer,
// this also pins that reading them allocates nothing that outlives the
// conversion.
TEST(YamlToJson, QuotedScalarsWithManyEscapes) {
  // In the first row the outer two of twelve quotes delimit the string and the ten between them
  // make five. When lines fold, a single break becomes a space, and in a run of breaks the first
  // is dropped: three breaks between b and c leave two. Spaces around the breaks go as well.
  expect_all({
      {"''''''''''''", R"("'''''")"},
      {"a: 'x''''''''''y'", R"({"a":"x'''''y"})"},
      {"'x''''y'", R"("x''y")"},
      {"'''' : ''''''", R"({"'":"''"})"},
      {"['', '''', 'a''b''c']", R"(["","'","a'b'c"])"},
      {"'a  \n   b\n\n  \n c'", R"("a b\n\nc")"},
      {"'a\r\n\r\n  b'''", R"("a\nb'")"},
      {"'  lead''\t\n  trail  '", R"("  lead' trail  ")"},
      {"k: 'é''ü'", R"({"k":"é'ü"})"},
      // Escaped line breaks between escapes.
      {"\"\\\\\\\n'\\\\L\\\\\\\\\\\\\\\\\\\\\\\n\"", R"("\\'\\L\\\\\\\\\\")"},
      {"\"a\\\\\\\n b\"", R"("a\\b")"},
      {"\"a\\\n\n\n  b \\t \n c\"", R"("a\n\nb \t c")"},
      {"\"\\x41\\u00e9\\U0001F600\\ud83d\\ude00\\N\\_\\L\\P\\e\\0\\/\\ \\\"\"",
       "\"A\u00e9\U0001F600\U0001F600\u0085\u00a0\u2028\u2029\\u001b\\u0000/ \\\"\""},
  });
}

// Integers keep all their digits instead of passing through a double, but lose a plus sign and
// leading zeros, so 010 is ten and not eight. Floats are written in the shortest form of their
// double: 1.0 becomes 1 and 4.9e-324 becomes 5e-324. Infinity, NaN and the overflowing 1e400
// become null, as JSON has no such numbers. The hex row goes one past the 64-bit range to show
// that radix integers do not wrap.
TEST(YamlToJson, CoreSchemaForPlainScalarsOnly) {
  expect_all({
      {"[null, Null, NULL, ~, ]", "[null,null,null,null]"},
      {"a:\nb: ~", R"({"a":null,"b":null})"},
      {"[true, True, TRUE, false, False, FALSE]", "[true,true,true,false,false,false]"},
      // Not booleans or null in the core schema.
      {"[yes, no, on, off, y, n, tRUE, nULL, none]", R"(["yes","no","on","off","y","n","tRUE","nULL","none"])"},
      {"[0, -0, +7, 007, -12, 12345678901234567890123]", "[0,0,7,7,-12,12345678901234567890123]"},
      {"[0o17, 0x1F, 0xff, 0o0, 0x0, 0xFFFFFFFFFFFFFFFF, 0x10000000000000000]",
       "[15,31,255,0,0,18446744073709551615,18446744073709551616]"},
      // Not integers: sign before a radix prefix, bad digits, 1.1 forms.
      {"[-0x1, 0o8, 0xg, 0b101, 1_000, 010]", R"(["-0x1","0o8","0xg","0b101","1_000",10])"},
      {"[1.5, -2.25, .5, 5., +1e3, 1E-2, 0.1, 1.0, -0.0, 1e400, 1e-400, 6.02e23]",
       "[1.5,-2.25,0.5,5,1000,0.01,0.1,1,-0,null,0,6.02e+23]"},
      {"[0.30000000000000004, 123456789012345678901234567890.0, 4.9e-324]",
       "[0.30000000000000004,1.2345678901234568e+29,5e-324]"},
      {"[.inf, -.inf, +.Inf, .INF, .nan, .NaN, .NAN]", "[null,null,null,null,null,null,null]"},
      // Near misses stay strings.
      {"[1e, e5, ., 1.2.3, .in, 12:30, 1 2, 0x, inf, nan]",
       R"(["1e","e5",".","1.2.3",".in","12:30","1 2","0x","inf","nan"])"},
      // Quoted and block scalars are always strings.
      {"[\"true\", 'null', \"3\", '', \"\"]", R"(["true","null","3","",""])"},
      {"a: |\n  42\nb: >-\n  true", R"({"a":"42\n","b":"true"})"},
  });
}

// A core tag overrules the quoting in both directions: !!str 23 is a string and !!int "42" a
// number. A lone ! forces a string. Tags the converter does not know change nothing, so !local 12
// is still a number.
TEST(YamlToJson, TagsDecideOrAreIgnored) {
  expect_all({
      {"[!!str 23, !!str true, !!str ~, !!int \"42\", !!float 1, !!bool \"false\", !!null \"\"]",
       R"(["23","true","~",42,1,false,null])"},
      {"[! 12, ! true]", R"(["12","true"])"},
      {"[!local 12, !local text, !<tag:example.com,2000:x> \"5\"]", R"([12,"text","5"])"},
      {"!!set {a, b}", R"({"a":null,"b":null})"},
      {"!!omap [a: 1]", R"([{"a":1}])"},
      {"!!binary R0lG", R"("R0lG")"},
  });
  // A value that does not fit its core tag is an error; it does not fall back to a string.
  for (std::string yaml : {"!!int abc", "!!bool yes", "!!null 0", "!!float x1"}) {
    EXPECT_TRUE(convert(yaml).starts_with("error: the value ")) << yaml << ": " << convert(yaml);
  }
}

// Each alias is written out as a copy of its node. An anchor name may be used again, and an alias
// then takes the latest definition before it: one, one, two, two.
TEST(YamlToJson, AnchorsAndAliases) {
  expect_all({
      {"a: &x 1\nb: *x", R"({"a":1,"b":1})"},
      {"base: &b {x: 1, y: [2]}\ncopy: *b\ntwice: [*b, *b]",
       R"({"base":{"x":1,"y":[2]},"copy":{"x":1,"y":[2]},"twice":[{"x":1,"y":[2]},{"x":1,"y":[2]}]})"},
      {"- &a one\n- *a\n- &a two\n- *a", R"(["one","one","two","two"])"},
      {"&k key: value\nother: *k", R"({"key":"value","other":"key"})"},
      // A merge key is an ordinary key.
      {"d: &d {a: 1}\ne:\n  <<: *d", R"({"d":{"a":1},"e":{"<<":{"a":1}}})"},
  });
  // The column points at the name, not at the star: in "a: *missing" the star is column 4 and the
  // name starts at 5.
  EXPECT_EQ(convert("a: *missing"), "error: found undefined alias *missing at line 1, column 5");
  EXPECT_EQ(convert("&a [1, *a]"),
            "error: found alias *a inside its own anchored node at line 1, column 9; JSON cannot hold a recursive value");
}

// Names keep the text of the key and are not resolved as values are: 1.50 stays "1.50" and ~ stays
// "~". An empty key gives an empty name.
TEST(YamlToJson, MemberNames) {
  expect_all({
      {"1: a\ntrue: b\n~: c\n0x10: d\n1.50: e\n\"q\": f\n? \n: g",
       R"({"1":"a","true":"b","~":"c","0x10":"d","1.50":"e","q":"f","":"g"})"},
      {"\"a\\\"b\\\\c\\n\\t\\u0001\": \"\\b\\f\\r\\x7f\u00e9\\u2028\"",
       "{\"a\\\"b\\\\c\\n\\t\\u0001\":\"\\b\\f\\r\x7f\u00e9\u2028\"}"},
      {"\"nul\\0\": 1", R"({"nul\u0000":1})"},
  });
  EXPECT_EQ(convert("? [a, b]\n: c"),
            "error: a mapping key that is a sequence or a mapping cannot be a JSON member name, at line 1, column 3");
  // The first 39 characters are exactly the quoted text; the position that follows differs from
  // input to input. The next line reaches the same error through an alias.
  EXPECT_EQ(convert("{a: 1}: x").substr(0, 39), "error: a mapping key that is a sequence");
  EXPECT_EQ(convert("s: &s [1]\n*s : x").substr(0, 39), "error: a mapping key that is a sequence");
  EXPECT_EQ(convert("a: 1\nb: 2\na: 3"), "error: duplicate mapping key \"a\" at line 3, column 1");
  // Duplicates are found by member name, so a plain 1 and a quoted "1" collide although they
  // differ as YAML values.
  EXPECT_EQ(convert("1: x\n\"1\": y"), "error: duplicate mapping key \"1\" at line 2, column 2");
}

// Text without any document gives {}, but an explicit "---" or "~" is a document whose value is
// null.
TEST(YamlToJson, DocumentsAndInvalidText) {
  expect_all({
      {"", "{}"},
      {"# only a comment\n\n   \n# another", "{}"},
      {"---", "null"},
      {"~", "null"},
  });
  EXPECT_EQ(convert("a: 1\n---\nb: 2"), "error: found a second document at line 2, column 1, but only one document is allowed");
  // An end marker between the two documents makes no difference.
  EXPECT_EQ(convert("a: 1\n...\n---\nb: 2").substr(0, 30), "error: found a second document");
  EXPECT_EQ(convert("title: [unclosed"), "error: flow sequence without a closing bracket at line 2, column 1");
  EXPECT_EQ(convert("a: b: c"), "error: invalid nested block mapping on the same line at line 1, column 5");
  EXPECT_EQ(convert("a: \"bad \\q escape\""), "error: invalid escape 'q' in double-quoted string at line 1, column 9");
  // Bytes that are not UTF-8, and characters that YAML does not allow.
  EXPECT_EQ(convert("a: \xff"), "error: found a byte that is not UTF-8 at line 1, column 4");
  // The sequence breaks off after two of its three bytes. The next two inputs are complete but
  // still not UTF-8: an encoded surrogate and an overlong form of the slash.
  EXPECT_EQ(convert("a: ok\nb: \xe4\xb8"), "error: found a byte that is not UTF-8 at line 2, column 4");
  EXPECT_EQ(convert("a: \xed\xa0\x80"), "error: found a byte that is not UTF-8 at line 1, column 4");
  EXPECT_EQ(convert("a: \xc0\xaf"), "error: found a byte that is not UTF-8 at line 1, column 4");
  EXPECT_EQ(convert("a: \x01"), "error: found the character U+0001, which YAML does not allow, at line 1, column 4");
  // Columns count characters and not bytes: é takes two bytes but one column, so the next
  // character is at 5.
  EXPECT_EQ(convert("a: \u00e9\x7f"), "error: found the character U+007F, which YAML does not allow, at line 1, column 5");
  EXPECT_EQ(convert("a: \uffff"), "error: found the character U+FFFF, which YAML does not allow, at line 1, column 4");
  // The length is given because a string built from the bare literal would end at the null
  // character.
  EXPECT_EQ(convert(std::string("a: \0", 4)), "error: found the character U+0000, which YAML does not allow, at line 1, column 4");
  // These characters are allowed. The tab must be escaped in JSON, while the others are copied
  // through as they are.
  EXPECT_EQ(convert("a: \"\t\u00a0\U0001F389\u0085\""), "{\"a\":\"\\t\u00a0\U0001F389\u0085\"}");
}

// Shapes that corrupt libfyaml 0.7's heap are refused before it reads them;
// nearby valid text still converts.
TEST(YamlToJson, TextTheReaderMishandlesIsRefused) {
  for (const char* yaml : {"? -:\t-", "? a:\t?x", "? \"a\": \t:", "k:\n  ? a: b\n    c:\t|", "?\n \ta:\t>",
                           "n: : ? :a -??:\t:2", "? [a]:\t- x", "?\r...\n \\\"`[>N\t:\t: t",
                           "\xEF\xBB\xBF ? f\t f6a:\t|1"}) {
    EXPECT_TRUE(convert(yaml).starts_with("error: found a tab between ':' and an indicator at line"))
        << yaml << convert(yaml);
  }
  // The reported column is that of the tab: the colon is at 4 and the tab at 5.
  EXPECT_EQ(convert("? a:\t-"),
            "error: found a tab between ':' and an indicator at line 1, column 5 of a text with explicit keys; tabs "
            "cannot indent block collections");
  // In the first row -1 is a scalar and no indicator, so the text passes the tab check and fails
  // later because its key is a mapping. The other rows convert: their tabs stand in text without
  // explicit keys, inside quotes or before a plain scalar.
  expect_all({
      {"? a:\t-1", "error: a mapping key that is a sequence or a mapping cannot be a JSON member name, at line 1, column 3"},
      {"a:\t-x\nb: \"c:\t- d\"\nc:\t|\n  e", R"({"a":"-x","b":"c:\t- d","c":"e\n"})"},
      {"q: Why ? Yes\nr:\t>\n  s", R"({"q":"Why ? Yes","r":"s\n"})"},
      {"c:\t:d\n? a\n: b", R"({"c":":d","a":"b"})"},
  });
}

// Runs `body` on a thread with a 1 MiB stack, the size of a thread-pool
// thread's.
void on_small_stack(std::function<void()> body) { testing::run_on_small_stack(body, std::size_t{1} << 20); }

// Each part sets an input that is small or simple to write against a limit, and expects either a
// prompt error or the full result just within the limit.
TEST(YamlToJson, HostileInputIsBounded) {
  // Deep nesting is refused early, in both flow and block form.
  std::string indented;
  // Line i is indented by i spaces, so each key nests in the one before it and the text reaches
  // 2000 levels.
  for (int i = 0; i < 2000; ++i) indented += std::string(static_cast<std::size_t>(i), ' ') + "a:\n";
  for (std::string open : {"[", "{a: ", "- ", "[\n"}) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += open;
    for (const std::string& text : {deep, indented}) {
      std::string result = convert(text);
      EXPECT_TRUE(result.starts_with("error: collections nest deeper than 1000 levels")) << result.substr(0, 200);
    }
  }
  // Exactly the permitted depth must pass. Nested empty sequences are already compact JSON, so the
  // output equals the input.
  std::string allowed(kYamlMaxDepth, '[');
  allowed += std::string(kYamlMaxDepth, ']');
  EXPECT_EQ(convert(allowed), allowed);
  // The same limits must hold on the small stack, which shows that the permitted depth fits there
  // too.
  on_small_stack([&] {
    EXPECT_EQ(convert(allowed), allowed);
    EXPECT_TRUE(convert(std::string(100000, '[')).starts_with("error: collections nest deeper"));
    EXPECT_TRUE(convert(indented).starts_with("error: collections nest deeper"));
  });

  // Nested aliases that would expand to gigabytes.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  // Each line lists the previous anchor ten times. Line a holds 10 items, b 100, and j would hold
  // ten to the tenth.
  for (char name = 'b'; name <= 'j'; ++name) {
    std::string previous(1, static_cast<char>(name - 1));
    bomb += std::string(1, name) + ": &" + name + " [";
    for (int i = 0; i < 10; ++i) bomb += (i ? ", *" : "*") + previous;
    bomb += "]\n";
  }
  EXPECT_EQ(convert(bomb), "error: aliases expand to more than 16 MiB of JSON");
  // Chained aliases nest far deeper than the text itself; the writer copes.
  std::string chain = "a0: &a0 1\n";
  // Each level wraps the one before in 900 brackets, which stays under the limit of 1000 for the
  // text itself. Twenty levels expand to 18000 nested arrays, so the depth limit applies to the
  // source and not to the output.
  for (int level = 1; level <= 20; ++level) {
    std::string name = std::to_string(level);
    name.insert(name.begin(), 'a');
    chain.append(name).append(": &").append(name).append(" ").append(900, '[');
    chain.append("*a").append(std::to_string(level - 1)).append(900, ']').append("\n");
  }
  on_small_stack([&] {
    std::string json = convert(chain);
    EXPECT_TRUE(json.find(std::string(18000, '[') + "1" + std::string(18000, ']')) != std::string::npos)
        << json.substr(0, 100);
  });
  // Within the bound, aliases expand in full.
  std::string small = "a: &a [x, x]\nb: &b [*a, *a]\nc: [*b, *b]";
  EXPECT_EQ(convert(small), R"({"a":["x","x"],"b":[["x","x"],["x","x"]],"c":[[["x","x"],["x","x"]],[["x","x"],["x","x"]]]})");

  // Very long radix integers are refused rather than converted slowly.
  std::string hex = "0x" + std::string(20000, 'f');
  // Only the first digits appear in the message, so an enormous input does not make an enormous
  // error.
  EXPECT_TRUE(convert(hex).starts_with("error: the integer 0xffffffffffffffffff… is too long")) << convert(hex).substr(0, 80);
  std::string decimal(20000, '9');
  // A decimal integer of the same length passes, since its digits can be written out as they are,
  // with no change of base.
  EXPECT_EQ(convert(decimal), decimal);
}

TEST(YamlToJson, ConcurrentConversionsAgree) {
  // Compilations run on several threads at once; readers share nothing.
  const std::vector<std::string> inputs = {
      "title: Hello\ntags: [a, b]\nbase: &b {x: 1.5, y: [0x1F, .inf]}\ncopy: *b",
      "a: [unclosed",
      "k: &a [1, *a]",
      "- \"\\u00e9\\t\"\n- |\n  text\n- !!str 3",
  };
  // The reference results are made on one thread first. The inputs mix successes with errors, so
  // both paths run side by side later.
  std::vector<std::string> expected;
  for (const std::string& input : inputs) expected.push_back(convert(input));
  std::vector<std::thread> threads;
  // Each thread writes only to its own element and the vector never changes size, so the counters
  // need no lock.
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value because the loop changes it while the threads run; what is captured
    // by reference lives until after the join.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
          if (convert(inputs[i]) != expected[i]) ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  // The threads are compared only with the first run, so this checks that run itself; agreeing on
  // a wrong result would otherwise pass.
  EXPECT_EQ(expected[0], R"({"title":"Hello","tags":["a","b"],"base":{"x":1.5,"y":[31,null]},"copy":{"x":1.5,"y":[31,null]}})");
}

}  // namespace
}  // namespace tavelle
