// Misuse a Mac answers with a crash (a NULL CFRelease, an over-resumed
// dispatch source, ...): the simulated machine stops the process the same
// way, naming what was done, so a test meets it where a Mac user would.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace macsim {

[[noreturn]] inline void AbortOnMisuse(const char* what) {
  std::fprintf(stderr, "macsim: misuse: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace macsim
