// The bounded accessibility-tree walk: one multi-attribute read per element,
// a node budget shared by all windows, a time budget, and windows whose
// titles match the caller's prefixes walked first and deep.
#include <platform/autorelease_pool.h>
#include <platform/ApplicationServices.h>

#include "accessibility_tree_rules.h"
#include "system_access.h"
#include "system_access_mac.h"

namespace {

// Positions in the attribute-name lists, and so in every value array read.
enum class TreeAttribute : CFIndex {
  Role = 0,
  Description = 1,
  Title = 2,
  Identifier = 3,
  Position = 4,
  Size = 5,
  Children = 6,
  Value = 7,
};
constexpr CFIndex kAttributeCountWithoutValues = 7;
constexpr CFIndex kAttributeCountWithValues = 8;

// The two name lists differ only by "AXValue", kept last so that every other
// attribute sits at the same position in both. Built once for the process
// and never released; walks on several threads only read them.
CFArrayRef TreeAttributes(bool includeValues) {
  struct Lists {
    CFArrayRef withoutValues;
    CFArrayRef withValues;
  };
  static const Lists attributes = [] {
    const void* names[kAttributeCountWithValues] = {
        kAXRoleAttribute,     kAXDescriptionAttribute, kAXTitleAttribute,    kAXIdentifierAttribute,
        kAXPositionAttribute, kAXSizeAttribute,        kAXChildrenAttribute, kAXValueAttribute,
    };
    return Lists{CFArrayCreate(kCFAllocatorDefault, names, kAttributeCountWithoutValues, &kCFTypeArrayCallBacks),
                 CFArrayCreate(kCFAllocatorDefault, names, kAttributeCountWithValues, &kCFTypeArrayCallBacks)};
  }();
  return includeValues ? attributes.withValues : attributes.withoutValues;
}

struct TreeWalk {
  const AccessibilityTreeOptions& options;
  dispatch_time_t deadline;
  uint64_t visitedNodes = 0;
  bool depthCapped = false;  // whether the window being walked is expanded
  TreeCutShort cutShort;
};

// Whether less than a millisecond of the time budget is left.
bool OutOfTime(const TreeWalk& walk) {
  return dispatch_time(DISPATCH_TIME_NOW, tree_rules::kStopMarginNanoseconds) > walk.deadline;
}

// Whether the walk must end: the node budget is spent, or the time is up.
bool LimitReached(const TreeWalk& walk) { return walk.visitedNodes >= walk.options.maxNodes || OutOfTime(walk); }

// All attributes of one element in one request, or null when the read fails
// or answers a wrong number of entries. Owned by the caller.
CFArrayRef CopyTreeAttributes(AXUIElementRef element, bool includeValues) {
  AXUIElementSetMessagingTimeout(element, system_access::kMessagingTimeoutSeconds);
  CFArrayRef values = nullptr;
  const AXError error = AXUIElementCopyMultipleAttributeValues(element, TreeAttributes(includeValues), 0, &values);
  if (error != kAXErrorSuccess || values == nullptr) {
    if (values != nullptr) CFRelease(values);
    return nullptr;
  }
  const CFIndex expected = includeValues ? kAttributeCountWithValues : kAttributeCountWithoutValues;
  if (CFGetTypeID(values) != CFArrayGetTypeID() || CFArrayGetCount(values) != expected) {
    CFRelease(values);
    return nullptr;
  }
  return values;
}

CFTypeRef EntryAt(CFArrayRef values, TreeAttribute attribute) {
  return CFArrayGetValueAtIndex(values, static_cast<CFIndex>(attribute));
}

// Whether the entry is an accessibility value of that type, extracted into out.
bool AxValueAt(CFArrayRef values, TreeAttribute attribute, AXValueType valueType, void* out) {
  CFTypeRef entry = EntryAt(values, attribute);
  if (entry == nullptr || CFGetTypeID(entry) != AXValueGetTypeID()) return false;
  const auto value = static_cast<AXValueRef>(entry);
  if (AXValueGetType(value) != valueType) return false;
  return AXValueGetValue(value, valueType, out);
}

std::optional<AccessibilityFrame> FrameOf(CFArrayRef values) {
  CGPoint position;
  if (!AxValueAt(values, TreeAttribute::Position, kAXValueTypeCGPoint, &position)) return std::nullopt;
  CGSize size;
  if (!AxValueAt(values, TreeAttribute::Size, kAXValueTypeCGSize, &size)) return std::nullopt;
  return AccessibilityFrame{position.x, position.y, size.width, size.height};
}

std::string TextAt(CFArrayRef values, TreeAttribute attribute) {
  CFTypeRef entry = EntryAt(values, attribute);
  if (entry == nullptr || CFGetTypeID(entry) != CFStringGetTypeID()) return std::string();
  return ToUtf8(static_cast<const NSString*>(entry));
}

// Lists the elements of `children` (when it is an array) in pre-order and,
// while depth < maxDepth, their descendants. A limit reached anywhere ends the
// whole walk, since every enclosing level tests it again before its next child.
void AppendChildren(CFTypeRef children, int32_t depth, int32_t maxDepth, TreeWalk& walk,
                    std::vector<AccessibilityNode>& nodes) {
  if (children == nullptr || CFGetTypeID(children) != CFArrayGetTypeID()) return;
  const auto list = static_cast<CFArrayRef>(children);
  const CFIndex count = CFArrayGetCount(list);
  for (CFIndex i = 0; i < count; ++i) {
    if (LimitReached(walk)) {
      tree_rules::NoteLimitCut(walk.options, walk.visitedNodes, walk.cutShort);
      return;
    }
    const auto child = static_cast<AXUIElementRef>(CFArrayGetValueAtIndex(list, i));
    CFArrayRef values = CopyTreeAttributes(child, walk.options.includeValues);
    if (values == nullptr) continue;
    ++walk.visitedNodes;
    AccessibilityNode node;
    node.depth = depth;
    node.role = TextAt(values, TreeAttribute::Role);
    node.name = TextAt(values, TreeAttribute::Description);
    node.title = TextAt(values, TreeAttribute::Title);
    if (walk.options.includeValues) node.value = TextAt(values, TreeAttribute::Value);
    node.identifier = TextAt(values, TreeAttribute::Identifier);
    node.frame = FrameOf(values);
    nodes.push_back(std::move(node));
    CFTypeRef grandchildren = EntryAt(values, TreeAttribute::Children);
    if (depth < maxDepth) {
      AppendChildren(grandchildren, depth + 1, maxDepth, walk, nodes);
    } else if (grandchildren != nullptr && CFGetTypeID(grandchildren) == CFArrayGetTypeID() &&
               CFArrayGetCount(static_cast<CFArrayRef>(grandchildren)) > 0) {
      tree_rules::NoteDepthCut(walk.depthCapped, walk.cutShort);
    }
    CFRelease(values);
  }
}

// Room reserved for one window's nodes at most: the JavaScript boundary's
// cap on maxNodes. A caller asking for more gets the rest as the walk grows.
constexpr uint64_t kMaxReservedNodes = 5000;

// The most nodes a window can list, known before its walk: its direct
// children when it is not expanded, and never more than the node budget left.
size_t NodesAtMost(const TreeWalk& walk, CFTypeRef children, int32_t depthLimit) {
  const uint64_t budgetLeft =
      std::min(walk.options.maxNodes - std::min(walk.visitedNodes, walk.options.maxNodes), kMaxReservedNodes);
  if (depthLimit > 0) return static_cast<size_t>(budgetLeft);
  if (children == nullptr || CFGetTypeID(children) != CFArrayGetTypeID()) return 0;
  const CFIndex count = CFArrayGetCount(static_cast<CFArrayRef>(children));
  return static_cast<size_t>(std::min<uint64_t>(budgetLeft, static_cast<uint64_t>(std::max<CFIndex>(count, 0))));
}

// Asks the application to build its web content tree before it is read, as
// an assistive application does; Chromium and Electron applications keep it
// closed until then. Most other applications refuse the attribute, and a
// refused or failed request leaves the tree as the application keeps it.
void RequestWebContent(AXUIElementRef application, const AccessibilityTreeOptions& options) {
  if (!options.enableWebContent) return;
  (void)AXUIElementSetAttributeValue(application, CFSTR("AXManualAccessibility"), kCFBooleanTrue);
  if (options.enhancedUserInterface) {
    (void)AXUIElementSetAttributeValue(application, CFSTR("AXEnhancedUserInterface"), kCFBooleanTrue);
  }
}

struct GatheredWindow {
  CFArrayRef values;  // owned; read once, used for ordering and for the walk
  std::string title;
};

std::optional<std::vector<AccessibilityWindow>> WalkTree(uint32_t processId, const AccessibilityTreeOptions& options,
                                                          dispatch_time_t deadline, TreeCutShort* cutShort) {
  if (!AXIsProcessTrusted()) return std::nullopt;
  TreeWalk walk{options, deadline, 0, false, TreeCutShort()};
  std::vector<AccessibilityWindow> result;
  // A read that spent its budget waiting in the queue asks the application
  // nothing: a frozen application would otherwise hold every queued read for
  // its time-out in turn.
  if (OutOfTime(walk)) {
    walk.cutShort.time = true;
    *cutShort = walk.cutShort;
    return result;
  }
  AutoreleasePool pool;

  AXUIElementRef application = AXUIElementCreateApplication(static_cast<pid_t>(processId));
  if (application == nullptr) return result;
  AXUIElementSetMessagingTimeout(application, system_access::kMessagingTimeoutSeconds);
  RequestWebContent(application, options);
  CFTypeRef windowList = nullptr;
  const AXError error = AXUIElementCopyAttributeValue(application, kAXWindowsAttribute, &windowList);
  CFRelease(application);
  if (error != kAXErrorSuccess || windowList == nullptr || CFGetTypeID(windowList) != CFArrayGetTypeID()) {
    if (windowList != nullptr) CFRelease(windowList);
    return result;
  }

  // Windows never read their values; a window whose read fails is left out.
  std::vector<GatheredWindow> windows;
  const auto list = static_cast<CFArrayRef>(windowList);
  const CFIndex count = CFArrayGetCount(list);
  windows.reserve(static_cast<size_t>(std::max<CFIndex>(count, 0)));
  for (CFIndex i = 0; i < count; ++i) {
    if (LimitReached(walk)) {
      tree_rules::NoteLimitCut(options, walk.visitedNodes, walk.cutShort);
      break;
    }
    CFArrayRef values = CopyTreeAttributes(static_cast<AXUIElementRef>(CFArrayGetValueAtIndex(list, i)), false);
    if (values != nullptr) windows.push_back(GatheredWindow{values, TextAt(values, TreeAttribute::Title)});
  }
  CFRelease(windowList);

  tree_rules::ExpandedWindowsFirst(options, windows,
                                   [](const GatheredWindow& window) -> const std::string& { return window.title; });

  result.reserve(windows.size());
  for (const GatheredWindow& gathered : windows) {
    if (LimitReached(walk)) {
      tree_rules::NoteLimitCut(options, walk.visitedNodes, walk.cutShort);
      break;
    }
    AccessibilityWindow window;
    window.title = gathered.title;
    window.frame = FrameOf(gathered.values);
    const int32_t depthLimit = tree_rules::WindowDepthLimit(options, window.title);
    walk.depthCapped = tree_rules::IsExpandedTitle(options, window.title);
    CFTypeRef children = EntryAt(gathered.values, TreeAttribute::Children);
    window.nodes.reserve(NodesAtMost(walk, children, depthLimit));
    AppendChildren(children, 0, depthLimit, walk, window.nodes);
    result.push_back(std::move(window));
  }
  for (const GatheredWindow& gathered : windows) CFRelease(gathered.values);
  *cutShort = walk.cutShort;
  return result;
}

}  // namespace

std::optional<std::vector<AccessibilityWindow>> GetAccessibilityTree(uint32_t processId,
                                                                      const AccessibilityTreeOptions& options,
                                                                      ReadDeadline deadline,
                                                                      TreeCutShort* cutShort) {
  TreeCutShort unreported;
  std::optional<std::vector<AccessibilityWindow>> tree;
  system_access::RunOnAccessibilityQueue(
      [&] { tree = WalkTree(processId, options, deadline.when, cutShort != nullptr ? cutShort : &unreported); });
  return tree;
}
