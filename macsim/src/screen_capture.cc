// CoreGraphics screen-capture access. As on a Mac, the answer a process
// gets is fixed for its life: the first check or request reads the user's
// setting, and a grant made afterwards shows only in a process launched
// after it (a test simulates the relaunch). The request shows the prompt at
// most once per process, and answers what the check answers.
#include <mutex>
#include <optional>

#include "macsim/CoreGraphics.h"
#include "macsim_control/screen_capture.h"
#include "process_life.h"
#include "reset.h"

namespace {

std::mutex g_mutex;
bool g_allowed = false;                      // the user's setting in System Settings
std::optional<bool> g_answerForThisProcess;  // read at the first check or request
bool g_prompted = false;                     // this process has shown the prompt
bool g_allowedOnRequest = false;
long g_preflights = 0;
long g_requests = 0;
long g_prompts = 0;

const bool g_registered = macsim::RegisterReset([] {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_allowed = false;
  g_answerForThisProcess.reset();
  g_prompted = false;
  g_allowedOnRequest = false;
  g_preflights = 0;
  g_requests = 0;
  g_prompts = 0;
});

bool AnswerForThisProcessLocked() {
  if (!g_answerForThisProcess) g_answerForThisProcess = g_allowed;
  return *g_answerForThisProcess;
}

}  // namespace

extern "C" bool CGPreflightScreenCaptureAccess(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_preflights;
  return AnswerForThisProcessLocked();
}

extern "C" bool CGRequestScreenCaptureAccess(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_requests;
  const bool answer = AnswerForThisProcessLocked();
  if (!answer && !g_prompted) {
    g_prompted = true;
    ++g_prompts;
    // The user's answer changes the setting, not this process's answer.
    if (g_allowedOnRequest) g_allowed = true;
  }
  return answer;
}

namespace macsim {

void ForgetScreenCaptureAnswer() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answerForThisProcess.reset();
  g_prompted = false;
}

}  // namespace macsim

namespace macsim::control {

void SetScreenCaptureAllowed(bool allowed) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_allowed = allowed;
}

void SetScreenCaptureAllowedOnRequest(bool allowed) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_allowedOnRequest = allowed;
}

bool ScreenCaptureAllowedSetting() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_allowed;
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
