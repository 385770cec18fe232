/*
 * Cuts a heading's custom id off its text by searching for the markers, returning views that live
 * only as long as the caller's text.
 */
#include "utils/custom_id.h"

#include "unicode/unicode.h"

namespace tavelle {

std::string_view trim_trailing_white_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // ASCII white space is these six; only other characters need the tables
    const auto last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80) {
      // The range from '\t' to '\r' covers five of the six, space being the sixth.
      if (last != ' ' && (last < '\t' || last > '\r')) break;
      --end;
      continue;
    }
    unicode::Decoded d = unicode::decode_before(text, end);
    if (!unicode::is_white_space(d.code_point)) break;
    end -= d.length;
  }
  return text.substr(0, end);
}

CustomIdSplit splitCustomId(std::string_view text) {
  std::size_t open = text.find("{#");
  if (open == std::string_view::npos) return {text, {}};
  CustomIdSplit split;
  split.title = trim_trailing_white_space(text.substr(0, open));
  std::size_t id_start = open + 2;
  std::size_t close = text.find('}', id_start);
  // Without a "}" the title stays cut: "Install {#setup" gives "Install" and an empty id.
  if (close != std::string_view::npos) split.id = text.substr(id_start, close - id_start);
  return split;
}

}  // namespace tavelle
