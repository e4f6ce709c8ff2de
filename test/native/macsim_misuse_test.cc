// Misuse that crashes a Mac stops the simulated machine's process too, with a
// message naming it; messages to nil stay legal.
#include <gtest/gtest.h>

#include <macsim/CoreFoundation.h>
#include <macsim/Foundation.h>
#include <macsim/dispatch.h>

#include "macsim_control/clock.h"

namespace {

class MacsimMisuseDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

dispatch_source_t NewTimer(dispatch_queue_t queue) {
  return dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, queue);
}

TEST_F(MacsimMisuseDeathTest, NullThroughCoreFoundationAborts) {
  EXPECT_DEATH(CFRelease(nullptr), "misuse: CFRelease\\(NULL\\)");
  EXPECT_DEATH(CFRetain(nullptr), "misuse: CFRetain\\(NULL\\)");
  EXPECT_DEATH(NSString_stringWithUTF8String(nullptr), "misuse: \\+\\[NSString stringWithUTF8String:\\] with NULL");
}

TEST_F(MacsimMisuseDeathTest, NilThroughObjectiveCMessagesIsLegal) {
  NSObject_release(nullptr);
  EXPECT_EQ(NSObject_retain(nullptr), nullptr);
}

TEST_F(MacsimMisuseDeathTest, DispatchSourcesKeepARealSuspendCount) {
  dispatch_queue_t queue = dispatch_queue_create("misuse", DISPATCH_QUEUE_SERIAL);
  // Resumed more often than suspended (a new source counts as suspended once).
  EXPECT_DEATH(
      {
        dispatch_source_t timer = NewTimer(queue);
        dispatch_resume(timer);
        dispatch_resume(timer);
      },
      "misuse: dispatch_resume of a source that is not suspended");
  EXPECT_DEATH(
      {
        dispatch_source_t timer = NewTimer(queue);
        dispatch_resume(timer);
        dispatch_suspend(timer);
        dispatch_resume(timer);
        dispatch_resume(timer);
      },
      "over-resume");
  // The last release of a source never resumed, or suspended again.
  EXPECT_DEATH(dispatch_release(NewTimer(queue)), "misuse: last release of a suspended or never-resumed");
  EXPECT_DEATH(
      {
        dispatch_source_t timer = NewTimer(queue);
        dispatch_resume(timer);
        dispatch_suspend(timer);
        dispatch_source_cancel(timer);
        dispatch_release(timer);
      },
      "never-resumed dispatch source");

  // Balanced use is fine: suspended twice, resumed twice, then released.
  const long before = macsim::control::LiveTimerCount();
  dispatch_source_t timer = NewTimer(queue);
  dispatch_resume(timer);
  dispatch_suspend(timer);
  dispatch_suspend(timer);
  dispatch_resume(timer);
  dispatch_resume(timer);
  dispatch_source_cancel(timer);
  dispatch_release(timer);
  EXPECT_EQ(macsim::control::LiveTimerCount(), before);
  dispatch_release(queue);
}

}  // namespace
