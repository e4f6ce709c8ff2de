// Applications, windows and accessibility trees on Linux: not read yet. The
// answers are those of a machine whose display cannot be reached: no
// applications, and no window or tree list.
#include "system_access.h"

std::vector<RunningApp> GetRunningApps() { return {}; }

std::optional<std::vector<AppWindow>> GetWindows(const std::vector<uint32_t>&) { return std::nullopt; }

std::optional<std::vector<AccessibilityWindow>> GetAccessibilityTree(uint32_t, const AccessibilityTreeOptions&, TreeCutShort*) {
  return std::nullopt;
}
