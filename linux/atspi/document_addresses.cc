#include "document_addresses.h"

#include <atspi/atspi.h>

#include <climits>
#include <vector>

#include "application_contact.h"

namespace atspi {
namespace {

// The attribute names applications give a document's address under.
constexpr const char* kAddressAttributes[] = {"DocURL", "URI"};

std::string AddressOf(Contact& contact, AtspiAccessible* element) {
  Ref<AtspiDocument> document(contact.Ask([&](GError**) { return atspi_accessible_get_document_iface(element); }));
  if (!document) return std::string();
  for (const char* attribute : kAddressAttributes) {
    if (contact.Lost()) break;
    std::string address = TakeText(contact.Ask([&](GError** error) {
      return atspi_document_get_document_attribute_value(document.get(), const_cast<gchar*>(attribute), error);
    }));
    if (!address.empty()) return address;
  }
  return std::string();
}

// Up to `count` elements below `window` (or the window itself) that have
// the Document interface, and when `webOnly` that are showing web documents,
// found by the application in one request, in the tree's order.
std::vector<Ref<AtspiAccessible>> DocumentsIn(Contact& contact, AtspiAccessible* window, bool webOnly, gint count) {
  std::vector<Ref<AtspiAccessible>> found;
  Ref<AtspiCollection> collection(contact.Ask([&](GError**) { return atspi_accessible_get_collection_iface(window); }));
  if (!collection || contact.Lost()) return found;
  GArray* interfaces = g_array_new(FALSE, FALSE, sizeof(gchar*));
  const gchar* document = "Document";
  g_array_append_val(interfaces, document);
  GArray* roles = g_array_new(FALSE, FALSE, sizeof(gint));
  const gint webDocument = ATSPI_ROLE_DOCUMENT_WEB;
  if (webOnly) g_array_append_val(roles, webDocument);
  AtspiStateSet* states = atspi_state_set_new(nullptr);
  if (webOnly) atspi_state_set_add(states, ATSPI_STATE_SHOWING);
  GHashTable* noAttributes = g_hash_table_new(g_str_hash, g_str_equal);
  Ref<AtspiMatchRule> rule(atspi_match_rule_new(
      states, webOnly ? ATSPI_Collection_MATCH_ALL : ATSPI_Collection_MATCH_NONE, noAttributes,
      ATSPI_Collection_MATCH_NONE, roles, webOnly ? ATSPI_Collection_MATCH_ANY : ATSPI_Collection_MATCH_NONE,
      interfaces, ATSPI_Collection_MATCH_ALL, FALSE));
  g_hash_table_unref(noAttributes);
  g_object_unref(states);
  g_array_unref(roles);
  g_array_unref(interfaces);
  GArray* matches = contact.Ask([&](GError** error) {
    return atspi_collection_get_matches(collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, count,
                                        TRUE, error);
  });
  if (matches == nullptr) return found;
  for (guint i = 0; i < matches->len; ++i) found.emplace_back(g_array_index(matches, AtspiAccessible*, i));
  g_array_free(matches, TRUE);
  return found;
}

// How many elements a window's walk for its web documents visits at most,
// for applications that answer no collection request (Chromium answers
// every one empty).
constexpr size_t kWebDocumentWalkLimit = 400;

// The showing web documents below `window`, found element by element,
// breadth first (the active tab's page lies a few levels down), at most `count`.
std::vector<Ref<AtspiAccessible>> WebDocumentsWalked(Contact& contact, AtspiAccessible* window, size_t count) {
  std::vector<Ref<AtspiAccessible>> found;
  std::vector<Ref<AtspiAccessible>> queue;
  queue.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(window)));
  for (size_t next = 0; next < queue.size() && next < kWebDocumentWalkLimit && found.size() < count; ++next) {
    if (contact.Lost()) break;
    AtspiAccessible* element = queue[next].get();
    const AtspiRole role = contact.Ask([&](GError** error) { return atspi_accessible_get_role(element, error); });
    if (role == ATSPI_ROLE_DOCUMENT_WEB) {
      Ref<AtspiStateSet> states(contact.Ask([&](GError**) { return atspi_accessible_get_state_set(element); }));
      if (states && atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING)) {
        found.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(element)));
      }
      continue;  // frames inside a page come after the page itself
    }
    const gint children = contact.Ask([&](GError** error) { return atspi_accessible_get_child_count(element, error); });
    for (gint i = 0; i < children && queue.size() < kWebDocumentWalkLimit && !contact.Lost(); ++i) {
      Ref<AtspiAccessible> child(
          contact.Ask([&](GError** error) { return atspi_accessible_get_child_at_index(element, i, error); }));
      if (child) queue.push_back(std::move(child));
    }
  }
  return found;
}

// The window's frame on the screen (Component.GetExtents in screen
// coordinates): GTK tells the frame the window manager drew around it,
// Chromium and Firefox their own X window's area. Absent when the window
// tells none, or the placeholder of a window not shown.
std::optional<AccessibilityFrame> FrameOf(Contact& contact, AtspiAccessible* window) {
  Ref<AtspiComponent> component(contact.Ask([&](GError**) { return atspi_accessible_get_component_iface(window); }));
  if (!component || contact.Lost()) return std::nullopt;
  AtspiRect* rect = contact.Ask([&](GError** error) {
    return atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error);
  });
  if (rect == nullptr) return std::nullopt;
  const AtspiRect extents = *rect;
  g_free(rect);
  if (extents.x == INT_MIN || extents.y == INT_MIN || extents.width <= 0 || extents.height <= 0) return std::nullopt;
  return AccessibilityFrame{static_cast<double>(extents.x), static_cast<double>(extents.y),
                            static_cast<double>(extents.width), static_cast<double>(extents.height)};
}

// How many showing web documents of a window are asked for their address:
// the active tab's page first, then the frames inside it (often without one).
constexpr gint kWebDocumentsAsked = 8;

// The address of the document `window` shows; empty when none. `walk`: the
// application answers no collection request, so its pages are walked to
// (after it was woken: an address may then come with the next call).
std::string WindowAddress(Contact& contact, AtspiAccessible* window, bool walk) {
  if (walk) WakeWindow(contact, window);
  std::vector<Ref<AtspiAccessible>> pages = DocumentsIn(contact, window, true, kWebDocumentsAsked);
  if (walk && pages.empty() && !contact.Lost()) pages = WebDocumentsWalked(contact, window, kWebDocumentsAsked);
  if (!pages.empty()) {
    for (const Ref<AtspiAccessible>& page : pages) {
      if (contact.Lost()) break;
      std::string url = AddressOf(contact, page.get());
      if (!url.empty()) return url;
    }
    // A browser's window: its own document is its interface, not a page.
    return std::string();
  }
  if (contact.Lost()) return std::string();
  std::string url = AddressOf(contact, window);
  if (!url.empty() || contact.Lost()) return url;
  const std::vector<Ref<AtspiAccessible>> documents = DocumentsIn(contact, window, false, 1);
  return documents.empty() || contact.Lost() ? std::string() : AddressOf(contact, documents.front().get());
}

}  // namespace

std::map<uint32_t, std::vector<WindowDocument>> ReadDocumentAddresses(const std::vector<uint32_t>& processIds,
                                                                      Clock::time_point callStarted,
                                                                      Clock::time_point deadline) {
  std::map<uint32_t, std::vector<WindowDocument>> documents;
  auto budgetUsed = [deadline] { return Clock::now() >= deadline; };
  const std::map<uint32_t, std::vector<Ref<AtspiAccessible>>> applications = ApplicationsOf(processIds);
  for (uint32_t processId : processIds) {
    if (budgetUsed()) break;
    Contact contact(processId, callStarted);
    for (const Ref<AtspiAccessible>& application : applications.at(processId)) {
      // Chromium (and Electron) answer every collection request empty.
      const bool walk = BuildsContentWhenAsked(contact, application.get());
      const gint count = ChildCountOf(contact, application.get());
      for (gint i = 0; i < count && !contact.Lost() && !budgetUsed(); ++i) {
        Ref<AtspiAccessible> window(contact.Ask(
            [&](GError** error) { return atspi_accessible_get_child_at_index(application.get(), i, error); }));
        if (!window) continue;
        std::string title =
            TakeText(contact.Ask([&](GError** error) { return atspi_accessible_get_name(window.get(), error); }));
        if (title.empty() || contact.Lost()) continue;
        std::optional<AccessibilityFrame> frame = FrameOf(contact, window.get());
        if (contact.Lost()) continue;
        std::string url = WindowAddress(contact, window.get(), walk);
        documents[processId].push_back(WindowDocument{std::move(title), std::move(url), frame});
      }
      if (contact.Lost() || budgetUsed()) break;
    }
  }
  return documents;
}

}  // namespace atspi
