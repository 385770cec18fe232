#include <string>
#include <string_view>

#include "ecmascript/lexer.h"

namespace tavelle::ecmascript {

std::string check_regexp(std::string_view pattern, std::string_view flags) {
  bool seen[128] = {};
  for (char f : flags) {
    unsigned char c = static_cast<unsigned char>(f);
    bool known = c == 'd' || c == 'g' || c == 'i' || c == 'm' || c == 's' || c == 'u' || c == 'v' || c == 'y';
    if (!known) return "Invalid regular expression flag '" + std::string(1, f) + "'";
    if (seen[c]) return "Duplicate regular expression flag '" + std::string(1, f) + "'";
    seen[c] = true;
  }
  if (seen['u'] && seen['v']) return "Regular expression flags 'u' and 'v' cannot be combined";
  (void)pattern;
  return {};
}

}  // namespace tavelle::ecmascript
