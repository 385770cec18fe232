#pragma once

// Character references in JSX attribute strings: `&amp;`, `&#35;`, `&#x22;`.

#include <optional>
#include <string>
#include <string_view>

namespace tavelle::markdown::mdx {

// The text a reference stands for, given what stands between `&` and `;`
// (`amp`, `#35`, `#x22`); absent when it names no character. Numeric
// references to U+0000, surrogates or past U+10FFFF give U+FFFD.
//
// Named references are looked up in a small table of the common names until
// the full HTML table is wired in here.
std::optional<std::string> decode_character_reference(std::string_view name);

// `text` with every reference that names a character replaced by it; any
// other `&` stays as written.
std::string decode_character_references(std::string_view text);

}  // namespace tavelle::markdown::mdx
