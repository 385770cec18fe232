#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hast/hast.h"
#include "utils/diagnostic.h"

namespace tavelle {

// Rewrites links between pages to routes, turns local images into module
// imports and returns the page's links (every `a` with a string `href`, in
// document order, as rewritten). Links and images inside JSX elements are
// left alone. The imports go to the start of the root as ESM nodes.
struct NormalizedLinks {
  std::vector<std::string> links;
  // One per link that climbs above the root, placed at the link.
  std::vector<Diagnostic> warnings;
};
NormalizedLinks normalizeLinks(hast::Node& tree, std::string_view root, std::string_view filepath);

// The route for one link target of the page `filepath` under the
// documentation directory `root`: relative paths are resolved against the
// page's directory, a markdown extension that ends the path is removed and
// backslashes become slashes. Kept as they are: absolute URLs, mail, phone
// and script links, fragments, relative images, and every link of a page
// outside `root`. A relative link that climbs above `root` sets `warning` to
// the reason (and leaves it alone otherwise).
std::string normalizeLink(std::string_view url, std::string_view root, std::string_view filepath,
                          std::optional<std::string>& warning);

}  // namespace tavelle
