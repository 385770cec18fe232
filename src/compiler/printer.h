#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compiler/script_program.h"
#include "ecmascript/printer.h"

namespace tavelle {

// Prints the program's module as ECMAScript with JSX: four-space
// indentation, "\n" line endings, UTF-8 as is, strings quoted and escaped
// from their values. The output does not depend on spans; printing leaves
// them as they are, so what was printed can still be traced to the page.
// Nothing when the module is nested too deeply to print on the calling
// thread's stack (ecmascript::kPrintTooDeepMessage).
//
// With `mappings`, it receives where the text of the code comes from in the
// page, in code order (see ecmascript::Mapping); the code is the same.
// `expected_size` is room for the code made up front (a guess).
std::optional<std::string> printProgram(ScriptProgram& program,
                                        std::vector<ecmascript::Mapping>* mappings = nullptr,
                                        std::size_t expected_size = 0);

// How deep JSX nests (counting from the outermost element) before
// printProgram prints it in pieces, with and without mappings.
std::uint32_t jsxPieceDepth(bool mapped);

// `text` with every byte sequence that is not UTF-8 replaced by U+FFFD, as
// printProgram hands out its code; `mappings` (of `text`) move with the
// bytes they point at.
std::string validUtf8(std::string text, std::vector<ecmascript::Mapping>& mappings);

}  // namespace tavelle
