// Every JSX tag and expression in the trees of the mdx fixtures, scanned at
// the position where the fixture's node starts: the same name, attributes,
// values and end.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "markdown/mdx/expression.h"
#include "markdown/mdx/flow_line.h"
#include "markdown/mdx/jsx_tag.h"
#include "test_support.h"

namespace tavelle::markdown::mdx {
namespace {

using testing::expect_map_lands;
using testing::lines_of;

// Just enough JSON for the fixture lines.
struct Json {
  // Tells which field below holds the value. A fresh `Json` is already Null, and the reader relies
  // on that.
  enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
  // Also holds booleans: 1 for true, and the default 0 for false.
  double number = 0;
  std::string string;
  std::vector<Json> items;
  // Kept in reading order and searched from the front, so with a duplicate key the first one
  // counts.
  std::vector<std::pair<std::string, Json>> members;

  // Gives null when the key is absent, and for anything but an object, since `members` is then
  // empty. The pointer leads into this tree, so it holds as long as the tree lives and is not
  // changed.
  const Json* get(std::string_view key) const {
    for (const auto& [name, value] : members) {
      if (name == key) return &value;
    }
    return nullptr;
  }
};

// Recursive descent over one line with a single cursor, `at_`, shared by the nested calls. The
// text is viewed and not copied, so it must outlive the reader.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}
  // Reads one value and leaves `at_` just after it; text that follows is not looked at. `out` must
  // be fresh, because null and false leave its defaults in place. On false it may be partly
  // filled.
  bool read(Json& out) {
    skip();
    if (at_ >= text_.size()) return false;
    char c = text_[at_];
    if (c == '{') {
      out.type = Json::Type::Object;
      ++at_;
      skip();
      // The empty object is settled before the loop, which insists on a key. The comma expression
      // steps over the brace and then returns true.
      if (peek('}')) return ++at_, true;
      while (true) {
        Json key;
        skip();
        if (!read_string(key.string)) return false;
        skip();
        if (!peek(':')) return false;
        ++at_;
        // The member is added first and its value read in place, which saves copying a subtree.
        // The reference from `back()` stays good because the nested call grows just the child's
        // own vectors.
        out.members.emplace_back(key.string, Json{});
        if (!read(out.members.back().second)) return false;
        skip();
        if (peek(',')) {
          ++at_;
          continue;
        }
        if (peek('}')) return ++at_, true;
        return false;
      }
    }
    if (c == '[') {
      out.type = Json::Type::Array;
      ++at_;
      skip();
      if (peek(']')) return ++at_, true;
      while (true) {
        out.items.emplace_back();
        // After a comma another value is required: in `[1,]` the read starts at `]`, finds no
        // value there and fails.
        if (!read(out.items.back())) return false;
        skip();
        if (peek(',')) {
          ++at_;
          continue;
        }
        if (peek(']')) return ++at_, true;
        return false;
      }
    }
    if (c == '"') {
      out.type = Json::Type::String;
      return read_string(out.string);
    }
    // `substr` shortens itself near the end of the text, so a cut-off word compares unequal
    // instead of reading past the end. The type is left at its default, Null.
    if (text_.substr(at_, 4) == "null") return at_ += 4, true;
    if (text_.substr(at_, 4) == "true") return out.type = Json::Type::Bool, out.number = 1, at_ += 4, true;
    if (text_.substr(at_, 5) == "false") return out.type = Json::Type::Bool, at_ += 5, true;
    // Collects the run of characters that can occur in a number, without checking their order;
    // `12,` stops at the comma.
    std::size_t end = at_;
    while (end < text_.size() && std::string_view("+-0123456789.eE").find(text_[end]) != std::string_view::npos) ++end;
    // An empty run means that no known value starts here.
    if (end == at_) return false;
    out.type = Json::Type::Number;
    out.number = std::stod(std::string(text_.substr(at_, end - at_)));
    at_ = end;
    return true;
  }

 private:
  bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
  void skip() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t')) ++at_;
  }
  bool read_string(std::string& out) {
    // `at_` is on the opening quote. The helper gives the decoded string, but the cursor is moved
    // by hand below, stepping two characters at a backslash: in `"a\"b"` the escaped quote is
    // jumped over and the last one ends the string.
    std::optional<std::string> s = testing::detail::json_string_at(text_, at_);
    if (!s) return false;
    // Skip past the closing quote.
    ++at_;
    while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
    ++at_;
    out = std::move(*s);
    return true;
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

// One instance is passed by reference through the whole walk, so that the test can tell a pass
// from a run that looked at nothing.
struct Counts {
  std::size_t tags = 0, expressions = 0, lines = 0;
};

// Where the tag or expression at `start` ends, or nothing when it does not
// scan.
std::optional<Location> end_of_construct(const std::vector<Chunk>& chunks, bool tag) {
  // The scan starts at the first character of the first chunk, so the caller must have cut the
  // chunks to begin at the construct.
  if (tag) {
    TagScan scan = scan_jsx_tag(chunks, {0, 0});
    if (scan.outcome != TagScan::Outcome::Tag) return std::nullopt;
    return scan.end;
  }
  ExpressionScan scan = scan_expression(chunks, {0, 0});
  if (scan.outcome != ExpressionScan::Outcome::Expression) return std::nullopt;
  return scan.end;
}

// A flow tag or expression at the top level is followed on its line by
// nothing but tags, expressions and white space; a paragraph that starts
// with a text tag or expression has something else on that line.
void check_line_kind(const Json& node, const std::string& source, const std::string& name, Counts& counts) {
  // `type` is known to exist: `check_node` calls this just for nodes whose kind it has matched.
  std::string kind = node.get("type")->string;
  const Json* first = &node;
  bool flow = kind == "mdxJsxFlowElement" || kind == "mdxFlowExpression";
  if (kind == "paragraph") {
    const Json* children = node.get("children");
    if (!children || children->items.empty()) return;
    first = &children->items[0];
    std::string first_kind = first->get("type")->string;
    if (first_kind != "mdxJsxTextElement" && first_kind != "mdxTextExpression") return;
    // The child must start exactly where the paragraph does; otherwise it does not open the line
    // and there is nothing to classify.
    if (first->get("position")->items[0].number != node.get("position")->items[0].number) return;
  } else if (!flow) {
    return;
  }
  std::size_t start = static_cast<std::size_t>(first->get("position")->items[0].number);
  std::string first_kind = first->get("type")->string;
  // Cut from the construct to the end of the page, so a tag that runs over several lines can be
  // scanned whole.
  std::vector<Chunk> chunks = lines_of(source, "", start);
  std::optional<Location> end = end_of_construct(chunks, first_kind.starts_with("mdxJsx"));
  // A fatal failure leaves this function alone; the walk in `check_node` goes on with the next
  // node.
  ASSERT_TRUE(end.has_value()) << name << " at " << start;
  FlowLine line = classify_rest_of_line(chunks, *end);
  ++counts.lines;
  // The two kinds of node reach this line with opposite expectations: a flow node wants Flow, a
  // paragraph wants Text.
  EXPECT_EQ(line.outcome, flow ? FlowLine::Outcome::Flow : FlowLine::Outcome::Text) << name << " at " << start;
}

// Checks one node, then the line it opens, then its children by recursion. `in_container` stays
// true for everything below a block quote, list item or footnote definition.
void check_node(const Json& node, const std::string& source, const std::string& name, bool in_container,
                Counts& counts) {
  const Json* type = node.get("type");
  const Json* position = node.get("position");
  std::string kind = type ? type->string : "";
  // `position` holds two page offsets, the node's start and its end.
  if (position && position->items.size() == 2 &&
      (kind == "mdxJsxFlowElement" || kind == "mdxJsxTextElement" || kind == "mdxFlowExpression" ||
       kind == "mdxTextExpression")) {
    std::size_t start = static_cast<std::size_t>(position->items[0].number);
    // Inside a container only the rest of the node's first line is handed
    // over (the prefixes of later lines are not known here).
    std::size_t visible_end = in_container ? source.find('\n', start) : std::string::npos;
    std::vector<Chunk> chunks = lines_of(source, "", start, visible_end);
    if (kind == "mdxJsxFlowElement" || kind == "mdxJsxTextElement") {
      TagScan scan = scan_jsx_tag(chunks, {0, 0});
      // Inside a container a tag that continues on a later line is cut off and fails to scan. Such
      // a node is passed over without being counted; outside one, an error is a test failure.
      if (!(in_container && scan.outcome == TagScan::Outcome::Error)) {
        ++counts.tags;
        ASSERT_EQ(scan.outcome, TagScan::Outcome::Tag) << name << " at " << start << ": " << scan.error.message;
        const Json* element_name = node.get("name");
        // Stays empty when the tree's name is null, to match a tag without a name, `<>`.
        std::optional<std::string> expected_name;
        if (element_name && element_name->type == Json::Type::String) expected_name = element_name->string;
        EXPECT_EQ(scan.tag.name, expected_name) << name << " at " << start;
        EXPECT_NE(scan.tag.kind, TagKind::Closing) << name << " at " << start;
        // An opening tag ends long before its element does, since the node runs on over the
        // children. Just a self-closing tag shares its end with the node.
        if (scan.tag.kind == TagKind::SelfClosing) {
          EXPECT_EQ(scan.tag.end, static_cast<std::size_t>(position->items[1].number)) << name << " at " << start;
        }
        const Json* attributes = node.get("attributes");
        std::size_t count = attributes ? attributes->items.size() : 0;
        // Fatal, because the loop uses the tree's count to index the scanned attributes.
        ASSERT_EQ(scan.tag.attributes.size(), count) << name << " at " << start;
        for (std::size_t i = 0; i < count; ++i) {
          const Json& expected = attributes->items[i];
          const TagAttribute& actual = scan.tag.attributes[i];
          // Takes three shapes on a named attribute: null for a bare name, a string for a quoted
          // value, and an object with its own `value` for a braced one.
          const Json* value = expected.get("value");
          if (expected.get("type")->string == "mdxJsxExpressionAttribute") {
            EXPECT_EQ(actual.kind, TagAttribute::Kind::ExpressionAttribute) << name;
            EXPECT_EQ(actual.value, value->string) << name << " at " << start;
          } else {
            EXPECT_EQ(actual.name, expected.get("name")->string) << name << " at " << start;
            if (value->type == Json::Type::Null) {
              EXPECT_EQ(actual.value_kind, TagAttribute::ValueKind::None) << name;
            } else if (value->type == Json::Type::String) {
              EXPECT_EQ(actual.value_kind, TagAttribute::ValueKind::String) << name;
              EXPECT_EQ(actual.value, value->string) << name << " at " << start;
            } else {
              EXPECT_EQ(actual.value_kind, TagAttribute::ValueKind::Expression) << name;
              EXPECT_EQ(actual.value, value->get("value")->string) << name << " at " << start;
            }
          }
          if (actual.value_kind == TagAttribute::ValueKind::Expression ||
              actual.kind == TagAttribute::Kind::ExpressionAttribute) {
            // The map is checked against the full source, not the cut chunks: its offsets are page
            // offsets.
            expect_map_lands(actual.value, actual.offset_map, source);
          }
        }
      }
    } else {
      ExpressionScan scan = scan_expression(chunks, {0, 0});
      if (!(in_container && scan.outcome == ExpressionScan::Outcome::Error)) {
        ++counts.expressions;
        ASSERT_EQ(scan.outcome, ExpressionScan::Outcome::Expression) << name << " at " << start;
        EXPECT_EQ(scan.expression.value, node.get("value")->string) << name << " at " << start;
        // Needs no condition as tags do, since an expression node covers the braces and nothing
        // more.
        EXPECT_EQ(scan.expression.end, static_cast<std::size_t>(position->items[1].number)) << name;
        expect_map_lands(scan.expression.value, scan.expression.offset_map, source);
      }
    }
  }
  // Left out inside containers, because the line check cuts the raw source and would take the
  // prefixes of later lines for text.
  if (!in_container && (kind == "paragraph" || kind == "mdxJsxFlowElement" || kind == "mdxFlowExpression")) {
    check_line_kind(node, source, name, counts);
  }
  // Applies to the children; the node itself was judged by `in_container`.
  bool container = in_container || kind == "blockquote" || kind == "listItem" || kind == "footnoteDefinition";
  if (const Json* children = node.get("children")) {
    for (const Json& child : children->items) check_node(child, source, name, container, counts);
  }
}

TEST(FixtureTrees, TagsAndExpressionsScanAsTheTreesSay) {
  Counts counts;
  for (std::string file : {"commonmark.jsonl", "gfm-spec.jsonl", "gfm-ext.jsonl", "gfm-regression.jsonl",
                           "site.jsonl", "pages-mdxdocs.jsonl"}) {
    std::ifstream in(std::string(TAVELLE_SOURCE_DIR "/../shared/fixtures/mdast/") + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    while (std::getline(in, line)) {
      // Sorts out other modes before any parsing. It matches raw text, so it depends on the key
      // and value being written without a space between them.
      if (line.find("\"mode\":\"mdx\"") == std::string::npos) continue;
      Json fixture;
      ASSERT_TRUE(JsonReader(line).read(fixture)) << file;
      const Json* mdast = fixture.get("mdast");
      // A fixture whose `mdast` is missing or not an object has no tree to walk.
      if (!mdast || mdast->type != Json::Type::Object) continue;
      check_node(*mdast, fixture.get("source")->string, fixture.get("name")->string, false, counts);
    }
  }
  // The fixtures hold hundreds of both; a count near zero means they were not read.
  EXPECT_GT(counts.tags, 100u);
  // A lower bound and not an exact count, so fixtures can be added without touching it.
  EXPECT_GT(counts.expressions, 20u);
  EXPECT_GT(counts.lines, 100u);
  std::printf("fixture tags scanned: %zu, expressions: %zu, lines classified: %zu\n", counts.tags,
              counts.expressions, counts.lines);
}

}  // namespace
}  // namespace tavelle::markdown::mdx
