// Permission status and requests against the simulated checks and consent service.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "macsim_control/accessibility_trust.h"
#include "macsim_control/consent.h"
#include "macsim_control/machine.h"
#include "macsim_control/screen_capture.h"
#include "permissions.h"
#include "permissions_mac.h"
#include "wait_for.h"

namespace {

namespace control = macsim::control;
using control::ConsentRequestMode;
using Kind = PermissionKind;
using Status = PermissionStatus;

// The returned names are the keys under which the simulated consent service stores its preflight
// answers and counts its calls, so they must equal the names the code under test passes. The
// switch has no default, which lets a compiler that warns about unhandled enumerators point here
// when a kind is added.
const char* ServiceOf(Kind kind) {
  switch (kind) {
    case Kind::SystemAudio: return "kTCCServiceAudioCapture";
    case Kind::ScreenRecording: return "kTCCServiceScreenCapture";
    case Kind::Accessibility: return "kTCCServiceAccessibility";
  }
  return "";
}

// What a request's callback received, and on which thread. The test keeps
// one share; the callback holds the other for as long as it lives.
struct Answers {
  // Guards both vectors, since an answer may arrive on the service's thread while the test thread
  // reads them.
  std::mutex mutex;
  std::condition_variable changed;
  // Grows in step with threads: entry i of both vectors describes the same call of the callback.
  std::vector<Status> statuses;
  std::vector<std::thread::id> threads;

  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return statuses.size();
  }
  // Returns false if fewer than count answers arrive within ten seconds. The predicate is tested
  // under the lock before any waiting, so an answer that came in earlier is not missed.
  bool WaitForCount(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return statuses.size() >= count; });
  }
};

// The lambda captures the shared pointer by value, so every live copy of the callback holds a
// share of the record. CallbackDestroyed relies on this: capturing by reference would leave the
// use count at 1 throughout.
PermissionCallback Recorder(const std::shared_ptr<Answers>& answers) {
  return [answers](Status status) {
    std::lock_guard<std::mutex> lock(answers->mutex);
    answers->statuses.push_back(status);
    answers->threads.push_back(std::this_thread::get_id());
    answers->changed.notify_all();
  };
}

// The simulator's state is global to the process, so it is reset both before and after each test
// to keep answers, modes and counters from crossing over.
class PermissionsTest : public ::testing::Test {
 protected:
  void SetUp() override { control::Reset(); }
  void TearDown() override { control::Reset(); }

  // The defaults suit modes whose tests supply the verdict later or not at all, such as kHeld and
  // kNever.
  static void SetRequestMode(ConsentRequestMode mode, bool granted = false, unsigned delayMilliseconds = 0) {
    control::SetConsentRequestBehavior(control::ConsentRequestBehavior{mode, granted, delayMilliseconds});
  }

  // The callback is gone once the test holds the only share of its record.
  static bool CallbackDestroyed(const std::shared_ptr<Answers>& answers) { return answers.use_count() == 1; }
};

struct TableCase {
  Kind kind;
  bool directCheck;  // screen capture allowed, or accessibility trusted
  // The raw number the consent service gives back, including values outside the three it is
  // expected to use.
  int preflight;
  Status expected;
};

// Preflight 0 grants only system audio. The other two kinds are granted by their direct check
// alone, so {ScreenRecording, false, 0} is Denied. When no direct check grants, 2 means
// NotDetermined for every kind, and the remaining numbers, such as 3, 5, -1 and -7, fall back to
// Denied.
const TableCase kTable[] = {
    {Kind::SystemAudio, false, 0, Status::Granted},
    {Kind::SystemAudio, false, 1, Status::Denied},
    {Kind::SystemAudio, false, 2, Status::NotDetermined},
    {Kind::SystemAudio, false, 3, Status::Denied},
    {Kind::SystemAudio, false, -1, Status::Denied},
    {Kind::ScreenRecording, true, 2, Status::Granted},
    {Kind::ScreenRecording, true, 1, Status::Granted},
    {Kind::ScreenRecording, false, 0, Status::Denied},
    {Kind::ScreenRecording, false, 1, Status::Denied},
    {Kind::ScreenRecording, false, 2, Status::NotDetermined},
    {Kind::ScreenRecording, false, 5, Status::Denied},
    {Kind::Accessibility, true, 2, Status::Granted},
    {Kind::Accessibility, true, 1, Status::Granted},
    {Kind::Accessibility, false, 0, Status::Denied},
    {Kind::Accessibility, false, 1, Status::Denied},
    {Kind::Accessibility, false, 2, Status::NotDetermined},
    {Kind::Accessibility, false, -7, Status::Denied},
};

// The reset comes first because it also puts the call counters back to zero, which the per-row
// counts depend on. Only the row's own direct check is switched on, so a status that consulted the
// other kind's check would give the wrong result.
void Arrange(const TableCase& row) {
  control::Reset();
  control::SetScreenCaptureAllowed(row.kind == Kind::ScreenRecording && row.directCheck);
  control::SetAccessibilityTrusted(row.kind == Kind::Accessibility && row.directCheck);
  control::SetConsentPreflightAnswer(ServiceOf(row.kind), row.preflight);
}

// The row {ScreenRecording, true, 1} shows the order: preflight alone would say Denied, yet the
// result is Granted with 0 preflights counted. The row {SystemAudio, false, 3} counts one
// preflight and gives Denied.
TEST_F(PermissionsTest, StatusFollowsTheResultsTableWithTheDirectChecksFirst) {
  for (const TableCase& row : kTable) {
    SCOPED_TRACE(testing::Message() << "kind " << int(row.kind) << ", direct " << row.directCheck << ", preflight "
                                    << row.preflight);
    Arrange(row);
    EXPECT_EQ(GetPermissionStatus(row.kind), row.expected);
    // A direct check that grants leaves the consent service unasked.
    EXPECT_EQ(control::ConsentPreflightCount(ServiceOf(row.kind)), row.directCheck ? 0 : 1);
  }
}

TEST_F(PermissionsTest, RequestsFollowTheResultsTableAndAnswerBeforeReturning) {
  for (const TableCase& row : kTable) {
    SCOPED_TRACE(testing::Message() << "kind " << int(row.kind) << ", direct " << row.directCheck << ", preflight "
                                    << row.preflight);
    Arrange(row);
    // The service answers at once, on this thread, with the opposite of the
    // table's verdict: only the preflight read after it counts.
    SetRequestMode(ConsentRequestMode::kAtOnce, row.expected != Status::Granted);
    auto answers = std::make_shared<Answers>();
    RequestPermission(row.kind, Recorder(answers));
    // Read straight after the request with no waiting, so this fails unless the callback ran
    // before RequestPermission returned. It is an ASSERT because the next lines index entry 0.
    ASSERT_EQ(answers->Count(), 1u);
    EXPECT_EQ(answers->statuses[0], row.expected);
    EXPECT_EQ(answers->threads[0], std::this_thread::get_id());
    // No copy of the callback may outlive a request that is already answered.
    EXPECT_TRUE(CallbackDestroyed(answers));
  }
}

// Each request must reach the system call once even though access is already there, and must not
// show a prompt. A shortcut that returned Granted from a status check would leave both request
// counts at 0.
TEST_F(PermissionsTest, SynchronousRequestsAskEvenWhenAlreadyAllowed) {
  control::SetScreenCaptureAllowed(true);
  control::SetAccessibilityTrusted(true);
  auto answers = std::make_shared<Answers>();
  RequestPermission(Kind::ScreenRecording, Recorder(answers));
  RequestPermission(Kind::Accessibility, Recorder(answers));
  EXPECT_EQ(answers->statuses, (std::vector<Status>{Status::Granted, Status::Granted}));
  EXPECT_EQ(control::ScreenCaptureRequestCount(), 1);
  EXPECT_EQ(control::AccessibilityTrustCheckWithOptionsCount(), 1);
  EXPECT_EQ(control::ScreenCapturePromptCount() + control::AccessibilityPromptCount(), 0);
}

// As on a Mac, the prompts return before the user answers: the requests
// read the state from before, the prompt shows once per process, trust
// arrives a little later, and a screen-capture grant only after a relaunch.
TEST_F(PermissionsTest, SynchronousRequestsReturnBeforeTheUserAnswersThePrompt) {
  control::SetScreenCaptureAllowedOnRequest(true);
  control::SetAccessibilityTrustedOnPrompt(true);
  // Baseline for the leak check below: an options object that a request creates and does not
  // release would raise the count.
  const long objects = control::LiveObjectCount();
  auto answers = std::make_shared<Answers>();
  RequestPermission(Kind::ScreenRecording, Recorder(answers));
  RequestPermission(Kind::Accessibility, Recorder(answers));
  RequestPermission(Kind::ScreenRecording, Recorder(answers));
  RequestPermission(Kind::Accessibility, Recorder(answers));
  // No preflight answer is set in this test, so NotDetermined rests on the simulator's answer
  // after Reset. Four answers against one prompt of each kind show that repeated requests still
  // answer without prompting again.
  EXPECT_EQ(answers->statuses, std::vector<Status>(4, Status::NotDetermined));
  EXPECT_EQ(control::ScreenCapturePromptCount(), 1);
  EXPECT_EQ(control::AccessibilityPromptCount(), 1);
  EXPECT_EQ(control::LiveObjectCount(), objects);  // the prompt options were released

  // The user trusts the process in System Settings, later.
  EXPECT_TRUE(WaitFor([] { return GetPermissionStatus(Kind::Accessibility) == Status::Granted; }, std::chrono::seconds(10)));

  // The screen-capture grant is in the setting, but this process keeps the
  // answer it read first until it is launched again.
  EXPECT_TRUE(control::ScreenCaptureAllowedSetting());
  // The setting already says allowed, so a Granted here would mean the simulated process had
  // picked up the change without a relaunch.
  EXPECT_NE(GetPermissionStatus(Kind::ScreenRecording), Status::Granted);
  control::RelaunchProcess();
  EXPECT_EQ(GetPermissionStatus(Kind::ScreenRecording), Status::Granted);
}

// Trust is not given at any point, so each request meets an untrusted process. The first two share
// one prompt, and the one after the relaunch brings the count to 2.
TEST_F(PermissionsTest, AnUntrustedProcessIsPromptedAgainOnlyAfterARelaunch) {
  auto answers = std::make_shared<Answers>();
  RequestPermission(Kind::Accessibility, Recorder(answers));
  RequestPermission(Kind::Accessibility, Recorder(answers));
  EXPECT_EQ(control::AccessibilityPromptCount(), 1);
  control::RelaunchProcess();
  RequestPermission(Kind::Accessibility, Recorder(answers));
  EXPECT_EQ(control::AccessibilityPromptCount(), 2);
}

// Preflight 2 would read NotDetermined for a known service, so Denied can only come from the
// service being unknown. Making it known again, with the answer untouched, must change the result,
// so the Denied verdict may not be cached.
TEST_F(PermissionsTest, AConsentServiceUnknownToTheSystemReadsDenied) {
  control::SetConsentServiceKnown("kTCCServiceAudioCapture", false);
  control::SetConsentPreflightAnswer("kTCCServiceAudioCapture", 2);
  EXPECT_EQ(GetPermissionStatus(Kind::SystemAudio), Status::Denied);
  control::SetConsentServiceKnown("kTCCServiceAudioCapture", true);
  EXPECT_EQ(GetPermissionStatus(Kind::SystemAudio), Status::NotDetermined);
}

// No request mode is set, so this pins the behavior that Reset leaves in place. The answer comes
// from another thread, hence the wait before the record is indexed.
TEST_F(PermissionsTest, ByDefaultSystemAudioIsAnsweredLaterOnTheServiceThread) {
  control::SetConsentPreflightAnswer("kTCCServiceAudioCapture", 0);
  auto answers = std::make_shared<Answers>();
  RequestPermission(Kind::SystemAudio, Recorder(answers));
  ASSERT_TRUE(answers->WaitForCount(1));
  EXPECT_EQ(answers->statuses[0], Status::Granted);
  EXPECT_NE(answers->threads[0], std::this_thread::get_id());
  EXPECT_EQ(control::PendingConsentRequestCount(), 0);
}

TEST_F(PermissionsTest, SystemAudioAnsweredLaterReadsAFreshPreflightOnTheServiceThread) {
  SetRequestMode(ConsentRequestMode::kHeld);
  struct Step {
    bool serviceSays;
    int preflightWhenAnswered;
    Status expected;
  };
  // In the first two steps the service's own verdict contradicts the preflight: it says true while
  // preflight 1 means Denied, then false while 0 means Granted. The preflight must win each time.
  const Step steps[] = {{true, 1, Status::Denied}, {false, 0, Status::Granted}, {true, 2, Status::NotDetermined}};
  for (const Step& step : steps) {
    // The answer at request time is 2. A status read now and kept until the callback would be
    // NotDetermined, which is wrong for the first two steps.
    control::SetConsentPreflightAnswer("kTCCServiceAudioCapture", 2);
    auto answers = std::make_shared<Answers>();
    RequestPermission(Kind::SystemAudio, Recorder(answers));
    EXPECT_EQ(answers->Count(), 0u);
    EXPECT_EQ(control::PendingConsentRequestCount(), 1);

    control::SetConsentPreflightAnswer("kTCCServiceAudioCapture", step.preflightWhenAnswered);
    // Returns how many held requests it answered. The record is checked next without a wait, so
    // the callback must have finished on the service's thread by the time this returns.
    ASSERT_EQ(control::AnswerHeldConsentRequests(step.serviceSays), 1);
    ASSERT_EQ(answers->Count(), 1u);
    EXPECT_EQ(answers->statuses[0], step.expected);
    EXPECT_NE(answers->threads[0], std::this_thread::get_id());
    EXPECT_TRUE(CallbackDestroyed(answers));
    EXPECT_EQ(control::LiveConsentHandlerCount(), 0);
  }
}

// The service reports a grant after 20 ms, but the preflight is 1, so the callback must receive
// Denied.
TEST_F(PermissionsTest, SystemAudioAnsweredAfterADelayOnAnotherThread) {
  SetRequestMode(ConsentRequestMode::kDelayed, true, 20);
  control::SetConsentPreflightAnswer("kTCCServiceAudioCapture", 1);
  auto answers = std::make_shared<Answers>();
  RequestPermission(Kind::SystemAudio, Recorder(answers));
  ASSERT_TRUE(answers->WaitForCount(1));
  EXPECT_EQ(answers->statuses[0], Status::Denied);
  EXPECT_NE(answers->threads[0], std::this_thread::get_id());
  EXPECT_EQ(control::ConsentRequestCount("kTCCServiceAudioCapture"), 1);
}

TEST_F(PermissionsTest, RequestsInFlightSettleIndependently) {
  SetRequestMode(ConsentRequestMode::kHeld);
  auto first = std::make_shared<Answers>();
  auto second = std::make_shared<Answers>();
  RequestPermission(Kind::SystemAudio, Recorder(first));
  RequestPermission(Kind::SystemAudio, Recorder(second));
  control::SetConsentPreflightAnswer("kTCCServiceAudioCapture", 0);
  // The second argument limits the call to one request. The older one is answered first, so only
  // the first record fills and the second callback stays alive.
  ASSERT_EQ(control::AnswerHeldConsentRequests(true, 1), 1);
  EXPECT_EQ(first->statuses, std::vector<Status>{Status::Granted});
  EXPECT_EQ(second->Count(), 0u);
  EXPECT_FALSE(CallbackDestroyed(second));

  // The preflight changes between the two answers, so each request must read it for itself: the
  // first got Granted, the second gets Denied.
  control::SetConsentPreflightAnswer("kTCCServiceAudioCapture", 1);
  ASSERT_EQ(control::AnswerHeldConsentRequests(true), 1);
  EXPECT_EQ(second->statuses, std::vector<Status>{Status::Denied});
  EXPECT_TRUE(CallbackDestroyed(first));
  EXPECT_TRUE(CallbackDestroyed(second));
}

TEST_F(PermissionsTest, AnUnansweredRequestDestroysItsCallbackWithoutCallingIt) {
  SetRequestMode(ConsentRequestMode::kNever);
  auto dropped = std::make_shared<Answers>();
  RequestPermission(Kind::SystemAudio, Recorder(dropped));
  EXPECT_EQ(dropped->Count(), 0u);
  EXPECT_TRUE(CallbackDestroyed(dropped));

  // Held differs from never: here the service keeps the handler, so the callback must live until
  // the held request is dropped and then go without being called.
  SetRequestMode(ConsentRequestMode::kHeld);
  auto held = std::make_shared<Answers>();
  RequestPermission(Kind::SystemAudio, Recorder(held));
  EXPECT_FALSE(CallbackDestroyed(held));  // the service's copy keeps it
  ASSERT_EQ(control::DropHeldConsentRequests(), 1);
  EXPECT_EQ(held->Count(), 0u);
  EXPECT_TRUE(CallbackDestroyed(held));
  EXPECT_EQ(control::LiveConsentHandlerCount(), 0);
}

TEST_F(PermissionsTest, TheFrameworkIsLoadedOnceWhateverTheNumberOfCallers) {
  // Makes sure the framework is loaded before the baselines are taken, so any load, lookup or
  // close caused by the threads shows up as a difference.
  GetPermissionStatus(Kind::SystemAudio);
  const size_t opens = control::LoaderOpens().size();
  const size_t lookups = control::LoaderSymbolLookups().size();
  const long closes = control::LoaderCloseCount();
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([] {
      for (int call = 0; call < 50; ++call) {
        EXPECT_EQ(GetPermissionStatus(Kind::SystemAudio), Status::NotDetermined);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(control::LoaderOpens().size(), opens);
  EXPECT_EQ(control::LoaderSymbolLookups().size(), lookups);
  EXPECT_EQ(control::LoaderCloseCount(), closes);
  EXPECT_NE(Tcc().preflight, nullptr);
  EXPECT_NE(Tcc().request, nullptr);
  // One call before the threads plus 8 times 50 from them makes 401: loading happens once, but the
  // preflight is asked on every status call.
  EXPECT_EQ(control::ConsentPreflightCount("kTCCServiceAudioCapture"), 1 + 8 * 50);
}

}  // namespace
