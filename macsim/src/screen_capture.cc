// CoreGraphics screen-capture access: the check, and the request that shows
// the user a prompt while capture is not allowed.
#include <mutex>

#include "macsim/CoreGraphics.h"
#include "macsim_control/screen_capture.h"
#include "reset.h"

namespace {

std::mutex g_mutex;
bool g_allowed = false;
bool g_allowedOnRequest = false;
long g_preflights = 0;
long g_requests = 0;
long g_prompts = 0;

const bool g_registered = macsim::RegisterReset([] {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_allowed = false;
  g_allowedOnRequest = false;
  g_preflights = 0;
  g_requests = 0;
  g_prompts = 0;
});

}  // namespace

extern "C" bool CGPreflightScreenCaptureAccess(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_preflights;
  return g_allowed;
}

extern "C" bool CGRequestScreenCaptureAccess(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_requests;
  if (!g_allowed) {
    ++g_prompts;
    g_allowed = g_allowedOnRequest;
  }
  return g_allowed;
}

namespace macsim::control {

void SetScreenCaptureAllowed(bool allowed) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_allowed = allowed;
}

void SetScreenCaptureAllowedOnRequest(bool allowed) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_allowedOnRequest = allowed;
}

long ScreenCapturePreflightCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_preflights;
}

long ScreenCaptureRequestCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_requests;
}

long ScreenCapturePromptCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_prompts;
}

}  // namespace macsim::control
