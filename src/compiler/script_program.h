#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ecmascript/ast.h"
#include "memory/arena.h"

namespace tavelle {

// The page as a script tree with its file path. Every node of `module` lives
// in `arena`, which the program owns; moving the program keeps the nodes.
struct ScriptProgram {
  std::optional<std::string> path;
  ecmascript::Node* module = nullptr;  // Program in module form
  memory::Arena arena;
  // What the maker of the tree knows about it, for the printer: no JSX
  // nests deeper than `jsx_depth_bound` elements (counting from the
  // outermost), and no JSX text or attribute string holds byte 1. The
  // defaults know nothing.
  std::size_t jsx_depth_bound = SIZE_MAX;
  bool raw_text_without_byte_1 = false;
};

}  // namespace tavelle
