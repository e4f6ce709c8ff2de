// Waiting for a condition on real threads: polls it, yielding in between,
// until it holds or the limit passes; never assumes a speed. Polling without
// sleeping also catches conditions that hold only for a moment.
#pragma once

#include <chrono>
#include <thread>

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::steady_clock::duration limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}
