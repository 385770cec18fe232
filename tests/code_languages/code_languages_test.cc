/*
 * Checks which code languages are collected from a page tree: direct children of the root only,
 * without repeats, in order of first use. Each test builds its tree with an MdastBuilder and
 * compares the whole result, so a wrong order fails as well as a wrong name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_languages/code_languages.h"
#include "support/mdast_builder.h"

namespace tavelle {
namespace {

using mdast::NodeType;
using testing::MdastBuilder;
using Strings = std::vector<std::string>;

TEST(CollectCodeLanguages, TopLevelLanguagesOnceInFirstUseOrder) {
  MdastBuilder b;
  mdast::Node* no_lang = b.literal(NodeType::Code, "plain");
  mdast::Node* tree = b.root({
      b.code("ts"),
      no_lang,
      b.code("js"),
      b.code("ts"),
      b.code("TS"),  // compared byte for byte
      b.node(NodeType::List, {b.node(NodeType::ListItem, {b.code("rust")})}),
      b.node(NodeType::Blockquote, {b.code("go")}),
      b.node(NodeType::FootnoteDefinition, {b.code("c")}),
      b.node(NodeType::MdxJsxFlowElement, {b.code("py")}),
      b.node(NodeType::Paragraph, {b.literal(NodeType::InlineCode, "x")}),
      b.code("ts"),
  });
  // The code without a language adds nothing, nor do the blocks inside the list, quote, footnote
  // and JSX element.
  EXPECT_EQ(collectCodeLanguages(tree), (Strings{"ts", "js", "TS"}));
}

// Past the first sixteen languages a page names, repeats of early and late
// ones are still found.
TEST(CollectCodeLanguages, ManyLanguagesOnceEach) {
  MdastBuilder b;
  std::vector<mdast::Node*> blocks;
  std::vector<std::string> expected;
  auto name = [](int i) {
    std::string lang(1, 'l');
    lang += std::to_string(i);
    return lang;
  };
  // Each round adds one new name and two already seen, since i / 2 is never above i: round 5
  // appends l5, l2 and l0, and only l5 is new. The 40 rounds thus make 120 blocks but 40 expected
  // names.
  for (int i = 0; i < 40; ++i) {
    expected.push_back(name(i));
    blocks.push_back(b.code(name(i)));
    blocks.push_back(b.code(name(i / 2)));
    blocks.push_back(b.code("l0"));
  }
  mdast::Node* tree = b.root({});
  for (mdast::Node* block : blocks) mdast::append_child(tree, block);
  EXPECT_EQ(collectCodeLanguages(tree), expected);
}

TEST(CollectCodeLanguages, EmptyWithoutLanguages) {
  MdastBuilder b;
  EXPECT_TRUE(collectCodeLanguages(b.doc.root).empty());
  EXPECT_TRUE(collectCodeLanguages(b.root({b.literal(NodeType::Code, "x")})).empty());
  // Only a root is read.
  EXPECT_TRUE(collectCodeLanguages(b.node(NodeType::Blockquote, {b.code("js")})).empty());
}

}  // namespace
}  // namespace tavelle
