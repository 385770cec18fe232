#include "external_links/external_links.h"

namespace tavelle {

void external_links(hast::Node& tree) { (void)tree; }

}  // namespace tavelle
