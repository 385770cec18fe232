#pragma once

#include <string_view>

#include "markdown/parser.h"

namespace tavelle {

// Whether a candidate ESM block of an MDX page is complete, incomplete (more
// lines might still make it valid) or wrong.
markdown::EsmCheckResult checkEsm(std::string_view text);

}  // namespace tavelle
