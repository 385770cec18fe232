/*
 * Detaches the YAML block from a page's tree, converts its text with yaml_to_json, and returns
 * either the JSON or an error placed in page lines.
 */
#include "plugin_frontmatter/plugin_frontmatter.h"

#include "plugin_frontmatter/yaml_to_json.h"

namespace tavelle {

std::variant<std::string, FrontmatterError> plugin_frontmatter(mdast::Node* tree) {
  if (tree == nullptr || tree->type != mdast::NodeType::Root || !tree->has_children()) return std::string("{}");
  mdast::Node* yaml = nullptr;
  for (mdast::Node* child : mdast::children(tree)) {
    // With several YAML children the last one wins; the others stay in the tree.
    if (child->type == mdast::NodeType::Yaml) yaml = child;
  }
  if (yaml == nullptr) return std::string("{}");
  // Detached before converting, so the node is gone even when its text is empty or fails to parse.
  mdast::remove_child(yaml);
  if (yaml->value.empty()) return std::string("{}");

  auto converted = yaml_to_json(yaml->value);
  if (auto* error = std::get_if<YamlError>(&converted)) {
    std::string message = "Failed to parse yaml: ";
    message += yaml->value;
    message += "\u3002";
    message += error->description;
    FrontmatterError failure{std::move(message)};
    if (error->line > 0) {
      failure.line = error->line + 1;
      failure.column = error->column;
    }
    return failure;
  }
  return std::move(std::get<std::string>(converted));
}

}  // namespace tavelle
