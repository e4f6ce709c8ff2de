// The described applications, by process id, and the logs of what was asked.
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "elements.h"
#include "bounded_log.h"
#include "reset.h"

namespace macsim::accessibility {
namespace {

using control::accessibility::Request;

// Keeps the described applications and the record of what was asked of them. The control functions
// swap whole Application objects in and out of the map, while lookups hand out shared pointers, so
// an element keeps its tree alive after the entry is gone. A tree is marked stale before it leaves
// the map, and requests on its elements then answer kAXErrorInvalidUIElement. Values that callers
// set sit in each application behind its own mutex. SetApplication takes that mutex while holding
// g_mutex, so code holding an application's mutex must not take g_mutex.
std::mutex g_mutex;
// All guarded by g_mutex.
std::map<pid_t, std::shared_ptr<const Application>> g_applications;
// Independent of g_applications: a pid may be listed here whether or not it is described.
std::set<pid_t> g_notCreatable;
std::vector<pid_t> g_creations;
std::vector<Request> g_requests;

void ClearLogsLocked() {
  g_creations.clear();
  g_requests.clear();
}

// Elements from before the reset may still share these trees, so each is marked stale before the
// map lets go of it.
const bool g_registered = RegisterReset([] {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto& [pid, application] : g_applications) application->stale.store(true);
  g_applications.clear();
  g_notCreatable.clear();
  ClearLogsLocked();
});

}  // namespace

void Application::Store(const ElementSpec* node, const std::string& name, AttributeValue value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  stored_[{node, name}] = std::move(value);
}

// Returns a copy, so the caller needs no lock. Without a stored value, CopyValue falls back to the
// described attribute.
std::optional<AttributeValue> Application::Stored(const ElementSpec* node, const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = stored_.find({node, name});
  if (found == stored_.end()) return std::nullopt;
  return found->second;
}

// Only a stored boolean true on the root opens the tree; a stored number 1 does not. Storing false
// closes it again unless the other name still holds true.
bool Application::TreeOpen() const {
  if (!root.treeOnRequest) return true;
  for (const char* name : {"AXManualAccessibility", "AXEnhancedUserInterface"}) {
    std::optional<AttributeValue> value = Stored(&root, name);
    if (value && value->kind == AttributeValue::Kind::kBoolean && value->flag) return true;
  }
  return false;
}

// Keys hold node addresses, so only the root's entries can be carried over, re-keyed from the old
// root to the new one; those of deeper nodes point into the replaced tree. scoped_lock takes both
// mutexes without deadlock, but the two applications must be distinct.
void Application::KeepApplicationSettings(const Application& replaced) const {
  std::scoped_lock lock(mutex_, replaced.mutex_);
  for (const auto& [key, value] : replaced.stored_) {
    if (key.first == &replaced.root) stored_[{&root, key.second}] = value;
  }
}

// An undescribed pid gives a null application that is still creatable: its element is made, and
// requests on it answer kAXErrorCannotComplete.
Lookup FindApplication(pid_t pid) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Lookup lookup;
  auto found = g_applications.find(pid);
  if (found != g_applications.end()) lookup.application = found->second;
  lookup.creatable = g_notCreatable.count(pid) == 0;
  return lookup;
}

void LogCreation(pid_t pid) {
  std::lock_guard<std::mutex> lock(g_mutex);
  AppendToLog(g_creations, pid);
}

void LogRequest(Request request) {
  std::lock_guard<std::mutex> lock(g_mutex);
  AppendToLog(g_requests, std::move(request));
}

}  // namespace macsim::accessibility

namespace macsim::control::accessibility {

namespace {

AttributeValue Of(AttributeValue::Kind kind) {
  AttributeValue value;
  value.kind = kind;
  return value;
}

}  // namespace

AttributeValue Text(std::string text, bool convertible) {
  AttributeValue value = Of(AttributeValue::Kind::kText);
  value.text = std::move(text);
  value.convertible = convertible;
  return value;
}

AttributeValue Url(std::string absoluteString) {
  AttributeValue value = Of(AttributeValue::Kind::kUrl);
  value.text = std::move(absoluteString);
  return value;
}

AttributeValue Number(double number) {
  AttributeValue value = Of(AttributeValue::Kind::kNumber);
  value.first = number;
  return value;
}

AttributeValue Flag(bool flag) {
  AttributeValue value = Of(AttributeValue::Kind::kBoolean);
  value.flag = flag;
  return value;
}

AttributeValue Point(double x, double y) {
  AttributeValue value = Of(AttributeValue::Kind::kPoint);
  value.first = x;
  value.second = y;
  return value;
}

AttributeValue Size(double width, double height) {
  AttributeValue value = Of(AttributeValue::Kind::kSize);
  value.first = width;
  value.second = height;
  return value;
}

AttributeValue Elements(std::vector<ElementSpec> elements) {
  AttributeValue value = Of(AttributeValue::Kind::kElements);
  value.elements = std::move(elements);
  return value;
}

AttributeValue Unreadable(AXError error) {
  AttributeValue value = Of(AttributeValue::Kind::kError);
  value.error = error;
  return value;
}

// Overwrites in place, so a name set twice keeps its first position and its last value. Returns
// the node so that calls can be chained.
ElementSpec& ElementSpec::Set(const std::string& name, AttributeValue value) {
  for (auto& [existing, current] : attributes) {
    if (existing == name) {
      current = std::move(value);
      return *this;
    }
  }
  attributes.emplace_back(name, std::move(value));
  return *this;
}

void SetApplication(pid_t pid, ElementSpec application) {
  auto replacement = std::make_shared<const macsim::accessibility::Application>(pid, std::move(application));
  std::lock_guard<std::mutex> lock(macsim::accessibility::g_mutex);
  auto& slot = macsim::accessibility::g_applications[pid];
  // The map's operator[] leaves a null slot for a new pid, so only a replacement has settings to
  // carry over.
  if (slot) {
    slot->stale.store(true);
    replacement->KeepApplicationSettings(*slot);
  }
  slot = std::move(replacement);
}

void RemoveApplication(pid_t pid) {
  std::lock_guard<std::mutex> lock(macsim::accessibility::g_mutex);
  auto found = macsim::accessibility::g_applications.find(pid);
  if (found == macsim::accessibility::g_applications.end()) return;
  found->second->stale.store(true);
  macsim::accessibility::g_applications.erase(found);
}

void SetApplicationElementCreatable(pid_t pid, bool creatable) {
  std::lock_guard<std::mutex> lock(macsim::accessibility::g_mutex);
  if (creatable) {
    macsim::accessibility::g_notCreatable.erase(pid);
  } else {
    macsim::accessibility::g_notCreatable.insert(pid);
  }
}

std::vector<pid_t> ApplicationElementCreations() {
  std::lock_guard<std::mutex> lock(macsim::accessibility::g_mutex);
  return macsim::accessibility::g_creations;
}

std::vector<Request> Requests() {
  std::lock_guard<std::mutex> lock(macsim::accessibility::g_mutex);
  return macsim::accessibility::g_requests;
}

void ClearRequests() {
  std::lock_guard<std::mutex> lock(macsim::accessibility::g_mutex);
  macsim::accessibility::ClearLogsLocked();
}

}  // namespace macsim::control::accessibility
