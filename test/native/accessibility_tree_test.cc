// The bounded accessibility-tree walk against simulated element trees.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "macsim_control/accessibility.h"
#include "macsim_control/accessibility_trust.h"
#include "macsim_control/clock.h"
#include "macsim_control/machine.h"
#include "system_access.h"
#include "system_access_printers.h"

namespace {

namespace ax = macsim::control::accessibility;

// Both SetWindows and the reads use this process id, so the number itself does not matter.
constexpr pid_t kPid = 321;
// The clock counts in nanoseconds, so 250 * kMillisecond is the quarter second that one request
// may take.
constexpr uint64_t kMillisecond = 1000000;

// An element titled with its label, so the listing shows which one it is.
ax::ElementSpec Node(const std::string& label, std::vector<ax::ElementSpec> children = {}, double latency = 0) {
  ax::ElementSpec element;
  element.label = label;
  element.Set("AXRole", ax::Text("AXGroup"));
  element.Set("AXTitle", ax::Text(label));
  // Set even when there are no children, so a leaf answers with an empty array rather than with a
  // missing attribute.
  element.Set("AXChildren", ax::Elements(std::move(children)));
  // Seconds that a read of this element takes. With the manual clock they pass only on that clock,
  // so a test can ask for 30.0 without waiting.
  element.latencySeconds = latency;
  return element;
}

// label0 > label1 > ... nested `levels` deep.
ax::ElementSpec Chain(const std::string& label, int levels) {
  // Built from the inside out, because a parent takes its children by value: Chain("c", 3) makes
  // c2, wraps it in c1, then in c0, and returns c0. At least one level is expected; the innermost
  // element is made before the loop looks at the count.
  ax::ElementSpec innermost = Node(label + std::to_string(levels - 1));
  for (int level = levels - 2; level >= 0; --level) innermost = Node(label + std::to_string(level), {innermost});
  return innermost;
}

// Replaces the whole application registered for kPid, so a test may call this again in a loop, or
// while other threads read, to swap in new windows.
void SetWindows(std::vector<ax::ElementSpec> windows) {
  ax::ElementSpec application;
  // The name under which requests to the application element are recorded; the value test skips
  // those requests by it.
  application.label = "application";
  application.Set("AXWindows", ax::Elements(std::move(windows)));
  ax::SetApplication(kPid, std::move(application));
}

// Each node as depth and title.
using Listing = std::vector<std::pair<int32_t, std::string>>;
// Keeps only depth and title, in the order of the walk. Since Node titles each element with its
// label, comparing two listings checks order, nesting and omissions at once.
Listing ListingOf(const AccessibilityWindow& window) {
  Listing listing;
  for (const AccessibilityNode& node : window.nodes) listing.emplace_back(node.depth, node.title);
  return listing;
}

// Window titles in result order, which is the order of the walk and not always that of the
// application's own list.
std::vector<std::string> TitlesOf(const std::vector<AccessibilityWindow>& windows) {
  std::vector<std::string> titles;
  for (const AccessibilityWindow& window : windows) titles.push_back(window.title);
  return titles;
}

// Without prefixes no window is expanded, so each lists its direct children at most, whatever
// maxDepth says.
AccessibilityTreeOptions Options(int32_t maxDepth, uint64_t maxNodes, std::vector<std::string> prefixes = {},
                                 bool includeValues = false) {
  AccessibilityTreeOptions options;
  options.maxDepth = maxDepth;
  options.maxNodes = maxNodes;
  options.expandWindowTitlePrefixes = std::move(prefixes);
  options.includeValues = includeValues;
  return options;
}

// For tests that expect a list. A missing one is reported as a failure and replaced by an empty
// list, so the caller goes on; that is why callers assert the size before they index. Tests about
// a missing list or about capacities call GetAccessibilityTree directly.
std::vector<AccessibilityWindow> Read(const AccessibilityTreeOptions& options) {
  auto windows = GetAccessibilityTree(kPid, options);
  EXPECT_TRUE(windows.has_value());
  return windows.value_or(std::vector<AccessibilityWindow>());
}

// Each test starts from a reset simulation with accessibility trusted, and a test that needs
// another state changes it afterwards.
class AccessibilityTreeTest : public ::testing::Test {
 protected:
  // Trust is granted after the reset; without it a read gives no list at all, as the first test
  // shows.
  void SetUp() override {
    macsim::control::Reset();
    macsim::control::SetAccessibilityTrusted(true);
  }
  // Some tests switch to the manual clock, which would otherwise stay in place for whatever runs
  // next in this process.
  void TearDown() override { macsim::control::UseRealClock(); }
};

// A missing list means "not allowed" and differs from an empty one, which means nothing could be
// read. Trust is checked before the application element is created, hence no creations.
TEST_F(AccessibilityTreeTest, NotTrustedGivesNoList) {
  SetWindows({Node("Window", {Node("a")})});
  macsim::control::SetAccessibilityTrusted(false);
  EXPECT_FALSE(GetAccessibilityTree(kPid, AccessibilityTreeOptions()).has_value());
  EXPECT_TRUE(ax::ApplicationElementCreations().empty());
}

// With trust given, every failure to get at the windows ends in an empty list, not a missing one.
// The second case sets nothing up after the reset, so no application is registered for the process
// id.
TEST_F(AccessibilityTreeTest, AnApplicationThatCannotBeReadGivesAnEmptyList) {
  struct Case {
    const char* what;
    void (*setUp)();
  };
  const Case cases[] = {
      {"no application element", [] {
         SetWindows({Node("Window", {Node("a")})});
         ax::SetApplicationElementCreatable(kPid, false);
       }},
      {"a process that does not answer", [] {}},
      {"unreadable window list", [] {
         ax::ElementSpec application;
         application.Set("AXWindows", ax::Unreadable(kAXErrorCannotComplete));
         ax::SetApplication(kPid, application);
       }},
      {"window list that is not an array", [] {
         ax::ElementSpec application;
         application.Set("AXWindows", ax::Text("Window"));
         ax::SetApplication(kPid, application);
       }},
      {"no windows", [] { SetWindows({}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes the previous case, for instance the element that could not be created, and then
    // grants trust again as SetUp does.
    macsim::control::Reset();
    macsim::control::SetAccessibilityTrusted(true);
    c.setUp();
    // Counted after the case is set up, so only what the read itself obtains and fails to release
    // would show as a difference.
    const long liveBefore = macsim::control::LiveObjectCount();
    EXPECT_TRUE(Read(AccessibilityTreeOptions()).empty());
    EXPECT_EQ(macsim::control::LiveObjectCount(), liveBefore);
  }
}

// The chains are deeper than one level and maxDepth is 8, yet z1, z2 and a1 to a3 stay out,
// because depth applies to expanded windows only. A window without children is still listed, with
// no nodes.
TEST_F(AccessibilityTreeTest, WithoutPrefixesEveryWindowListsOnlyItsDirectChildrenInOrder) {
  SetWindows({Node("Zeta", {Chain("z", 3), Node("z-sibling")}), Node("Alpha", {Chain("a", 4)}), Node("Empty")});
  const auto windows = Read(Options(8, 800));
  EXPECT_EQ(TitlesOf(windows), (std::vector<std::string>{"Zeta", "Alpha", "Empty"}));
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(ListingOf(windows[0]), (Listing{{0, "z0"}, {0, "z-sibling"}}));
  EXPECT_EQ(ListingOf(windows[1]), (Listing{{0, "a0"}}));
  EXPECT_TRUE(windows[2].nodes.empty());
}

// Direct children have depth 0, so a maxDepth of 3 lists depths 0 to 3, four nodes, and 0 still
// lists one. The chains of 40 are longer than the largest case needs (33), so the limit ends the
// walk and not the tree. Both groups of windows keep the application's order among themselves.
TEST_F(AccessibilityTreeTest, ExpandedWindowsComeFirstAndAreWalkedToMaxDepth) {
  for (int32_t maxDepth : {0, 3, 8, 32}) {
    SCOPED_TRACE(maxDepth);
    SetWindows({Node("Chat", {Chain("c", 40)}), Node("Meeting A", {Chain("a", 40)}), Node("Notes", {Chain("n", 40)}),
                Node("Meeting B", {Chain("b", 40)})});
    const auto windows = Read(Options(maxDepth, 5000, {"Meeting"}));
    EXPECT_EQ(TitlesOf(windows), (std::vector<std::string>{"Meeting A", "Meeting B", "Chat", "Notes"}));
    ASSERT_EQ(windows.size(), 4u);
    for (size_t w = 0; w < 2; ++w) {
      ASSERT_EQ(windows[w].nodes.size(), static_cast<size_t>(maxDepth) + 1);
      for (int32_t depth = 0; depth <= maxDepth; ++depth) EXPECT_EQ(windows[w].nodes[depth].depth, depth);
    }
    EXPECT_EQ(ListingOf(windows[2]), (Listing{{0, "c0"}}));
    EXPECT_EQ(ListingOf(windows[3]), (Listing{{0, "n0"}}));
  }
}

// One matching prefix is enough, and the empty prefix matches every title, even an empty one.
// Later tests pass {""} to expand all windows.
TEST_F(AccessibilityTreeTest, PrefixesMatchTheTitlesFirstBytesCaseSensitively) {
  struct Case {
    std::vector<std::string> prefixes;
    std::string title;
    bool expanded;
  };
  const Case cases[] = {
      {{"Meet"}, "Meeting", true},
      {{"Meeting"}, "Meeting", true},
      {{"MEET"}, "Meeting", false},
      {{"meet"}, "Meeting", false},
      {{"Meeting room"}, "Meeting", false},  // longer than the title
      {{"eeting"}, "Meeting", false},        // only at the start
      {{"x", "Caf\xC3\xA9"}, "Caf\xC3\xA9 call", true},
      {{""}, "Anything", true},
      {{""}, "", true},
      {{"a"}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title + " with first prefix " + c.prefixes.front());
    SetWindows({Node(c.title, {Chain("n", 3)})});
    const auto windows = Read(Options(8, 800, c.prefixes));
    ASSERT_EQ(windows.size(), 1u);
    // The chain has three elements: an expanded window lists them all, any other only the first.
    EXPECT_EQ(windows[0].nodes.size(), c.expanded ? 3u : 1u);
  }
}

// A node comes before its children, and a subtree is finished before the next sibling: D follows C
// because B's subtree ends there. The depths alone are enough to rebuild the tree from the flat
// list.
TEST_F(AccessibilityTreeTest, NodesComeInPreOrder) {
  SetWindows({Node("W", {Node("A", {Node("B", {Node("C")}), Node("D")}), Node("E", {Node("F")})})});
  const auto windows = Read(Options(8, 800, {""}));
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(ListingOf(windows[0]), (Listing{{0, "A"}, {1, "B"}, {2, "C"}, {1, "D"}, {0, "E"}, {1, "F"}}));
}

// The window list itself is still requested, but no window is asked for anything, so the single
// recorded request is the one for AXWindows.
TEST_F(AccessibilityTreeTest, NoNodeBudgetReadsNoWindow) {
  SetWindows({Node("W", {Node("a")})});
  EXPECT_TRUE(Read(Options(8, 0)).empty());
  const auto requests = ax::Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].attributes, std::vector<std::string>{"AXWindows"});
}

// "first" has no children and uses none of the budget, so it is listed and the walk goes on.
// "second" spends the one node on x, which leaves out y and the whole of "third".
TEST_F(AccessibilityTreeTest, AOneNodeBudgetEndsWithTheFirstWindowThatListsANode) {
  SetWindows({Node("first"), Node("second", {Node("x"), Node("y")}), Node("third", {Node("z")})});
  const auto windows = Read(Options(8, 1));
  EXPECT_EQ(TitlesOf(windows), (std::vector<std::string>{"first", "second"}));
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_TRUE(windows[0].nodes.empty());
  EXPECT_EQ(ListingOf(windows[1]), (Listing{{0, "x"}}));
}

// Of five nodes "Call" takes four, though it is second in the application's list. The one left
// goes to o1, so o2 is cut off and "Last" does not appear at all.
TEST_F(AccessibilityTreeTest, TheNodeBudgetIsSharedAndGoesToExpandedWindowsFirst) {
  SetWindows({Node("Other", {Node("o1"), Node("o2")}), Node("Call", {Chain("c", 3), Node("c-sibling")}),
              Node("Last", {Node("l1")})});
  const auto windows = Read(Options(8, 5, {"Call"}));
  EXPECT_EQ(TitlesOf(windows), (std::vector<std::string>{"Call", "Other"}));
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(ListingOf(windows[0]), (Listing{{0, "c0"}, {1, "c1"}, {2, "c2"}, {0, "c-sibling"}}));
  EXPECT_EQ(ListingOf(windows[1]), (Listing{{0, "o1"}}));
}

// Leaving values out saves an attribute in every request. A number or a URL held as AXValue gives
// an empty string, the same as no value.
TEST_F(AccessibilityTreeTest, ValuesAreReadOnlyWhenAskedAndOnlyTextCounts) {
  ax::ElementSpec text = Node("text");
  text.Set("AXValue", ax::Text("hello"));
  ax::ElementSpec number = Node("number");
  number.Set("AXValue", ax::Number(0.5));
  ax::ElementSpec url = Node("url");
  url.Set("AXValue", ax::Url("https://example.com/"));
  ax::ElementSpec window = Node("W", {text, number, url, Node("none")});
  window.Set("AXValue", ax::Text("window value"));
  SetWindows({window});

  for (bool includeValues : {false, true}) {
    SCOPED_TRACE(includeValues);
    // Drops the requests of the previous pass, whose attribute count differs.
    ax::ClearRequests();
    const auto windows = Read(Options(8, 800, {}, includeValues));
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_EQ(windows[0].nodes.size(), 4u);
    EXPECT_EQ(windows[0].nodes[0].value, includeValues ? "hello" : "");
    EXPECT_EQ(windows[0].nodes[1].value, "");
    EXPECT_EQ(windows[0].nodes[2].value, "");
    EXPECT_EQ(windows[0].nodes[3].value, "");
    // One request per element; windows never ask for their value.
    for (const ax::Request& request : ax::Requests()) {
      if (request.element == "application") continue;
      // Seven names are always asked for, and AXValue is the eighth, for nodes only. The && binds
      // before the ?:, so the window W stays at seven in both passes.
      const size_t expected = request.element != "W" && includeValues ? 8u : 7u;
      EXPECT_EQ(request.attributes.size(), expected) << request.element;
      EXPECT_FLOAT_EQ(request.timeoutSeconds, 0.25f) << request.element;
    }
  }
}

// An attribute that is missing, unreadable or of the wrong type leaves its own field empty, and
// the element is still listed. A frame needs both a position and a size of the right kind; half a
// frame is none.
TEST_F(AccessibilityTreeTest, TextFieldsAndFrames) {
  ax::ElementSpec full;
  full.Set("AXRole", ax::Text("AXButton"))
      .Set("AXDescription", ax::Text("Leave call"))
      .Set("AXTitle", ax::Text("Leave"))
      .Set("AXIdentifier", ax::Text("leave-button"))
      .Set("AXPosition", ax::Point(10.5, -20))
      .Set("AXSize", ax::Size(80, 24.25));
  ax::ElementSpec positionOnly;
  positionOnly.Set("AXRole", ax::Text("AXImage")).Set("AXPosition", ax::Point(1, 2));
  ax::ElementSpec sizeOnly;
  sizeOnly.Set("AXSize", ax::Size(3, 4));
  ax::ElementSpec swapped;  // a size where the position belongs
  swapped.Set("AXPosition", ax::Size(1, 2)).Set("AXSize", ax::Size(3, 4));
  ax::ElementSpec unreadable;
  unreadable.Set("AXRole", ax::Unreadable(kAXErrorCannotComplete))
      .Set("AXTitle", ax::Number(7))
      .Set("AXDescription", ax::Text("no UTF-8", false))
      .Set("AXPosition", ax::Unreadable(kAXErrorNoValue))
      .Set("AXSize", ax::Size(3, 4));
  ax::ElementSpec window = Node("W", {full, positionOnly, sizeOnly, swapped, unreadable});
  window.Set("AXPosition", ax::Point(100, 200)).Set("AXSize", ax::Size(640, 480));
  SetWindows({window, Node("No frame")});

  const auto windows = Read(Options(8, 800));
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].frame, (AccessibilityFrame{100, 200, 640, 480}));
  EXPECT_FALSE(windows[1].frame.has_value());
  // The fields are depth, role, description, title, value, identifier and frame. The value is
  // empty throughout because this read does not ask for values.
  const std::vector<AccessibilityNode> expected = {
      {0, "AXButton", "Leave call", "Leave", "", "leave-button", AccessibilityFrame{10.5, -20, 80, 24.25}},
      {0, "AXImage", "", "", "", "", std::nullopt},
      {0, "", "", "", "", "", std::nullopt},
      {0, "", "", "", "", "", std::nullopt},
      {0, "", "", "", "", "", std::nullopt},
  };
  EXPECT_EQ(windows[0].nodes, expected);
}

// A failed request, or an answer whose count differs from the seven names asked, drops the element
// and all below it, for a window as for a node. Bad children alone cost only the subtree: the
// element stays in the list.
TEST_F(AccessibilityTreeTest, ElementsWhoseReadFailsAreLeftOutWithTheirSubtrees) {
  ax::ElementSpec failing = Node("failing", {Node("under failing")});
  failing.multipleReadError = kAXErrorCannotComplete;
  ax::ElementSpec tooFew = Node("too few", {Node("under too few")});
  tooFew.multipleReadCount = 6;
  ax::ElementSpec tooMany = Node("too many", {Node("under too many")});
  tooMany.multipleReadCount = 8;  // eight answers to seven names
  ax::ElementSpec childrenNotArray = Node("children not an array");
  childrenNotArray.Set("AXChildren", ax::Text("child"));
  ax::ElementSpec childrenUnreadable = Node("children unreadable");
  childrenUnreadable.Set("AXChildren", ax::Unreadable(kAXErrorFailure));
  ax::ElementSpec failingWindow = Node("Failing window", {Node("never")});
  failingWindow.multipleReadError = kAXErrorFailure;
  SetWindows({failingWindow,
              Node("W", {failing, tooFew, tooMany, childrenNotArray, childrenUnreadable, Node("last", {Node("deep")})})});

  // The left-out elements do not count against the node budget either.
  const auto windows = Read(Options(8, 4, {""}));
  EXPECT_EQ(TitlesOf(windows), std::vector<std::string>{"W"});
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(ListingOf(windows[0]),
            (Listing{{0, "children not an array"}, {0, "children unreadable"}, {0, "last"}, {1, "deep"}}));
}

// The element would take 30 seconds, but the request gives up after 250 ms. Nothing below it is
// asked, and the other elements have no latency, so the clock moves by exactly one time-out.
TEST_F(AccessibilityTreeTest, AnUnresponsiveElementCostsOneTimeOutAndIsLeftOut) {
  macsim::control::UseManualClock();
  SetWindows({Node("W", {Node("stuck", {Node("under stuck")}, 30.0), Node("fine")})});
  const uint64_t start = macsim::control::Now();
  const auto windows = Read(Options(8, 800, {""}));
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(ListingOf(windows[0]), (Listing{{0, "fine"}}));
  EXPECT_EQ(macsim::control::Now() - start, 250 * kMillisecond);
}

// Time is checked before each element. After five children 1250 ms are gone: 248.5 ms more leave
// 1.5 ms, enough to start the seventh, while 249.5 ms leave 0.5 ms and end the walk at six. What
// was listed by then is kept.
TEST_F(AccessibilityTreeTest, TheWalkStopsWhenLessThanAMillisecondRemains) {
  macsim::control::UseManualClock();
  // Five children of 250 ms, then one that ends either 1.5 ms or 0.5 ms
  // before the budget's end: only the first leaves room for the seventh,
  // whose 10 ms then use the budget up.
  struct Case {
    double sixthLatency;
    size_t listed;
  };
  // The manual clock runs on from one case to the next; the budget counts from the start of each
  // read, so the second case has its full time.
  for (const Case& c : {Case{0.2485, 7}, Case{0.2495, 6}}) {
    SCOPED_TRACE(c.sixthLatency);
    std::vector<ax::ElementSpec> children;
    for (int i = 0; i < 5; ++i) children.push_back(Node("slow" + std::to_string(i), {}, 0.25));
    children.push_back(Node("sixth", {}, c.sixthLatency));
    children.push_back(Node("seventh", {}, 0.01));
    children.push_back(Node("eighth"));
    SetWindows({Node("W", std::move(children))});
    const auto windows = Read(Options(8, 800, {""}));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].nodes.size(), c.listed);
  }
}

// Each window takes 250 ms, so six of the eight use up the 1500 ms before any child is read.
// Windows already gathered are not returned without their walk.
TEST_F(AccessibilityTreeTest, ABudgetUsedUpWhileGatheringWindowsGivesAnEmptyList) {
  macsim::control::UseManualClock();
  std::vector<ax::ElementSpec> windows;
  for (int i = 0; i < 8; ++i) windows.push_back(Node("W" + std::to_string(i), {Node("child")}, 0.25));
  SetWindows(std::move(windows));
  const uint64_t start = macsim::control::Now();
  EXPECT_TRUE(Read(Options(8, 800)).empty());
  EXPECT_EQ(macsim::control::Now() - start, 1500 * kMillisecond);
}

// The trees include an answer with too few values, so the path that drops an element must release
// what it received as well.
TEST_F(AccessibilityTreeTest, EveryReadReleasesWhatItObtained) {
  ax::ElementSpec child = Node("child", {Chain("c", 5)});
  child.Set("AXValue", ax::Text("v")).Set("AXPosition", ax::Point(1, 2)).Set("AXSize", ax::Size(3, 4));
  ax::ElementSpec failing = Node("failing");
  failing.multipleReadCount = 3;
  SetWindows({Node("A", {child, failing}), Node("B", {child})});
  Read(Options(8, 800, {"A"}, true));  // the attribute-name lists live for the process from here on
  // Taken after a first read with values, which asks windows for seven names and nodes for eight,
  // so the later read without values needs no further list.
  const long liveBefore = macsim::control::LiveObjectCount();
  EXPECT_EQ(Read(Options(8, 800, {"A"}, true)).size(), 2u);
  // Without prefixes "A" comes first and its child spends the single node, so "B" is not listed.
  EXPECT_EQ(Read(Options(2, 1)).size(), 1u);
  EXPECT_EQ(macsim::control::LiveObjectCount(), liveBefore);
}

TEST_F(AccessibilityTreeTest, ConcurrentReadsWhileTheApplicationChangesUnderThem) {
  // Several workers read at once, as the host's pool does, while the
  // application replaces its windows: elements gone stale are left out, and
  // nothing is read from a version that no longer exists.
  SetWindows({Node("Call", {Chain("c", 6)})});
  std::vector<std::thread> readers;
  // One slot per reader, sized before the threads start. No two threads write the same slot, and
  // the main thread reads them only after the joins, so no lock is needed.
  std::vector<size_t> largest(4, 0);
  for (size_t r = 0; r < largest.size(); ++r) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    readers.emplace_back([r, &largest] {
      for (int i = 0; i < 200; ++i) {
        auto windows = GetAccessibilityTree(kPid, Options(8, 800, {""}, r % 2 == 0));
        // A failed assertion here returns from this lambda only, so it ends one reader and the
        // others continue.
        ASSERT_TRUE(windows.has_value());
        for (const AccessibilityWindow& window : *windows) {
          EXPECT_TRUE(window.title == "Call" || window.title == "Chat") << window.title;
          largest[r] = std::max(largest[r], window.nodes.size());
        }
      }
    });
  }
  for (int i = 0; i < 200; ++i) SetWindows({Node(i % 2 == 0 ? "Chat" : "Call", {Chain("c", 6)})});
  for (std::thread& reader : readers) reader.join();
  // Only an upper bound can be checked: the chain has six elements, but a read that meets stale
  // ones lists fewer. More than six would mean that two versions were mixed.
  for (size_t most : largest) EXPECT_LE(most, 6u);
}

}  // namespace

// Each window's node list is sized once, before its walk, to what it can
// hold at most: nothing is moved as nodes are appended.
TEST_F(AccessibilityTreeTest, NodeListsAreReservedBeforeTheWalk) {
  // "deep" lies below the direct children of a window that is not expanded, so it counts neither
  // as a node nor towards the reserved room.
  SetWindows({Node("Meeting", {Chain("m", 30)}), Node("Other", {Node("a"), Node("b"), Node("c", {Node("deep")})})});
  // Read straight from the result: a copy would size its lists anew.
  const auto read = GetAccessibilityTree(kPid, Options(32, 100, {"Meeting"}));
  ASSERT_TRUE(read.has_value());
  const std::vector<AccessibilityWindow>& windows = *read;
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].nodes.size(), 30u);
  EXPECT_EQ(windows[0].nodes.capacity(), 100u);  // the node budget, reserved once
  EXPECT_EQ(windows[1].nodes.size(), 3u);
  EXPECT_EQ(windows[1].nodes.capacity(), 3u);  // its direct children: it is not expanded

  // With a budget of two, the expanded window reserves just two and fills them from its chain, so
  // "Other" is never reached.
  const auto capped = GetAccessibilityTree(kPid, Options(32, 2, {"Meeting"}));
  ASSERT_TRUE(capped.has_value());
  ASSERT_EQ(capped->size(), 1u);
  EXPECT_EQ((*capped)[0].nodes.capacity(), 2u);
}
