#pragma once

// Whether two compilations of one page agree on what the script stage
// makes: the code, its export names and source map, and the messages.

#include <cstddef>

#include "compiler/compile.h"

namespace tavelle::testing {

inline bool same_script_result(const CompileOutcome& a, const CompileOutcome& b) {
  if (a.result.has_value() != b.result.has_value() || a.diagnostics.size() != b.diagnostics.size()) return false;
  for (std::size_t i = 0; i < a.diagnostics.size(); ++i)
    if (a.diagnostics[i].reason != b.diagnostics[i].reason) return false;
  if (!a.result) return true;
  const CompileResult& x = *a.result;
  const CompileResult& y = *b.result;
  return x.code == y.code && x.exports == y.exports && x.map.has_value() == y.map.has_value() &&
         (!x.map || (x.map->mappings == y.map->mappings && x.map->names == y.map->names));
}

}  // namespace tavelle::testing
