#pragma once

// The JSON string writer shared by everything that writes JSON.

#include <string>
#include <string_view>

namespace tavelle::json {

// Writes a string as a JSON string literal (appended to `out`, or returned).
void append_quoted(std::string& out, std::string_view text);
std::string quote(std::string_view text);

}  // namespace tavelle::json
