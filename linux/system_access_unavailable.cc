// Applications, windows and accessibility trees on Linux: not read yet. The
// answers are those of a machine whose display cannot be reached: no
// applications, and no window or tree list.
#include "system_access.h"

std::vector<RunningApp> GetRunningApps() { return {}; }

// Nothing here waits, so no read needs a deadline.
ReadDeadline StartReadBudget() { return ReadDeadline{}; }

std::optional<std::vector<AppWindow>> GetWindows(const std::vector<uint32_t>&, ReadDeadline) { return std::nullopt; }

std::optional<std::vector<AccessibilityWindow>> GetAccessibilityTree(uint32_t, const AccessibilityTreeOptions&, ReadDeadline,
                                                                      TreeCutShort*) {
  return std::nullopt;
}
