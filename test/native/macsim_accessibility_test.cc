// The simulated accessibility interface and workspace, as the system relies on them.
#include <gtest/gtest.h>

#include <macsim/ApplicationServices.h>
#include <macsim/NSWorkspace.h>
#include <macsim/pthread.h>

#include <iterator>
#include <thread>
#include <vector>

#include "macsim_control/accessibility.h"
#include "macsim_control/accessibility_trust.h"
#include "macsim_control/clock.h"
#include "macsim_control/machine.h"
#include "system_access.h"
#include "macsim_control/run_loop.h"
#include "macsim_control/workspace.h"

namespace {

namespace ax = macsim::control::accessibility;

// The machine's clock counts nanoseconds, so a latency of 2.0 seconds reads as 2000 * 1000000 =
// 2000000000 on it.
constexpr uint64_t kMillisecond = 1000000;

// Each test gets a freshly reset, trusted machine with a manual clock, so elapsed time can be
// compared exactly instead of within a tolerance. The fixture also balances object counts:
// whatever a test creates or copies it must release before it ends.
class MacsimAccessibility : public ::testing::Test {
 protected:
  void SetUp() override {
    macsim::control::Reset();
    macsim::control::SetAccessibilityTrusted(true);
    macsim::control::UseManualClock();
    // Taken after the reset, so the baseline leaves out whatever an earlier test left behind and
    // the difference in TearDown belongs to this test alone.
    liveBefore = macsim::control::LiveObjectCount();
  }
  void TearDown() override {
    macsim::control::UseRealClock();
    // TearDown also runs after a failed ASSERT has left the test early, so a skipped CFRelease can
    // show up here as a second failure. Look at the first one then.
    EXPECT_EQ(macsim::control::LiveObjectCount(), liveBefore);
  }

  // The application's only element, with a title and the given latency.
  static void SetTitled(double latency) {
    ax::ElementSpec application;
    application.Set("AXTitle", ax::Text("app"));
    application.latencySeconds = latency;
    // Calling this again for pid 1 replaces the application, even with the same description, and
    // elements created earlier stop being valid.
    ax::SetApplication(1, application);
  }

  // How long one title read took on the machine's clock, and its result.
  static std::pair<uint64_t, AXError> TimedTitleRead(AXUIElementRef element) {
    const uint64_t start = macsim::control::Now();
    CFTypeRef value = nullptr;
    const AXError error = AXUIElementCopyAttributeValue(element, kAXTitleAttribute, &value);
    // A failed read leaves value null, and CFRelease(NULL) aborts the process, hence the check.
    if (value != nullptr) CFRelease(value);
    return {macsim::control::Now() - start, error};
  }

  long liveBefore = 0;
};

// Trust is checked at each read and not only when the element is created: one element is refused
// after trust is withdrawn and answers again once it is back. Single and multiple reads fail the
// same way and leave their out parameter null.
TEST_F(MacsimAccessibility, AnUntrustedProcessGetsAPIDisabledFromEveryRead) {
  SetTitled(0);
  AXUIElementRef element = AXUIElementCreateApplication(1);
  ASSERT_NE(element, nullptr);
  macsim::control::SetAccessibilityTrusted(false);
  CFTypeRef value = nullptr;
  EXPECT_EQ(AXUIElementCopyAttributeValue(element, kAXTitleAttribute, &value), kAXErrorAPIDisabled);
  EXPECT_EQ(value, nullptr);
  const void* names[] = {kAXTitleAttribute};
  // The callbacks make the array retain its strings, and the array itself is owned by the test, so
  // it is released at the end like the element.
  CFArrayRef attributes = CFArrayCreate(nullptr, names, 1, &kCFTypeArrayCallBacks);
  CFArrayRef values = nullptr;
  EXPECT_EQ(AXUIElementCopyMultipleAttributeValues(element, attributes, 0, &values), kAXErrorAPIDisabled);
  EXPECT_EQ(values, nullptr);
  macsim::control::SetAccessibilityTrusted(true);
  EXPECT_EQ(AXUIElementCopyAttributeValue(element, kAXTitleAttribute, &value), kAXErrorSuccess);
  CFRelease(value);
  CFRelease(attributes);
  CFRelease(element);
}

// The same slow element is read twice, first without and then with a shorter limit, to show that
// the limit decides both the result and the time spent.
TEST_F(MacsimAccessibility, LatencyHonoursTheMessagingTimeOut) {
  SetTitled(2.0);
  AXUIElementRef element = AXUIElementCreateApplication(1);
  ASSERT_NE(element, nullptr);
  // Without a time-out of its own the element waits out its latency.
  EXPECT_EQ(TimedTitleRead(element), std::make_pair(2000 * kMillisecond, AXError{kAXErrorSuccess}));
  // The limit of 0.25 seconds is below the latency of 2.0, so the read gives up after 250 ms and
  // the clock moves by that much, not by 2000 ms. A float holds 0.25 exactly, which keeps the
  // comparison in nanoseconds exact.
  ASSERT_EQ(AXUIElementSetMessagingTimeout(element, 0.25f), kAXErrorSuccess);
  EXPECT_EQ(TimedTitleRead(element), std::make_pair(250 * kMillisecond, AXError{kAXErrorCannotComplete}));
  // A negative limit is refused as an argument error.
  EXPECT_EQ(AXUIElementSetMessagingTimeout(element, -1.0f), kAXErrorIllegalArgument);
  CFRelease(element);
}

// An element is bound to the application as it was described at creation. Code that keeps elements
// must expect kAXErrorInvalidUIElement and create a new one.
TEST_F(MacsimAccessibility, ElementsOfAReplacedApplicationAreInvalid) {
  SetTitled(0);
  AXUIElementRef element = AXUIElementCreateApplication(1);
  EXPECT_EQ(TimedTitleRead(element).second, kAXErrorSuccess);
  // The description is identical to the first, so it is the replacement itself that invalidates
  // the element and not a change in content.
  SetTitled(0);
  EXPECT_EQ(TimedTitleRead(element).second, kAXErrorInvalidUIElement);
  CFRelease(element);
  ax::SetApplicationElementCreatable(1, false);
  EXPECT_EQ(AXUIElementCreateApplication(1), nullptr);
  // The refused creation is recorded as well: the first 1 is the element that was read, the second
  // is the attempt that returned null.
  EXPECT_EQ(ax::ApplicationElementCreations(), (std::vector<pid_t>{1, 1}));
}

// One list of three attributes is read in both modes. The title is readable, the position is
// described but fails, and the role is not described at all, which gives two different errors to
// tell apart.
TEST_F(MacsimAccessibility, MultipleReadsAnswerPlaceholdersOrStopAtTheFirstError) {
  ax::ElementSpec application;
  application.Set("AXTitle", ax::Text("app")).Set("AXPosition", ax::Unreadable(kAXErrorNoValue));
  ax::SetApplication(1, application);
  AXUIElementRef element = AXUIElementCreateApplication(1);
  const void* names[] = {kAXTitleAttribute, kAXPositionAttribute, kAXRoleAttribute};
  CFArrayRef list = CFArrayCreate(kCFAllocatorDefault, names, 3, &kCFTypeArrayCallBacks);

  CFArrayRef values = nullptr;
  // With option 0 a failing attribute does not fail the call: the array has one slot for each
  // requested name, in the order asked, and errors sit in the slots.
  ASSERT_EQ(AXUIElementCopyMultipleAttributeValues(element, list, 0, &values), kAXErrorSuccess);
  ASSERT_EQ(CFArrayGetCount(values), 3);
  EXPECT_EQ(CFGetTypeID(CFArrayGetValueAtIndex(values, 0)), CFStringGetTypeID());
  const AXError expected[] = {kAXErrorNoValue, kAXErrorAttributeUnsupported};
  // Slot 0 holds the title string, so the loop starts at 1 and expected is read at i - 1: position
  // gives kAXErrorNoValue, role gives kAXErrorAttributeUnsupported.
  for (CFIndex i = 1; i < 3; ++i) {
    const auto placeholder = static_cast<AXValueRef>(CFArrayGetValueAtIndex(values, i));
    ASSERT_EQ(CFGetTypeID(placeholder), AXValueGetTypeID());
    EXPECT_EQ(AXValueGetType(placeholder), kAXValueTypeAXError);
    CGPoint point;
    // A placeholder is an AXValue like a real position would be, so checking the type ID alone is
    // not enough. Asking for a point returns false, which is how a reader notices the error.
    EXPECT_FALSE(AXValueGetValue(placeholder, kAXValueTypeCGPoint, &point));
    AXError error = kAXErrorSuccess;
    EXPECT_TRUE(AXValueGetValue(placeholder, kAXValueTypeAXError, &error));
    EXPECT_EQ(error, expected[i - 1]);
  }
  // The placeholders were borrowed from the array, so releasing it is enough and they must not be
  // used afterwards.
  CFRelease(values);

  // Cleared so that the null check below shows what the failing call left, not a stale pointer
  // from the first read.
  values = nullptr;
  // The title succeeds and the position is the first to fail, so its error becomes the result. The
  // role's different error does not show, and no partial array is handed out.
  EXPECT_EQ(AXUIElementCopyMultipleAttributeValues(element, list, kAXCopyMultipleAttributeOptionStopOnError, &values),
            kAXErrorNoValue);
  EXPECT_EQ(values, nullptr);
  CFRelease(list);
  CFRelease(element);
}

// Only the application element is asked; its windows come back without children until then.
CFIndex ChildrenOfFirstWindow(AXUIElementRef application) {
  CFTypeRef windows = nullptr;
  // A failed read gives -1, which keeps it apart from 0, a window that answers with an empty list
  // of children.
  if (AXUIElementCopyAttributeValue(application, kAXWindowsAttribute, &windows) != kAXErrorSuccess) return -1;
  CFTypeRef children = nullptr;
  // The window is borrowed from the array, so the array may only be released after the children
  // have been read. Index 0 requires that the application has at least one window.
  const auto window = static_cast<AXUIElementRef>(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(windows), 0));
  const AXError error = AXUIElementCopyAttributeValue(window, kAXChildrenAttribute, &children);
  CFRelease(windows);
  if (error != kAXErrorSuccess) return -1;
  const CFIndex count = CFArrayGetCount(static_cast<CFArrayRef>(children));
  CFRelease(children);
  return count;
}

// Follows one application from closed to open. Failed sets and a successful false leave the window
// without children; a successful true reveals the button. Afterwards the test checks which
// attempts were recorded and what survives replacement and removal.
TEST_F(MacsimAccessibility, SettingAnswersAsDescribedAndATreeOnRequestOpensWhenAsked) {
  ax::ElementSpec button;
  button.Set("AXRole", ax::Text("AXButton"));
  ax::ElementSpec window;
  window.Set("AXChildren", ax::Elements({button}));
  window.settable = {{"AXFocused", kAXErrorSuccess}};
  ax::ElementSpec application;
  application.label = "application";
  application.Set("AXWindows", ax::Elements({window}));
  // While the tree is closed the window is still listed but shows 0 children, although its
  // description holds one button.
  application.treeOnRequest = true;
  // The two attributes differ on purpose: setting the first ends in kAXErrorCannotComplete, the
  // second is accepted and can open the tree.
  application.settable = {{"AXManualAccessibility", kAXErrorCannotComplete}, {"AXEnhancedUserInterface", kAXErrorSuccess}};
  ax::SetApplication(1, application);
  AXUIElementRef element = AXUIElementCreateApplication(1);
  EXPECT_EQ(ChildrenOfFirstWindow(element), 0);

  struct Case {
    CFStringRef attribute;
    CFTypeRef value;
    AXError expected;
  } cases[] = {
      {CFSTR("AXManualAccessibility"), kCFBooleanTrue, kAXErrorCannotComplete},  // as the description says
      {CFSTR("AXTitle"), kCFBooleanTrue, kAXErrorAttributeUnsupported},          // not settable
      {CFSTR("AXEnhancedUserInterface"), nullptr, kAXErrorIllegalArgument},      // no value
      {CFSTR("AXEnhancedUserInterface"), element, kAXErrorIllegalArgument},      // not a value an attribute holds
  };
  // The children are counted again after each attempt, so a failed set that opened the tree anyway
  // is caught at its own index.
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(AXUIElementSetAttributeValue(element, cases[i].attribute, cases[i].value), cases[i].expected) << i;
    EXPECT_EQ(ChildrenOfFirstWindow(element), 0) << i;
  }
  EXPECT_EQ(AXUIElementSetAttributeValue(element, CFSTR("AXEnhancedUserInterface"), kCFBooleanFalse), kAXErrorSuccess);
  EXPECT_EQ(ChildrenOfFirstWindow(element), 0);  // false asks for nothing
  EXPECT_EQ(AXUIElementSetAttributeValue(element, CFSTR("AXEnhancedUserInterface"), kCFBooleanTrue), kAXErrorSuccess);
  EXPECT_EQ(ChildrenOfFirstWindow(element), 1);
  CFTypeRef value = nullptr;
  ASSERT_EQ(AXUIElementCopyAttributeValue(element, CFSTR("AXEnhancedUserInterface"), &value), kAXErrorSuccess);
  // Comparing pointers is enough, because kCFBooleanTrue is a single shared constant.
  EXPECT_EQ(value, kCFBooleanTrue);  // read back as set
  CFRelease(value);

  const std::vector<ax::Request> requests = ax::Requests();
  // Counts sets only, since reads are in the same record. The total of 4 is cases 0 and 1 plus the
  // successful false and true; cases 2 and 3 fail on their value and are not recorded.
  size_t sets = 0;
  for (const ax::Request& request : requests) sets += request.set ? 1 : 0;
  EXPECT_EQ(sets, 4u);  // the refused and failed ones too; the two without a usable value never left
  macsim::control::SetAccessibilityTrusted(false);
  // With trust this attribute answers kAXErrorCannotComplete, so the missing trust takes
  // precedence over the described result.
  EXPECT_EQ(AXUIElementSetAttributeValue(element, CFSTR("AXManualAccessibility"), kCFBooleanTrue), kAXErrorAPIDisabled);
  CFRelease(element);

  // New windows keep the application open; a relaunch (removal) starts it closed again.
  macsim::control::SetAccessibilityTrusted(true);
  // Setting the application again invalidates old elements, so a new one is created. It sees 1
  // child without another request: being open belongs to the application and not to an element.
  ax::SetApplication(1, application);
  element = AXUIElementCreateApplication(1);
  EXPECT_EQ(ChildrenOfFirstWindow(element), 1);
  CFRelease(element);
  ax::RemoveApplication(1);
  ax::SetApplication(1, application);
  element = AXUIElementCreateApplication(1);
  EXPECT_EQ(ChildrenOfFirstWindow(element), 0);
  CFRelease(element);
}

TEST(MacsimWorkspace, ListingsAreAutoreleasedAndNamesMayBeMissing) {
  macsim::control::Reset();
  macsim::control::workspace::AddRunningApplication({7, 1, std::nullopt, "Helper"});
  // An empty bundle identifier differs from a missing one: this application answers a string of
  // length 0, while the helper answers null.
  macsim::control::workspace::AddRunningApplication({8, 0, "", std::nullopt});
  // Counted after the applications were added and before the pool is pushed, so the difference
  // covers just what the listing creates.
  const long liveBefore = macsim::control::LiveObjectCount();
  void* pool = objc_autoreleasePoolPush();
  const NSArray* running = NSWorkspace_runningApplications(NSWorkspace_sharedWorkspace());
  ASSERT_EQ(NSArray_count(running), 2u);
  const auto* helper = static_cast<const NSRunningApplication*>(NSArray_objectAtIndex(running, 0));
  const auto* unnamed = static_cast<const NSRunningApplication*>(NSArray_objectAtIndex(running, 1));
  EXPECT_EQ(NSRunningApplication_processIdentifier(helper), 7);
  EXPECT_EQ(NSRunningApplication_activationPolicy(helper), NSApplicationActivationPolicyAccessory);
  EXPECT_EQ(NSRunningApplication_bundleIdentifier(helper), nullptr);
  EXPECT_STREQ(NSString_UTF8String(NSRunningApplication_localizedName(helper)), "Helper");
  ASSERT_NE(NSRunningApplication_bundleIdentifier(unnamed), nullptr);
  EXPECT_EQ(NSString_length(NSRunningApplication_bundleIdentifier(unnamed)), 0u);
  EXPECT_GT(macsim::control::LiveObjectCount(), liveBefore);
  // The array and its applications live until this pop. Callers must copy what they need before it
  // and may not keep the pointers.
  objc_autoreleasePoolPop(pool);
  EXPECT_EQ(macsim::control::LiveObjectCount(), liveBefore);
}

// Gives the pids in listing order. They are copied out as plain numbers before the pool is popped,
// because the listed objects do not outlive it.
std::vector<pid_t> ListedPids() {
  std::vector<pid_t> pids;
  void* pool = objc_autoreleasePoolPush();
  const NSArray* running = NSWorkspace_runningApplications(NSWorkspace_sharedWorkspace());
  for (NSUInteger i = 0; i < NSArray_count(running); ++i) {
    pids.push_back(NSRunningApplication_processIdentifier(
        static_cast<const NSRunningApplication*>(NSArray_objectAtIndex(running, i))));
  }
  objc_autoreleasePoolPop(pool);
  return pids;
}

// Changes queue up behind the list until the main run loop turns. The test follows pids 7, 8 and 9
// from pending to listed and checks that neither time nor another thread's loop moves them.
TEST(MacsimWorkspace, TheListChangesOnlyWhenTheMainRunLoopTurns) {
  macsim::control::Reset();
  macsim::control::workspace::AddRunningApplication({7, 0, "com.example.first", std::nullopt});
  EXPECT_EQ(ListedPids(), (std::vector<pid_t>{7}));  // read at the first listing
  macsim::control::workspace::AddRunningApplication({8, 0, "com.example.later", std::nullopt});
  EXPECT_EQ(ListedPids(), (std::vector<pid_t>{7}));  // a host that never runs the main run loop
  // A null mode means that the main run loop is not running at the moment; further down the same
  // call gives a mode once the loop turns by itself.
  EXPECT_EQ(CFRunLoopCopyCurrentMode(CFRunLoopGetMain()), nullptr);

  // Running a run loop on another thread delivers nothing.
  std::thread([] {
    EXPECT_EQ(pthread_main_np(), 0);
    EXPECT_NE(CFRunLoopGetCurrent(), CFRunLoopGetMain());
    // Zero seconds makes this a single pass that does not wait. It turns only this thread's own
    // loop.
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true);
  }).join();
  EXPECT_EQ(ListedPids(), (std::vector<pid_t>{7}));
  EXPECT_EQ(macsim::control::MainRunLoopTurnCount(), 0);

  // One pass on the main thread delivers one change: a launch or a quit.
  ASSERT_NE(pthread_main_np(), 0);
  // 8 is still pending, so 9 waits behind it. The first pass adds 8, the second adds 9 and the
  // third times out, yet all three count as turns.
  macsim::control::workspace::AddRunningApplication({9, 0, "com.example.third", std::nullopt});
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true), kCFRunLoopRunHandledSource);
  EXPECT_EQ(ListedPids(), (std::vector<pid_t>{7, 8}));
  EXPECT_EQ(macsim::control::MainRunLoopTurnCount(), 1);
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true), kCFRunLoopRunHandledSource);
  EXPECT_EQ(ListedPids(), (std::vector<pid_t>{7, 8, 9}));
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true), kCFRunLoopRunTimedOut);  // nothing left
  EXPECT_EQ(macsim::control::MainRunLoopTurnCount(), 3);

  // A host that runs the main run loop all the time shows changes at once.
  macsim::control::SetMainRunLoopTurnsByItself(true);
  // No explicit pass follows, and still 7 is gone from the next listing.
  macsim::control::workspace::RemoveRunningApplication(7);
  EXPECT_EQ(ListedPids(), (std::vector<pid_t>{8, 9}));
  CFRunLoopMode mode = CFRunLoopCopyCurrentMode(CFRunLoopGetMain());
  ASSERT_NE(mode, nullptr);
  CFRelease(mode);
  // There is no fixture to clean up here, so the test itself resets the machine and its
  // self-turning loop for whatever runs next.
  macsim::control::Reset();
}

// GetRunningApps turns the main run loop itself until nothing is pending, so its callers need no
// loop of their own. That works on the main thread only, and it is left out when the host already
// runs the loop.
TEST(MacsimWorkspace, GetRunningAppsStaysCurrentInAHostThatNeverTurnsTheRunLoop) {
  macsim::control::Reset();
  macsim::control::workspace::AddRunningApplication({7, 0, "com.example.first", std::nullopt});
  ASSERT_EQ(GetRunningApps().size(), 1u);
  macsim::control::workspace::AddRunningApplication({8, 0, "com.example.later", std::nullopt});
  const std::vector<RunningApp> apps = GetRunningApps();
  ASSERT_EQ(apps.size(), 2u);
  // This application has no localized name, so its bundle identifier is used as the process name.
  EXPECT_EQ(apps[1].processName, "com.example.later");
  // Once with nothing pending, then once for the launch and once more to see it quiet.
  EXPECT_EQ(macsim::control::MainRunLoopTurnCount(), 3);

  // Off the main thread it cannot turn the main run loop: the list is as of its last turn.
  macsim::control::workspace::AddRunningApplication({9, 0, "com.example.third", std::nullopt});
  std::thread([] { EXPECT_EQ(GetRunningApps().size(), 2u); }).join();

  // Where the host runs the loop itself, nothing nests inside it.
  macsim::control::SetMainRunLoopTurnsByItself(true);
  // The third application appears although the turn count stays at 3, so the call did not run the
  // loop itself.
  EXPECT_EQ(GetRunningApps().size(), 3u);
  EXPECT_EQ(macsim::control::MainRunLoopTurnCount(), 3);
  macsim::control::Reset();
}

}  // namespace
