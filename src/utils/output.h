#pragma once

#include <string_view>

namespace tavelle {

// Writes one whole message to standard error or standard output. A message
// is written in one piece, so that messages of concurrent compilations
// interleave only at message boundaries.
void write_stderr(std::string_view message);
void write_stdout(std::string_view message);

}  // namespace tavelle
