// Running applications and window listings against the simulated workspace
// and accessibility elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macsim_control/accessibility.h"
#include "macsim_control/accessibility_trust.h"
#include "macsim_control/clock.h"
#include "macsim_control/machine.h"
#include "macsim_control/workspace.h"
#include "system_access.h"
#include "system_access_printers.h"

namespace {

namespace ax = macsim::control::accessibility;
namespace workspace = macsim::control::workspace;

// The simulated clock counts in nanoseconds, so 250 * kMillisecond stands for a quarter of a
// second.
constexpr uint64_t kMillisecond = 1000000;

// Builds one simulated window. An attribute that is not passed in stays unset, which is how the
// tests model a window without a document or title. The latency applies to each attribute request,
// not to the window as a whole: at 0.125 s, reading title and document takes 250 ms.
ax::ElementSpec Window(const std::string& label, std::vector<std::pair<std::string, ax::AttributeValue>> attributes,
                       double latencySeconds = 0) {
  ax::ElementSpec window;
  window.label = label;
  // The vector is the function's own copy and the binding is not const, so the values can be moved
  // out of it.
  for (auto& [name, value] : attributes) window.Set(name, std::move(value));
  window.latencySeconds = latencySeconds;
  return window;
}

// Has no AXDocument, so its expected entry has an empty document. The document is still asked for
// once the title is read, and that request costs the latency a second time.
ax::ElementSpec TitledWindow(const std::string& title, double latencySeconds = 0) {
  return Window(title, {{"AXTitle", ax::Text(title)}}, latencySeconds);
}

// Registers a process whose AXWindows attribute holds the windows in the order given. The
// application element itself has no latency, so in the timed tests only the windows use up time.
void SetWindows(pid_t pid, std::vector<ax::ElementSpec> windows) {
  ax::ElementSpec application;
  application.label = "application " + std::to_string(pid);
  application.Set("AXWindows", ax::Elements(std::move(windows)));
  ax::SetApplication(pid, std::move(application));
}

// The simulated workspace outlives a single test, so each one starts from a reset; otherwise
// applications added earlier would show up in later listings.
class RunningAppsTest : public ::testing::Test {
 protected:
  void SetUp() override { macsim::control::Reset(); }
};

TEST_F(RunningAppsTest, ListsRegularApplicationsNamedByBundleIdentifierElseLocalizedName) {
  struct Case {
    pid_t pid;
    long policy;
    std::optional<std::string> bundleId;
    std::optional<std::string> localizedName;
  };
  // The process ids are deliberately out of order, 30 before 10 before 20, so that a sorted result
  // would fail. The last entry has no localized name and shows that a bundle identifier is enough.
  const Case cases[] = {
      {30, 0, "com.example.zeta", "Zeta"},      // bundle identifier wins
      {10, 0, std::nullopt, "Caf\xC3\xA9"},     // localized name when there is no bundle identifier
      {11, 0, "", "Named"},                     // an empty bundle identifier is not replaced: left out
      {12, 0, std::nullopt, std::nullopt},      // no name at all: left out
      {13, 0, std::nullopt, ""},                // empty localized name: left out
      {14, 1, "com.example.accessory", "Acc"},  // accessory: left out
      {15, 2, "com.example.daemon", "Daemon"},  // no user interface: left out
      {0, 0, "com.example.zero", "Zero"},       // no process id: left out
      {-5, 0, "com.example.negative", "Neg"},   // left out
      {20, 0, "com.example.alpha", std::nullopt},
  };
  for (const Case& c : cases) workspace::AddRunningApplication({c.pid, c.policy, c.bundleId, c.localizedName});

  // The count is taken after the setup, so any difference comes from the call itself. The returned
  // list is still alive at the comparison, which means it must not keep system objects alive.
  const long liveBefore = macsim::control::LiveObjectCount();
  const std::vector<RunningApp> apps = GetRunningApps();
  EXPECT_EQ(macsim::control::LiveObjectCount(), liveBefore);
  // In the workspace's order, not sorted.
  const std::vector<RunningApp> expected = {
      {30, "com.example.zeta"}, {10, "Caf\xC3\xA9"}, {20, "com.example.alpha"}};
  EXPECT_EQ(apps, expected);
}

TEST_F(RunningAppsTest, NoApplicationsGiveAnEmptyList) { EXPECT_TRUE(GetRunningApps().empty()); }

// Trust is granted after the reset, so a test that needs the untrusted state has to withdraw it
// itself. The real clock is put back in TearDown because that also runs when an ASSERT ends a test
// early.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    macsim::control::Reset();
    macsim::control::SetAccessibilityTrusted(true);
  }
  void TearDown() override { macsim::control::UseRealClock(); }
};

TEST_F(WindowsTest, NotTrustedGivesNoListAndReadsNothing) {
  SetWindows(7, {TitledWindow("Inbox")});
  macsim::control::SetAccessibilityTrusted(false);
  EXPECT_FALSE(GetWindows({7}).has_value());
  // Even with nothing to read, missing trust gives no value instead of an empty list, so a caller
  // can tell "not permitted" from "no windows".
  EXPECT_FALSE(GetWindows({}).has_value());
  EXPECT_TRUE(ax::ApplicationElementCreations().empty());
  EXPECT_TRUE(ax::Requests().empty());
}

TEST_F(WindowsTest, EmptyIdListGivesAnEmptyList) {
  const auto windows = GetWindows({});
  ASSERT_TRUE(windows.has_value());
  EXPECT_TRUE(windows->empty());
  EXPECT_TRUE(ax::ApplicationElementCreations().empty());
}

TEST_F(WindowsTest, EachIdIsReadOnceInAscendingOrderAndWindowsKeepTheirOrder) {
  SetWindows(42, {TitledWindow("b"), TitledWindow("a")});
  SetWindows(7, {TitledWindow("z")});
  // The repeated 42 must not list its windows twice. Processes come out sorted by id, but "b"
  // stays ahead of "a" within process 42.
  const auto windows = GetWindows({42, 7, 42});
  ASSERT_TRUE(windows.has_value());
  const std::vector<AppWindow> expected = {{7, "z", ""}, {42, "b", ""}, {42, "a", ""}};
  EXPECT_EQ(*windows, expected);
  EXPECT_EQ(ax::ApplicationElementCreations(), (std::vector<pid_t>{7, 42}));
}

// 0xFFFFFFFF becomes -1 as a pid_t, yet it is sorted and reported as the unsigned value. Sorting
// after the conversion would put it ahead of 3.
TEST_F(WindowsTest, IdsAreUnsignedAndReachTheSystemAsProcessIds) {
  SetWindows(-1, {TitledWindow("high")});
  SetWindows(3, {TitledWindow("low")});
  const auto windows = GetWindows({0xFFFFFFFFu, 3});
  ASSERT_TRUE(windows.has_value());
  const std::vector<AppWindow> expected = {{3, "low", ""}, {0xFFFFFFFFu, "high", ""}};
  EXPECT_EQ(*windows, expected);
}

TEST_F(WindowsTest, OnlyTitledWindowsWithTheirDocuments) {
  SetWindows(5, {
                    Window("text document", {{"AXTitle", ax::Text("Notes")}, {"AXDocument", ax::Text("/tmp/notes.txt")}}),
                    Window("url document", {{"AXTitle", ax::Text("Call")},
                                            {"AXDocument", ax::Url("https://meet.example/abc?x=1")}}),
                    Window("no document", {{"AXTitle", ax::Text("Plain")}}),
                    Window("number document", {{"AXTitle", ax::Text("Counted")}, {"AXDocument", ax::Number(4)}}),
                    Window("unreadable document",
                           {{"AXTitle", ax::Text("Hidden")}, {"AXDocument", ax::Unreadable(kAXErrorCannotComplete)}}),
                    Window("untitled", {{"AXDocument", ax::Text("/tmp/x")}}),
                    Window("empty title", {{"AXTitle", ax::Text("")}}),
                    Window("number title", {{"AXTitle", ax::Number(3)}}),
                    Window("url title", {{"AXTitle", ax::Url("https://title.example/")}}),
                    Window("unreadable title", {{"AXTitle", ax::Unreadable(kAXErrorNoValue)}}),
                    Window("title without UTF-8", {{"AXTitle", ax::Text("broken", false)}}),
                });
  const long liveBefore = macsim::control::LiveObjectCount();
  const auto windows = GetWindows({5});
  EXPECT_EQ(macsim::control::LiveObjectCount(), liveBefore);
  ASSERT_TRUE(windows.has_value());
  const std::vector<AppWindow> expected = {
      {5, "Notes", "/tmp/notes.txt"},
      {5, "Call", "https://meet.example/abc?x=1"},
      {5, "Plain", ""},
      {5, "Counted", ""},
      {5, "Hidden", ""},
      {5, "https://title.example/", ""},  // a title is any string attribute, a URL's included
  };
  EXPECT_EQ(*windows, expected);
  // An untitled window's document is never asked for.
  for (const ax::Request& request : ax::Requests()) {
    if (request.element != "untitled") continue;
    EXPECT_EQ(request.attributes, std::vector<std::string>{"AXTitle"});
  }
}

// Processes 2 to 6 each fail at a different point, from creating the element to the type of the
// window list. The readable processes 1 and 7 lie on either side, which shows that a failure skips
// one process without ending the listing.
TEST_F(WindowsTest, ProcessesThatCannotBeReadContributeNothing) {
  SetWindows(1, {TitledWindow("one")});
  SetWindows(2, {TitledWindow("two")});
  ax::SetApplicationElementCreatable(2, false);
  ax::ElementSpec unreadable;
  unreadable.Set("AXWindows", ax::Unreadable(kAXErrorCannotComplete));
  ax::SetApplication(3, unreadable);
  ax::ElementSpec notAnArray;
  // Reading this attribute succeeds but yields a string, so success alone does not prove that the
  // value is an array.
  notAnArray.Set("AXWindows", ax::Text("window"));
  ax::SetApplication(4, notAnArray);
  ax::ElementSpec noWindows;
  ax::SetApplication(5, noWindows);
  // 6 has no application at all.
  SetWindows(7, {TitledWindow("seven")});

  // Covers the failing paths: what was obtained before a process is given up must be released too.
  const long liveBefore = macsim::control::LiveObjectCount();
  const auto windows = GetWindows({7, 6, 5, 4, 3, 2, 1});
  EXPECT_EQ(macsim::control::LiveObjectCount(), liveBefore);
  ASSERT_TRUE(windows.has_value());
  const std::vector<AppWindow> expected = {{1, "one", ""}, {7, "seven", ""}};
  EXPECT_EQ(*windows, expected);
  EXPECT_EQ(ax::ApplicationElementCreations(), (std::vector<pid_t>{1, 2, 3, 4, 5, 6, 7}));
}

// The time-out has to be in force on the window elements as well as on the application element
// they came from.
TEST_F(WindowsTest, EveryRequestCarriesTheQuarterSecondTimeOut) {
  SetWindows(9, {Window("w", {{"AXTitle", ax::Text("T")}, {"AXDocument", ax::Text("d")}})});
  ASSERT_TRUE(GetWindows({9}).has_value());
  const auto requests = ax::Requests();
  ASSERT_EQ(requests.size(), 3u);  // the window list, the title, the document
  for (const ax::Request& request : requests) EXPECT_FLOAT_EQ(request.timeoutSeconds, 0.25f) << request.element;
}

TEST_F(WindowsTest, AnUnresponsiveWindowCostsOneTimeOutAndIsLeftOut) {
  macsim::control::UseManualClock();
  // The 30 s latency is far beyond the time-out, so the title request gives up after 250 ms.
  // Asking for the document as well would bring the total to 500 ms.
  SetWindows(9, {TitledWindow("stuck", 30.0), TitledWindow("fine")});
  const uint64_t start = macsim::control::Now();
  const auto windows = GetWindows({9});
  ASSERT_TRUE(windows.has_value());
  EXPECT_EQ(*windows, (std::vector<AppWindow>{{9, "fine", ""}}));
  EXPECT_EQ(macsim::control::Now() - start, 250 * kMillisecond);
}

TEST_F(WindowsTest, TheBudgetEndsTheListingBeforeTheNextProcess) {
  macsim::control::UseManualClock();
  // Every window costs 250 ms (title and document at 125 ms each): windows
  // start at 0, 250, ... 1250 ms; at 1500 ms the budget is used up exactly.
  for (pid_t pid = 1; pid <= 10; ++pid) {
    SetWindows(pid, {Window("w" + std::to_string(pid),
                            {{"AXTitle", ax::Text("w" + std::to_string(pid))}, {"AXDocument", ax::Text("d")}}, 0.125)});
  }
  const uint64_t start = macsim::control::Now();
  // Passed in descending order but read ascending, so the six processes reached are 1 to 6 and
  // entry i belongs to process i + 1.
  const auto windows = GetWindows({10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
  ASSERT_TRUE(windows.has_value());
  ASSERT_EQ(windows->size(), 6u);
  for (size_t i = 0; i < windows->size(); ++i) EXPECT_EQ((*windows)[i].processId, i + 1);
  EXPECT_EQ(macsim::control::Now() - start, 1500 * kMillisecond);
  EXPECT_EQ(ax::ApplicationElementCreations().size(), 6u);  // process 7 is never asked
}

TEST_F(WindowsTest, TheBudgetEndsTheListingBetweenWindowsOfOneProcess) {
  macsim::control::UseManualClock();
  std::vector<ax::ElementSpec> windows;
  // 0.2 s stays below the quarter-second time-out, so each request completes and only the overall
  // budget can end the listing.
  for (int i = 0; i < 10; ++i) windows.push_back(TitledWindow("w" + std::to_string(i), 0.2));
  SetWindows(1, std::move(windows));
  SetWindows(2, {TitledWindow("never")});
  // The title, then a document the window does not have, 200 ms each:
  // windows start at 0, 400, 800 and 1200 ms.
  const auto listed = GetWindows({1, 2});
  ASSERT_TRUE(listed.has_value());
  // w3 starts at 1200 ms, within the 1500 ms budget, and is kept although its document request
  // ends at 1600 ms. The budget decides whether another window is started and does not discard one
  // already under way.
  const std::vector<AppWindow> expected = {{1, "w0", ""}, {1, "w1", ""}, {1, "w2", ""}, {1, "w3", ""}};
  EXPECT_EQ(*listed, expected);
  EXPECT_EQ(ax::ApplicationElementCreations(), (std::vector<pid_t>{1}));
}

}  // namespace
