// GetOwningApps: the applications as listed now, and the platform's links.
#include "owning_apps.h"

std::vector<std::optional<RunningApp>> GetOwningApps(const std::vector<uint32_t>& processIds) {
  if (processIds.empty()) return {};
  return OwningApps(processIds, GetRunningApps(), ReadProcessLinks);
}
