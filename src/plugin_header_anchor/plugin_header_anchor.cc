#include "plugin_header_anchor/plugin_header_anchor.h"

namespace tavelle {

void plugin_header_anchor(hast::Node& tree) { (void)tree; }

}  // namespace tavelle
