#pragma once

// Source maps (version 3) from a page's generated code back to the page.

#include <string>
#include <string_view>
#include <vector>

#include "ecmascript/printer.h"
#include "utils/location_index.h"

namespace tavelle {

// The two fields of a source map that depend on the code; the map has one
// source, the page.
struct SourceMap {
  std::string mappings;            // segments in Base64 VLQ, lines separated by ';'
  std::vector<std::string> names;  // the author's identifiers the segments name
};

// The map of `code` (as printProgram printed it, with its `mappings`) back
// to `page`, whose line index is `location`. Columns count UTF-16 code units
// and lines count from 0, as source maps do; a code line ends where
// ECMAScript ends lines, a page line where the page's line index does. Text
// printed for no node of the page gets no segment, or a segment without a
// source where it follows text from the page on its line; a line that
// begins inside text from the page gets a segment at its start.
SourceMap buildSourceMap(std::string_view code, const std::vector<ecmascript::Mapping>& mappings,
                         std::string_view page, const LocationIndex& location);

// Appends `value` in Base64 VLQ, as source map segments write numbers.
void appendVlq(std::string& out, long long value);

}  // namespace tavelle
