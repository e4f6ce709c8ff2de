// The timing rules every platform's monitor follows when it refreshes the
// activity list: one refresh 25 ms after the last change of a burst, and a
// failed read (or a lost audio service) retried after 150 ms, doubling up to
// 4800 ms.
#pragma once

#include <algorithm>
#include <cstdint>

namespace refresh_rules {

constexpr int64_t kRefreshDebounceMillis = 25;
constexpr int64_t kRetryBaseMillis = 150;
constexpr int32_t kMaxRetryShift = 5;  // 150 ms doubled up to 4800 ms

// The wait before retry number `attempt` (0 for the first retry).
constexpr int64_t RetryDelayMillis(int32_t attempt) {
  return kRetryBaseMillis << std::clamp(attempt, int32_t{0}, kMaxRetryShift);
}

// The attempt number after one more failure; it stops growing once the
// longest wait is reached.
constexpr int32_t NextRetryAttempt(int32_t attempt) { return std::min(attempt, kMaxRetryShift - 1) + 1; }

}  // namespace refresh_rules
