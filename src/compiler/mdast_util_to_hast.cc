#include "compiler/mdast_util_to_hast.h"

namespace tavelle {

hast::Node mdast_util_to_hast(const mdast::Node* tree) {
  std::optional<hast::Position> position;
  if (tree != nullptr && tree->position) {
    const auto& p = *tree->position;
    position = hast::Position{{p.start.line, p.start.column, p.start.offset},
                              {p.end.line, p.end.column, p.end.offset}};
  }
  return hast::make_root({}, position);
}

}  // namespace tavelle
