// Which running application a process belongs to: the rule every platform
// shares, over what the platform tells of a process (its parent, and on the
// Mac the process the system holds responsible for it).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "system_access.h"

// What the system tells of one live process.
struct ProcessLinks {
  uint32_t parentId = 0;       // 0 when it has none
  uint32_t responsibleId = 0;  // 0 when the system does not say
};

// Reads one process's links; no value when no such process runs (or it
// cannot be read). Implemented per platform; never blocks for long.
std::optional<ProcessLinks> ReadProcessLinks(uint32_t processId);

// How many ancestors of one process are looked at, at most: far beyond any
// real chain, and it bounds the work for a cycle a racing reuse of ids could
// make.
constexpr int kMaxAncestorSteps = 64;

// For each id, in order: the application (one of `apps`) that is the process
// itself, else the one the system holds responsible for it, else its nearest
// ancestor that is one; no value for an id no process has, or one that
// belongs to no application.
template <typename ReadLinks>
std::vector<std::optional<RunningApp>> OwningApps(const std::vector<uint32_t>& processIds,
                                                  const std::vector<RunningApp>& apps, ReadLinks readLinks) {
  auto appOf = [&apps](uint32_t id) -> const RunningApp* {
    for (const RunningApp& app : apps) {
      if (static_cast<uint32_t>(app.processId) == id) return &app;
    }
    return nullptr;
  };
  std::vector<std::optional<RunningApp>> owners;
  owners.reserve(processIds.size());
  for (uint32_t id : processIds) {
    std::optional<RunningApp> owner;
    if (id != 0) {
      if (const RunningApp* app = appOf(id)) {
        owner = *app;
      } else if (std::optional<ProcessLinks> links = readLinks(id)) {
        const RunningApp* responsible = links->responsibleId != id ? appOf(links->responsibleId) : nullptr;
        if (responsible != nullptr) {
          owner = *responsible;
        } else {
          uint32_t ancestor = links->parentId;
          for (int step = 0; step < kMaxAncestorSteps && ancestor > 1 && ancestor != id; ++step) {
            if (const RunningApp* app = appOf(ancestor)) {
              owner = *app;
              break;
            }
            std::optional<ProcessLinks> next = readLinks(ancestor);
            if (!next) break;
            ancestor = next->parentId;
          }
        }
      }
    }
    owners.push_back(std::move(owner));
  }
  return owners;
}
