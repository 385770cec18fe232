#pragma once

// The ECMAScript 2025 parser with JSX. Three entries: a module, a script, and
// a single expression (which stops where the expression ends, so that the
// caller can judge what follows it).

#include <cstdint>
#include <string_view>
#include <vector>

#include "ecmascript/ast.h"
#include "ecmascript/lexer.h"
#include "memory/arena.h"

namespace tavelle::ecmascript {

// Short name of this parser, used in messages that name it.
inline constexpr std::string_view PARSER_NAME = "tavelle-es";

// The expression goal reads its expression as code inside a plain function of
// a module (strict, with import.meta; `await` only inside an async function
// or arrow of its own), since embedded expressions end up in the module's
// content function.
enum class Goal : std::uint8_t { Script, Module, Expression };

struct ParseResult {
  // The Program (script and module goals) or the expression; null when the
  // parse was abandoned at an unrecoverable error.
  Node* root = nullptr;
  // Every error found, in order of discovery; any error fails the parse.
  std::vector<SyntaxError> errors;
  // Byte offset just after the last token that was parsed.
  std::uint32_t end = 0;

  bool ok() const { return root != nullptr && errors.empty(); }
};

// Nesting deeper than this is rejected with an error. The depth counts
// syntactic nesting and the links of member, call and operator chains (the
// tree depth the printer recurses over). The parser also stops, with the
// same error, where the calling thread's stack would run out (see
// utils/stack_limit.h), so no input overflows any stack of 64 KiB or more.
inline constexpr std::uint32_t kMaxNestingDepth = 1000;

// Parses `source` (UTF-8). Nodes and decoded strings are allocated in
// `arena`; views into `source` are kept, so the source must outlive the tree.
// Parsing `arena.copy(text)` gives a tree that depends on the arena alone;
// deep_copy moves a tree into another arena. Error and span offsets are byte
// offsets plus one.
ParseResult parse(std::string_view source, Goal goal, memory::Arena& arena);

}  // namespace tavelle::ecmascript
