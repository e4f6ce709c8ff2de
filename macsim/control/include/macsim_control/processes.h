// The machine's processes, as far as the system reads them: each one's
// parent and the process the system holds responsible for it. A process not
// described here does not run (proc_pidinfo fails for it), even when the
// workspace lists an application with its id. None after a reset; libSystem's
// responsibility lookup is present after a reset, as on every recent Mac.
#pragma once

#include <sys/types.h>

#include <optional>

namespace macsim::control::processes {

struct ProcessSpec {
  pid_t pid = 0;
  pid_t parentPid = 1;                  // 1: started by launchd
  std::optional<pid_t> responsiblePid;  // absent: the process is responsible for itself
  bool otherUser = false;               // another user's: its full BSD record is refused
};

// Adds the process, or replaces the one with that id.
void SetProcess(const ProcessSpec& description);
// The process exits: it is described no more.
void RemoveProcess(pid_t pid);
// Whether dlsym finds responsibility_get_pid_responsible_for_pid.
void SetResponsibilityLookupPresent(bool present);
// How many times the responsibility lookup was called since the last reset.
long ResponsibilityLookupCount();

}  // namespace macsim::control::processes
