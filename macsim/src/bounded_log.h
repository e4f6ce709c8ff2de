// The machine's logs (requests, calls, timer armings) keep their first
// entries only, so that a long-lived process does not grow without bound;
// tests look at far fewer. Called under the lock that guards the log.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace macsim {

constexpr size_t kMaxLoggedEntries = 100000;

template <typename Entry>
void AppendToLog(std::vector<Entry>& log, Entry entry) {
  if (log.size() < kMaxLoggedEntries) log.push_back(std::move(entry));
}

}  // namespace macsim
