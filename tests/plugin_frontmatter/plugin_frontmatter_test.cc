/*
 * The tests build small mdast trees, run plugin_frontmatter on a node and check two things: the
 * JSON text or error it returns, and what the call leaves in the tree. Both outcomes pass through
 * json_of, so a success and a failure are compared as plain strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "plugin_frontmatter/plugin_frontmatter.h"
#include "support/mdast_builder.h"

namespace tavelle {
namespace {

using mdast::NodeType;
using testing::MdastBuilder;

// The prefix keeps an error message from being mistaken for JSON text.
std::string json_of(std::variant<std::string, FrontmatterError> result) {
  if (auto* error = std::get_if<FrontmatterError>(&result)) return "failure: " + error->message;
  return std::get<std::string>(result);
}

// Two yaml nodes with different content stand apart, so the returned JSON shows which one was
// read.
TEST(PluginFrontmatter, RemovesTheLastYamlNodeAndConvertsIt) {
  MdastBuilder b;
  mdast::Node* first = b.literal(NodeType::Yaml, "first: 1");
  mdast::Node* heading = b.heading(1, "Title");
  mdast::Node* last = b.literal(NodeType::Yaml, "title: Hello\ntags: [a, b]");
  mdast::Node* paragraph = b.node(NodeType::Paragraph, {b.text("x")});
  mdast::Node* root = b.root({first, heading, last, paragraph});

  EXPECT_EQ(json_of(plugin_frontmatter(root)), R"({"title":"Hello","tags":["a","b"]})");
  ASSERT_EQ(root->child_count(), 3u);
  EXPECT_EQ(root->first_child, first);
  // The links are checked one by one, because a removal has to join heading to paragraph and also
  // detach the removed node from its parent.
  EXPECT_EQ(first->next, heading);
  EXPECT_EQ(heading->next, paragraph);
  EXPECT_EQ(root->last_child, paragraph);
  EXPECT_EQ(last->parent, nullptr);
}

TEST(PluginFrontmatter, GivesAnEmptyObjectWhenThereIsNothingToRead) {
  {
    MdastBuilder b;
    EXPECT_EQ(json_of(plugin_frontmatter(b.doc.root)), "{}");
  }
  {
    MdastBuilder b;
    mdast::Node* toml = b.literal(NodeType::Toml, "title = \"x\"");
    mdast::Node* root = b.root({toml, b.node(NodeType::Paragraph)});
    EXPECT_EQ(json_of(plugin_frontmatter(root)), "{}");
    EXPECT_EQ(root->first_child, toml);  // TOML is not read and stays
  }
  {
    MdastBuilder b;
    mdast::Node* root = b.root({b.literal(NodeType::Yaml, ""), b.node(NodeType::Paragraph)});
    EXPECT_EQ(json_of(plugin_frontmatter(root)), "{}");
    EXPECT_EQ(root->child_count(), 1u);  // the empty block is still removed
  }
  {
    MdastBuilder b;
    // A block of comments alone counts as empty: it gives {} and is still taken out, which leaves
    // the root without children.
    mdast::Node* root = b.root({b.literal(NodeType::Yaml, "# just a note")});
    EXPECT_EQ(json_of(plugin_frontmatter(root)), "{}");
    EXPECT_FALSE(root->has_children());
  }
  {
    // Only a root is read; a yaml node elsewhere stays where it is.
    MdastBuilder b;
    mdast::Node* quote = b.node(NodeType::Blockquote, {b.literal(NodeType::Yaml, "a: 1")});
    EXPECT_EQ(json_of(plugin_frontmatter(quote)), "{}");
    EXPECT_EQ(quote->child_count(), 1u);
    EXPECT_EQ(json_of(plugin_frontmatter(nullptr)), "{}");
  }
}

// The message holds the whole block, then U+3002 as a separator, then the reason. Line and column
// count from the start of the block: in "b: c: d" the second colon is column 5.
TEST(PluginFrontmatter, InvalidYamlFailsWithTheBlockAndTheReason) {
  MdastBuilder b;
  mdast::Node* root = b.root({b.literal(NodeType::Yaml, "title: [a\nb: c: d")});
  EXPECT_EQ(json_of(plugin_frontmatter(root)),
            "failure: Failed to parse yaml: title: [a\nb: c: d\u3002missing comma in flow sequence at line 2, column 5");

  MdastBuilder keys;
  root = keys.root({keys.literal(NodeType::Yaml, "? [a]\n: b")});
  EXPECT_EQ(json_of(plugin_frontmatter(root)),
            "failure: Failed to parse yaml: ? [a]\n: b\u3002a mapping key that is a sequence or a mapping cannot be a "
            "JSON member name, at line 1, column 3");
}

}  // namespace
}  // namespace tavelle
