#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hast/hast.h"
#include "utils/diagnostic.h"
#include "utils/location_index.h"

namespace tavelle {

// What checks across pages need of one page: where each link and each
// local image stands, as the author wrote it, and the ids its elements carry.
struct PageReferences {
  struct Reference {
    std::string target;                // the href or src as written
    std::optional<hast::Point> place;  // start of the element; none for generated links
  };
  std::vector<Reference> links;   // one per entry of the returned links, in the same order
  std::vector<Reference> images;  // one per image turned into a module import, in import order
  std::vector<std::string> ids;   // every string `id` of an element, or of a JSX element, in document order
};

// Rewrites links between pages to routes, turns local images into module
// imports and returns the page's links (every `a` with a string `href`, in
// document order, as rewritten). Links and images inside JSX elements are
// left alone. The imports go to the start of the root as ESM nodes. With
// `references`, it also records the links' and images' places and the ids
// of the elements it walks. With `mark_external`, the same walk also does
// what `external_links` does, over the whole tree (JSX elements included),
// as if that pass had run just before. Places (of warnings and references)
// are found in `location`, the line index of the page; without it there are
// none.
struct NormalizedLinks {
  std::vector<std::string> links;
  // One per link that climbs above the root, placed at the link.
  std::vector<Diagnostic> warnings;
};
NormalizedLinks normalizeLinks(hast::Tree& tree, std::string_view root, std::string_view filepath,
                               PageReferences* references = nullptr, bool mark_external = false,
                               const LocationIndex* location = nullptr);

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
