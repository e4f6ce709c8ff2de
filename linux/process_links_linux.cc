// A process's parent from /proc/PID/stat. Linux keeps no record of a
// process started on another's behalf, so no responsible process is told.
#include <fstream>
#include <sstream>
#include <string>

#include "owning_apps.h"

std::optional<ProcessLinks> ReadProcessLinks(uint32_t processId) {
  if (processId == 0) return std::nullopt;
  std::ifstream file("/proc/" + std::to_string(processId) + "/stat");
  std::string stat;
  if (!file || !std::getline(file, stat)) return std::nullopt;
  // "PID (NAME) STATE PPID ...": the name may hold spaces and parentheses,
  // so the fields are read after its last closing parenthesis.
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string state;
  long long parent = -1;
  if (!(fields >> state >> parent) || parent < 0 || parent > UINT32_MAX) return std::nullopt;
  return ProcessLinks{static_cast<uint32_t>(parent), 0};
}
