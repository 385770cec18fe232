/*
 * Throws the exception for broken invariants, prefixing the caller's description.
 */
#include "utils/internal_error.h"

namespace tavelle {

void unreachable(const std::string& what) {
  throw InternalError("internal error: entered unreachable code: " + what);
}

}  // namespace tavelle
