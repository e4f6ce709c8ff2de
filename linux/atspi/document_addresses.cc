#include "document_addresses.h"

#include <atspi/atspi.h>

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

// The first element below `window` (or the window itself) with the Document
// interface, found by the application in one request.
Ref<AtspiAccessible> FirstDocumentIn(Contact& contact, AtspiAccessible* window) {
  Ref<AtspiCollection> collection(contact.Ask([&](GError**) { return atspi_accessible_get_collection_iface(window); }));
  if (!collection || contact.Lost()) return Ref<AtspiAccessible>();
  GArray* interfaces = g_array_new(FALSE, FALSE, sizeof(gchar*));
  const gchar* document = "Document";
  g_array_append_val(interfaces, document);
  GHashTable* noAttributes = g_hash_table_new(g_str_hash, g_str_equal);
  Ref<AtspiMatchRule> rule(atspi_match_rule_new(nullptr, ATSPI_Collection_MATCH_NONE, noAttributes,
                                                ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE,
                                                interfaces, ATSPI_Collection_MATCH_ALL, FALSE));
  g_hash_table_unref(noAttributes);
  g_array_unref(interfaces);
  GArray* matches = contact.Ask([&](GError** error) {
    return atspi_collection_get_matches(collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE,
                                        error);
  });
  Ref<AtspiAccessible> first;
  if (matches == nullptr) return first;
  for (guint i = 0; i < matches->len; ++i) {
    auto* match = g_array_index(matches, AtspiAccessible*, i);
    if (i == 0) first = Ref<AtspiAccessible>(match);
    else g_object_unref(match);
  }
  g_array_free(matches, TRUE);
  return first;
}

}  // namespace

std::map<uint32_t, std::vector<WindowDocument>> ReadDocumentAddresses(const std::vector<uint32_t>& processIds,
                                                                      Clock::time_point deadline) {
  std::map<uint32_t, std::vector<WindowDocument>> documents;
  auto budgetUsed = [deadline] { return Clock::now() >= deadline; };
  const std::map<uint32_t, std::vector<Ref<AtspiAccessible>>> applications = ApplicationsOf(processIds);
  for (uint32_t processId : processIds) {
    if (budgetUsed()) break;
    Contact contact(processId);
    for (const Ref<AtspiAccessible>& application : applications.at(processId)) {
      const gint count =
          contact.Ask([&](GError** error) { return atspi_accessible_get_child_count(application.get(), error); });
      for (gint i = 0; i < count && !contact.Lost() && !budgetUsed(); ++i) {
        Ref<AtspiAccessible> window(contact.Ask(
            [&](GError** error) { return atspi_accessible_get_child_at_index(application.get(), i, error); }));
        if (!window) continue;
        std::string title =
            TakeText(contact.Ask([&](GError** error) { return atspi_accessible_get_name(window.get(), error); }));
        if (title.empty() || contact.Lost()) continue;
        std::string url = AddressOf(contact, window.get());
        if (url.empty()) {
          Ref<AtspiAccessible> document = FirstDocumentIn(contact, window.get());
          if (document && !contact.Lost()) url = AddressOf(contact, document.get());
        }
        if (!url.empty()) documents[processId].push_back(WindowDocument{std::move(title), std::move(url)});
      }
      if (contact.Lost() || budgetUsed()) break;
    }
  }
  return documents;
}

}  // namespace atspi
