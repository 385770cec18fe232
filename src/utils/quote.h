#pragma once

#include <string>
#include <string_view>

namespace tavelle {

// Writes `text` as a double-quoted literal for messages: `"` and `\` get a
// backslash; tab, carriage return, line feed and NUL become \t, \r, \n and
// \0; characters that are not printable and combining characters
// (Grapheme_Extend) become \u{hex}. Bytes that are not UTF-8 are written as
// \u{fffd}.
std::string quote(std::string_view text);

}  // namespace tavelle
