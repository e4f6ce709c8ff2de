// The applications on the accessibility bus that show windows: how the
// Linux backend sees applications an X server does not list (native Wayland
// ones, or any without an X server at all). Runs on the AT-SPI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "atspi_thread.h"

namespace atspi {

struct AccessibleApplication {
  uint32_t processId;
  std::string name;  // the application's accessible name; may be empty
};

// In the desktop's order, each process once: every application but this
// process's own that has at least one window. An application that does not
// answer costs one time-out and is left out, and is not asked again while
// its time-out is remembered (kUnansweredKept): the list is asked for on
// the JavaScript thread, often. Until `deadline`.
std::vector<AccessibleApplication> ListAccessibleApplications(Clock::time_point deadline);

}  // namespace atspi
