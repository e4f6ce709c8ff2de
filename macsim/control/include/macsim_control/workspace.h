// The workspace's running applications. None after a reset. A process sees
// a change only after the main run loop turns (see run_loop.h): each launch
// or quit is one notification, and one pass of the loop delivers one.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace macsim::control::workspace {

struct RunningApplicationSpec {
  pid_t pid = 0;
  long activationPolicy = 0;  // 0 regular, 1 accessory, 2 prohibited (no user interface)
  std::optional<std::string> bundleId;       // absent: the application has none
  std::optional<std::string> localizedName;  // absent: the application has none
};

// Applications are listed in the order they were added.
void AddRunningApplication(const RunningApplicationSpec& description);
// Removes every application with that process id.
void RemoveRunningApplication(pid_t pid);

}  // namespace macsim::control::workspace
