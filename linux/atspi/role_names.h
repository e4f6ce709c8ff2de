// AT-SPI roles in the module's vocabulary: the role names a Mac reports for
// the same kind of element, so that callers match one set of names.
#pragma once

#include <atspi/atspi.h>

#include <string>

namespace atspi {

// The Mac's name for the role ("AXButton"), or, for a role without a clear
// counterpart there, "atspi:" and AT-SPI's own name with hyphens
// ("atspi:separator", "atspi:status-bar").
std::string RoleName(AtspiRole role);

}  // namespace atspi
