#include "plugin_container/plugin_container.h"

namespace tavelle {

void plugin_container(hast::Node& tree) { (void)tree; }

}  // namespace tavelle
