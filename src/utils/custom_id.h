#pragma once

#include <string>
#include <string_view>

namespace tavelle {

// A heading text split at its custom-id syntax "{#id}"; both are views of
// the text.
struct CustomIdSplit {
  std::string_view title;  // the text before "{#", without trailing white space
  std::string_view id;     // empty when there is no "{#", or no "}" after it
};

// Splits "Install {#setup}" into the title "Install" and the id "setup".
// Without "{#" the whole text is the title. Anything after the closing "}"
// is dropped.
CustomIdSplit splitCustomId(std::string_view text);

// `text` without its trailing Unicode White_Space characters.
std::string_view trim_trailing_white_space(std::string_view text);

}  // namespace tavelle
