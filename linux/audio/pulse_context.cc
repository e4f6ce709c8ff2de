#include "pulse_context.h"

#include <pulse/subscribe.h>

#include <algorithm>

namespace pulse_context {

namespace {

constexpr const char* kClientName = "quorvel-presence";

}  // namespace

pa_context* Open(pa_mainloop* loop, pa_context_notify_cb_t onState, void* userdata) {
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), kClientName);
  if (context == nullptr) return nullptr;
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    Close(context);
    return nullptr;
  }
  // Only now: a connection that fails at once says so by the return value
  // alone, and every later change comes from the loop.
  pa_context_set_state_callback(context, onState, userdata);
  return context;
}

bool RunUntil(pa_mainloop* loop, Clock::time_point deadline, const std::function<bool()>& done) {
  while (!done()) {
    const auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (remaining <= 0) return false;
    // The poll waits at most until the deadline; a wake-up with nothing to
    // do just goes round again.
    const int timeout = static_cast<int>(std::min<int64_t>(remaining, 1000000));
    if (pa_mainloop_prepare(loop, timeout) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
      return false;
    }
  }
  return true;
}

bool WaitUntilReady(pa_mainloop* loop, pa_context* context, Clock::time_point deadline) {
  const bool settled = RunUntil(loop, deadline, [context] {
    const pa_context_state_t state = pa_context_get_state(context);
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  });
  return settled && pa_context_get_state(context) == PA_CONTEXT_READY;
}

void Close(pa_context*& context) {
  if (context == nullptr) return;
  pa_context_set_state_callback(context, nullptr, nullptr);
  pa_context_set_subscribe_callback(context, nullptr, nullptr);
  pa_context_disconnect(context);
  pa_context_unref(context);
  context = nullptr;
}

}  // namespace pulse_context
