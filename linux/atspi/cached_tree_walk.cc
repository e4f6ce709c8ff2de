#include "cached_tree_walk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>
#include <utility>

#include "accessibility_tree_rules.h"
#include "cache_items.h"
#include "subtree_items.h"
#include "role_names.h"

namespace atspi {
namespace {

// Most elements whose requests are in flight at once: enough to keep the
// application busy, few enough for any bus's limit on replies outstanding.
constexpr size_t kElementsInFlight = 128;

// Rows smaller than this are read as fast element by element.
constexpr uint64_t kSmallestListedRead = 64;

// How long a process whose bulk answers came too late is read element by
// element before the bulk road is tried again: its tree may have shrunk.
constexpr auto kBulkLateKept = std::chrono::seconds(30);

// When each process's bulk answers last came too late for a read. Touched
// only on the AT-SPI thread.
std::map<uint32_t, Clock::time_point>& BulkLate() {
  static auto* late = new std::map<uint32_t, Clock::time_point>;
  return *late;
}

void NoteBulkLate(uint32_t processId) { BulkLate()[processId] = Clock::now(); }

bool BulkCameLate(uint32_t processId) {
  auto& late = BulkLate();
  const auto found = late.find(processId);
  if (found == late.end()) return false;
  if (Clock::now() - found->second < kBulkLateKept) return true;
  late.erase(found);
  return false;
}

// The objects of a listing and each one's children in order.
struct Listing {
  std::vector<CachedItem> items;
  // Read from the windows' subtrees: what each item's application told of
  // it, and whether its role is known (from the cached listing); empty when
  // read from the cached listing alone.
  std::vector<const SubtreeItem*> told;
  std::vector<bool> roleKnown;
  std::unordered_map<std::string, size_t> byPath;
  std::unordered_map<std::string, std::vector<size_t>> childrenOf;

  // The children of `path`, or nothing when the listing does not hold all
  // of them: the count its object tells differs from those listed, or it
  // tells none (GTK's bridge lists no child of an object that manages its
  // descendants, as a table does, nor of a menu, and tells their count as -1).
  const std::vector<size_t>* ChildrenOf(const std::string& path) const {
    static const std::vector<size_t> kNone;
    const auto item = byPath.find(path);
    const auto children = childrenOf.find(path);
    const std::vector<size_t>& listed = children == childrenOf.end() ? kNone : children->second;
    if (item != byPath.end() && (items[item->second].childCount < 0 ||
                                 static_cast<size_t>(items[item->second].childCount) != listed.size())) {
      return nullptr;
    }
    return &listed;
  }
};

// Orders the listing's children: by the index each object tells in the
// newer layout, by the parent's own list in the older one. Returns the
// parents whose children the listing does not place in full (an object that
// does not know its index, as a scrollbar in GTK; a child not listed).
std::vector<std::string> IndexListing(Listing& listing) {
  std::vector<std::string> incomplete;
  for (size_t i = 0; i < listing.items.size(); ++i) listing.byPath.emplace(listing.items[i].path, i);
  for (size_t i = 0; i < listing.items.size(); ++i) {
    const CachedItem& item = listing.items[i];
    if (item.childPathsTold) {
      std::vector<size_t>& children = listing.childrenOf[item.path];
      for (const std::string& childPath : item.childPaths) {
        const auto child = listing.byPath.find(childPath);
        if (child == listing.byPath.end()) {
          incomplete.push_back(item.path);
          break;
        }
        children.push_back(child->second);
      }
    } else if (item.index >= 0 && item.path != item.parentPath) {
      listing.childrenOf[item.parentPath].push_back(i);
    }
  }
  if (!listing.items.empty() && listing.items.front().childPathsTold) return incomplete;
  for (auto& [parent, children] : listing.childrenOf) {
    std::sort(children.begin(), children.end(),
              [&](size_t a, size_t b) { return listing.items[a].index < listing.items[b].index; });
  }
  for (const CachedItem& item : listing.items) {
    if (item.childCount <= 0) continue;
    const auto found = listing.childrenOf.find(item.path);
    bool whole = found != listing.childrenOf.end() && found->second.size() == static_cast<size_t>(item.childCount);
    for (size_t place = 0; whole && place < found->second.size(); ++place) {
      whole = listing.items[found->second[place]].index == static_cast<int32_t>(place);
    }
    if (!whole) incomplete.push_back(item.path);
  }
  return incomplete;
}

// Most parents whose children are asked for directly, all at once.
constexpr size_t kMostParentsAsked = 1024;

// Asks the parents the listing does not place in full for their children,
// and takes their order from the answers. False when a parent does not
// answer or names a child the listing does not hold.
bool CompleteListing(Contact& contact, DBusConnection* bus, const std::string& busName,
                     const std::vector<std::string>& incomplete, Listing& listing) {
  if (incomplete.size() > kMostParentsAsked) return false;
  std::vector<PendingReply> asked;
  asked.reserve(incomplete.size());
  for (const std::string& parent : incomplete) asked.push_back(AskChildren(bus, ElementRef{busName, parent}));
  for (size_t i = 0; i < incomplete.size(); ++i) {
    DBusMessage* reply = contact.Receive(asked[i]);
    if (reply == nullptr) return false;
    std::vector<size_t> children;
    for (const ElementRef& child : ReadChildren(reply)) {
      const auto found = listing.byPath.find(child.path);
      if (found == listing.byPath.end()) return false;
      children.push_back(found->second);
    }
    listing.childrenOf[incomplete[i]] = std::move(children);
    const auto parent = listing.byPath.find(incomplete[i]);
    if (parent != listing.byPath.end()) listing.items[parent->second].childCount = static_cast<int32_t>(listing.childrenOf[incomplete[i]].size());
  }
  return true;
}

// One element to read, in the order of the result.
struct Planned {
  size_t item;
  int32_t depth;
  size_t window;  // its place in the result's window list
};

// Lists the elements the walk will read, in pre-order, within the node and
// depth limits; false when the listing cannot tell some listed element's
// children (the walk element by element must then read it).
bool PlanWindow(const Listing& listing, const std::string& windowPath, size_t window, int32_t depthLimit,
                TreeWalk& walk, std::vector<Planned>& plan) {
  const std::vector<size_t>* top = listing.ChildrenOf(windowPath);
  if (top == nullptr) return false;
  // A stack of (children, next place) rows, deepest last.
  std::vector<std::pair<const std::vector<size_t>*, size_t>> rows{{top, 0}};
  while (!rows.empty()) {
    auto& [children, next] = rows.back();
    if (next >= children->size()) {
      rows.pop_back();
      continue;
    }
    if (walk.visitedNodes >= walk.options.maxNodes) {
      walk.cutShort.maxNodes = true;
      return true;
    }
    const size_t item = (*children)[next++];
    const int32_t depth = static_cast<int32_t>(rows.size()) - 1;
    plan.push_back(Planned{item, depth, window});
    ++walk.visitedNodes;
    const CachedItem& read = listing.items[item];
    if (depth < depthLimit) {
      const std::vector<size_t>* below = listing.ChildrenOf(read.path);
      if (below == nullptr) return false;
      if (!below->empty()) rows.emplace_back(below, 0);
    } else if (read.childCount != 0) {
      // Whether the depth limit left children unlisted; not told, it cannot say.
      if (read.childCount < 0) return false;
      tree_rules::NoteDepthCut(walk.depthCapped, walk.cutShort);
    }
  }
  return true;
}

// The listing of the windows' subtrees, each rebuilt from its pre-order and
// child counts, no role known yet. False when a subtree is not the window's
// or does not add up: an object that manages its descendants lists none of
// them, and a child that cannot be made is left out, so its parent's count
// tells more than follow.
bool ListSubtrees(const ElementRef& application, const std::vector<ElementRef>& windowRefs,
                  const std::vector<std::vector<SubtreeItem>>& trees, Listing& listing, std::vector<size_t>& windows) {
  size_t total = 0;
  for (const std::vector<SubtreeItem>& tree : trees) total += tree.size();
  listing.items.reserve(total);
  listing.told.reserve(total);
  listing.roleKnown.reserve(total);
  listing.byPath.reserve(total);
  for (size_t w = 0; w < trees.size(); ++w) {
    const std::vector<SubtreeItem>& tree = trees[w];
    if (tree.empty() || tree.front().path != windowRefs[w].path) return false;
    // Open parents, deepest last, each with the children still to come.
    std::vector<std::pair<size_t, int32_t>> open;
    const size_t window = listing.items.size();
    for (size_t i = 0; i < tree.size(); ++i) {
      const SubtreeItem& told = tree[i];
      if ((i > 0 && open.empty()) || told.childCount < 0) return false;
      const size_t index = listing.items.size();
      if (!listing.byPath.emplace(told.path, index).second) return false;
      CachedItem item;
      item.path = told.path;
      item.parentPath = i == 0 ? application.path : listing.items[open.back().first].path;
      item.childCount = told.childCount;
      item.name = told.name;
      item.description = told.description;
      listing.roleKnown.push_back(false);
      if (i > 0) {
        listing.childrenOf[item.parentPath].push_back(index);
        --open.back().second;
      }
      listing.items.push_back(std::move(item));
      listing.told.push_back(&told);
      if (told.childCount > 0) open.emplace_back(index, told.childCount);
      while (!open.empty() && open.back().second == 0) open.pop_back();
    }
    if (!open.empty()) return false;
    windows.push_back(window);
  }
  return true;
}

// Takes the roles the application's cached listing tells.
void KnowRoles(const std::unordered_map<std::string, uint32_t>& roles, Listing& listing) {
  for (size_t i = 0; i < listing.items.size(); ++i) {
    const auto role = roles.find(listing.items[i].path);
    if (role == roles.end()) continue;
    listing.items[i].role = role->second;
    listing.roleKnown[i] = true;
  }
}

// GTK's bridge finds each object's place by walking its parent's children,
// so its cached listing costs an object time in proportion to its siblings
// (about 50 us among 2,000, 5 us among 100), while an element's role asked
// on its own costs about 35 us wherever it sits. Measured on GTK windows of
// one row of 2,000 labels and of 49 rows of 100, the listing loses once the
// squares of the rows' lengths add up to more than this many times the
// number of objects; the roles are then asked element by element.
constexpr uint64_t kWideRowsWeight = 1000;

// Whether the rows of the rebuilt subtrees are too long for the listing to
// pay. The child counts have been checked against the items: each is at
// most the number of objects.
bool RowsTooLongToList(const Listing& listing) {
  uint64_t weight = 0;
  for (const CachedItem& item : listing.items) {
    if (item.childCount > 0) weight += static_cast<uint64_t>(item.childCount) * static_cast<uint64_t>(item.childCount);
  }
  return weight > kWideRowsWeight * listing.items.size();
}

// Reads the roles the listing does not know of `indices`, all at once.
// False when one cannot be read; the application may then be lost.
bool ReadMissingRoles(Contact& contact, DBusConnection* bus, const std::string& busName,
                      const std::vector<size_t>& indices, Listing& listing) {
  std::vector<std::pair<size_t, PendingReply>> asked;
  for (size_t index : indices) {
    if (!listing.roleKnown[index]) asked.emplace_back(index, AskRole(bus, ElementRef{busName, listing.items[index].path}));
  }
  for (auto& [index, pending] : asked) {
    if (!ReadRole(contact.Receive(pending), listing.items[index].role)) return false;
    listing.roleKnown[index] = true;
  }
  return true;
}

// The walk over a listing, the window list in the application's order.
std::optional<std::vector<AccessibilityWindow>> WalkListing(Contact& contact, DBusConnection* bus,
                                                            const ElementRef& application, Listing& listing,
                                                            std::vector<size_t> windows, TreeWalk& walk) {
  const bool fromSubtrees = !listing.told.empty();
  const auto refOf = [&](size_t item) { return ElementRef{application.busName, listing.items[item].path}; };
  // Gathering: with no node to spare, no window is read. A window whose
  // role cannot be read is left out, as element by element.
  if (!windows.empty() && LimitReached(walk)) {
    tree_rules::NoteLimitCut(walk.options, walk.visitedNodes, walk.cutShort);
    windows.clear();
  }
  if (fromSubtrees && !ReadMissingRoles(contact, bus, application.busName, windows, listing)) return std::nullopt;
  tree_rules::ExpandedWindowsFirst(walk.options, windows,
                                   [&](size_t item) -> const std::string& { return listing.items[item].name; });

  std::vector<Planned> plan;
  std::vector<AccessibilityWindow> result;
  for (size_t window : windows) {
    if (walk.visitedNodes >= walk.options.maxNodes) {
      walk.cutShort.maxNodes = true;
      break;
    }
    AccessibilityWindow read;
    read.title = listing.items[window].name;
    walk.depthCapped = tree_rules::IsExpandedTitle(walk.options, read.title);
    const int32_t depthLimit = tree_rules::WindowDepthLimit(walk.options, read.title);
    if (!PlanWindow(listing, listing.items[window].path, result.size(), depthLimit, walk, plan)) return std::nullopt;
    result.push_back(std::move(read));
  }

  // The windows' frames, then every planned element's details: what the
  // subtrees did not tell (a role the listing lacks, the text when values
  // are asked), or all the listing lacks; many in flight, read in order
  // until the time is up.
  if (fromSubtrees) {
    for (size_t i = 0; i < result.size(); ++i) result[i].frame = listing.told[windows[i]]->frame;
  } else {
    std::vector<PendingReply> frames;
    for (size_t i = 0; i < result.size(); ++i) {
      frames.push_back(AskElementDetails(bus, refOf(windows[i]), false).extents);
    }
    for (size_t i = 0; i < result.size(); ++i) result[i].frame = ReadExtents(contact.Receive(frames[i]));
  }
  const bool values = walk.options.includeValues;
  const auto ask = [&](size_t item) {
    if (!fromSubtrees) return AskElementDetails(bus, refOf(item), values);
    ElementAnswers answers;
    if (!listing.roleKnown[item]) answers.role = AskRole(bus, refOf(item));
    if (values && listing.told[item]->hasText) answers.text = AskText(bus, refOf(item));
    return answers;
  };
  std::deque<ElementAnswers> inFlight;
  size_t sent = 0;
  size_t listed = 0;
  for (; listed < plan.size(); ++listed) {
    while (sent < plan.size() && sent - listed < kElementsInFlight) {
      inFlight.push_back(ask(plan[sent].item));
      ++sent;
    }
    if (OutOfTime(walk)) {
      walk.cutShort.time = true;
      break;
    }
    if (contact.Lost()) {
      walk.cutShort.unanswered = true;
      break;
    }
    ElementAnswers answers = std::move(inFlight.front());
    inFlight.pop_front();
    const Planned& planned = plan[listed];
    CachedItem& item = listing.items[planned.item];
    AccessibilityNode node;
    node.depth = planned.depth;
    node.name = item.description;
    node.title = item.name;
    if (fromSubtrees) {
      if (!listing.roleKnown[planned.item]) {
        if (!ReadRole(contact.Receive(answers.role), item.role)) {
          if (contact.Lost()) {
            walk.cutShort.unanswered = true;
            break;
          }
          // An element whose role cannot be read is left out with its
          // subtree, which the walk element by element does.
          return std::nullopt;
        }
      }
      const SubtreeItem& told = *listing.told[planned.item];
      node.frame = told.frame;
      node.identifier = told.identifier;
      if (values) {
        std::optional<std::string> text;
        if (told.hasText) text = ReadText(contact.Receive(answers.text));
        node.value = ValueText(std::move(text), told.currentValue);
      }
    } else {
      node.frame = ReadExtents(contact.Receive(answers.extents));
      node.identifier = ReadTextProperty(contact.Receive(answers.identifier));
      if (values) {
        DBusMessage* text = contact.Receive(answers.text);
        node.value = ReadValueText(text, contact.Receive(answers.value));
      }
    }
    node.role = RoleName(static_cast<AtspiRole>(item.role));
    result[planned.window].nodes.push_back(std::move(node));
  }
  if (listed < plan.size()) {
    // Cut short: the windows after the one being read are not added, as in
    // the walk element by element.
    result.resize(plan[listed].window + 1);
    walk.visitedNodes = listed;
  }
  return result;
}

// The walk over the windows' rebuilt subtrees; nothing when they do not
// serve, with the walk as it was.
std::optional<std::vector<AccessibilityWindow>> WalkSubtrees(Contact& contact, DBusConnection* bus,
                                                             const ElementRef& application, Listing& listing,
                                                             std::vector<size_t> windows, TreeWalk& walk) {
  const uint64_t visited = walk.visitedNodes;
  const TreeCutShort cutShort = walk.cutShort;
  std::optional<std::vector<AccessibilityWindow>> result = WalkListing(contact, bus, application, listing, windows, walk);
  if (!result) {
    walk.visitedNodes = visited;
    walk.cutShort = cutShort;
  }
  return result;
}

}  // namespace

Road ChooseRoad(const AccessibilityTreeOptions& options, uint32_t processId) {
  const char* road = std::getenv("QUORVEL_ATSPI_ROAD");
  if (road != nullptr) {
    const std::pair<const char*, Road> named[] = {{"element-by-element", Road::kElementByElement},
                                                  {"bulk", Road::kBulk},
                                                  {"listing", Road::kListing},
                                                  {"subtrees", Road::kSubtrees}};
    for (const auto& [name, chosen] : named) {
      if (std::strcmp(road, name) == 0) return chosen;
    }
  }
  const bool worthIt =
      !options.expandWindowTitlePrefixes.empty() && options.maxDepth > 0 && options.maxNodes > kSmallestListedRead;
  return worthIt && !BulkCameLate(processId) ? Road::kBulk : Road::kElementByElement;
}

std::optional<std::vector<AccessibilityWindow>> WalkCachedTree(Contact& contact, DBusConnection* bus,
                                                               const ElementRef& application,
                                                               const std::vector<ElementRef>& windowRefs, Road road,
                                                               TreeWalk& walk) {
  // The subtrees and the listing may take longer than one request's
  // time-out to make: each is given what is left of the budget.
  const auto timeLeft = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(walk.deadline - Clock::now()); };
  if (timeLeft() <= kRequestTimeout) return std::nullopt;
  // Answers that do not come within the call's time: the read is cut short
  // by the time, with nothing read; the application has not stopped
  // answering for that. Its next reads go element by element for a while.
  const auto cameLate = [&] {
    walk.cutShort.time = true;
    if (road == Road::kBulk) NoteBulkLate(contact.ProcessId());
    return std::vector<AccessibilityWindow>();
  };
  // The listing, asked when the road needs it: after the subtrees, which
  // tell whether it is worth its cost.
  const auto receiveListing = [&](bool& late) {
    PendingReply asked = AskCachedItems(bus, application.busName, timeLeft());
    return contact.ReceiveWithinCall(asked, late);
  };
  bool late = false;

  if (road != Road::kListing) {
    // Every window's subtree at once; the application answers them in order.
    std::vector<PendingReply> askedTrees;
    for (const ElementRef& window : windowRefs) {
      askedTrees.push_back(AskSubtree(bus, window, walk.options.includeValues, timeLeft()));
    }
    std::vector<std::vector<SubtreeItem>> trees;
    for (PendingReply& asked : askedTrees) {
      std::optional<std::vector<SubtreeItem>> tree = ReadSubtree(contact.ReceiveWithinCall(asked, late));
      if (late) return cameLate();
      if (tree) trees.push_back(std::move(*tree));
    }
    Listing listing;
    std::vector<size_t> windows;
    if (trees.size() == windowRefs.size() && ListSubtrees(application, windowRefs, trees, listing, windows)) {
      if (!RowsTooLongToList(listing)) {
        KnowRoles(ReadCachedRoles(receiveListing(late)), listing);
        if (late) return cameLate();
      }
      std::optional<std::vector<AccessibilityWindow>> read = WalkSubtrees(contact, bus, application, listing, windows, walk);
      if (read || contact.Lost() || road == Road::kSubtrees) return read;
    }
    if (road == Road::kSubtrees) return std::nullopt;
  }

  // The listing alone, where the subtrees do not serve.
  std::optional<std::vector<CachedItem>> items = ReadCachedItems(receiveListing(late));
  if (late) return cameLate();
  if (!items) return std::nullopt;
  Listing listing;
  listing.items = std::move(*items);
  if (!CompleteListing(contact, bus, application.busName, IndexListing(listing), listing)) return std::nullopt;

  // The windows as the application's root lists them now, each in the listing.
  const std::vector<size_t>* cachedWindows = listing.ChildrenOf(application.path);
  if (cachedWindows == nullptr || cachedWindows->size() != windowRefs.size()) return std::nullopt;
  for (size_t i = 0; i < windowRefs.size(); ++i) {
    if (listing.items[(*cachedWindows)[i]].path != windowRefs[i].path) return std::nullopt;
  }
  return WalkListing(contact, bus, application, listing, *cachedWindows, walk);
}

}  // namespace atspi
