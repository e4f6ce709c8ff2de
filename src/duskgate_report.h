// duskgate's report of what it tried and what each service answered, for a
// parent that asks (quorvel-presence/duskgate's lockScreen): the
// descriptor DUSKGATE_REPORT_FD names, 3 or above and open for writing, one
// line per attempt. Without it duskgate prints nothing, as always.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace duskgate {

// The report's stream, or null when none was asked for.
inline FILE* OpenReport() {
  const char* text = std::getenv("DUSKGATE_REPORT_FD");
  if (text == nullptr || *text == '\0') return nullptr;
  char* end = nullptr;
  const long fd = std::strtol(text, &end, 10);
  if (*end != '\0' || fd < 3 || fd > 1024) return nullptr;
  return fdopen(static_cast<int>(fd), "w");
}

}  // namespace duskgate
