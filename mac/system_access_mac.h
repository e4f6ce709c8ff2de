// What the window listing and the tree walk share on the platform side: text
// conversion, the per-element time-out and the read budget's clock.
#pragma once

#include <platform/Foundation.h>
#include <platform/dispatch.h>

#include <functional>
#include <string>

namespace system_access {

// Every element gets this messaging time-out, so one unresponsive
// application costs a read at most this much per request.
constexpr float kMessagingTimeoutSeconds = 0.25f;
// Each read of windows or of a tree ends this long after it was asked for.
constexpr int64_t kReadBudgetNanoseconds = 1500 * static_cast<int64_t>(NSEC_PER_MSEC);
// Deadlines are taken on dispatch's clock (dispatch_time from
// DISPATCH_TIME_NOW), the monotonic uptime clock, and compared only with
// other times from it.

// Runs `work` on the process's one accessibility queue and returns when it
// has run. Accessibility is used from one thread at a time: the host's
// worker threads would otherwise send requests to the same applications at
// once. A read waiting here spends its own budget, so it still ends in time.
void RunOnAccessibilityQueue(const std::function<void()>& work);

}  // namespace system_access

// The UTF-8 bytes of a string; nil, or a string without a UTF-8 form, gives "".
std::string ToUtf8(const NSString* string);
