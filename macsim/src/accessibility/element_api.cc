// The accessibility interface's element operations: application elements,
// messaging time-outs and attribute reads, answered from the described trees.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/clock.h"
#include "elements.h"
#include "reset.h"

namespace {

using macsim::Cast;
using macsim::accessibility::Application;
using macsim::control::accessibility::AttributeValue;
using macsim::control::accessibility::ElementSpec;

float TimeoutOf(const __AXUIElement* element) {
  const float timeout = element->timeoutSeconds.load();
  return timeout > 0 ? timeout : macsim::control::accessibility::kDefaultMessagingTimeout;
}

std::atomic<int> g_inFlight{0};
std::atomic<uint64_t> g_overlapping{0};
std::atomic<bool> g_overlapReported{false};

const bool g_registered = macsim::RegisterReset([] {
  g_overlapping.store(0);
  g_overlapReported.store(false);
});

// An attribute request from its start to its answer. Accessibility is to be
// used from one thread; a request that starts while another is in flight is
// counted and reported.
class RequestInFlight {
 public:
  RequestInFlight() {
    if (g_inFlight.fetch_add(1) == 0) return;
    g_overlapping.fetch_add(1);
    if (!g_overlapReported.exchange(true)) {
      std::fprintf(stderr, "macsim: misuse: two accessibility requests in flight at once\n");
    }
  }
  ~RequestInFlight() { g_inFlight.fetch_sub(1); }
  RequestInFlight(const RequestInFlight&) = delete;
  RequestInFlight& operator=(const RequestInFlight&) = delete;
};

std::string LabelOf(const __AXUIElement* element) { return element->node == nullptr ? "" : element->node->label; }

// Waits on the machine's clock: a real sleep, or on the manual clock a step
// forward, so that tests of time budgets need not wait.
void Wait(double seconds) {
  const auto nanoseconds = static_cast<uint64_t>(seconds * 1e9);
  if (macsim::clock::IsManual()) {
    macsim::clock::SetManualNow(macsim::clock::Now() + nanoseconds);
  } else {
    std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds));
  }
}

// What every request goes through before it is answered: the trust check,
// the log, the element's latency against its time-out, and whether the
// element still exists.
AXError Respond(const __AXUIElement* element, std::vector<std::string> attributes, bool set = false) {
  // An untrusted process gets no messaging at all, as on a Mac.
  if (!AXIsProcessTrusted()) return kAXErrorAPIDisabled;
  const float timeout = TimeoutOf(element);
  macsim::accessibility::LogRequest({LabelOf(element), std::move(attributes), timeout, set});
  if (element->application == nullptr) return kAXErrorCannotComplete;
  const double latency = element->node->latencySeconds;
  const double wait = std::min<double>(latency, timeout);
  if (wait > 0) Wait(wait);
  if (latency > timeout) return kAXErrorCannotComplete;
  if (element->application->stale.load()) return kAXErrorInvalidUIElement;
  return kAXErrorSuccess;
}

const AttributeValue* FindAttribute(const ElementSpec& node, const std::string& name) {
  for (const auto& [attribute, value] : node.attributes) {
    if (attribute == name) return &value;
  }
  return nullptr;
}

CFTypeRef Placeholder(AXError error) { return AXValueCreate(kAXValueTypeAXError, &error); }

// A new value owned by the caller, or the error that reading it gives. A
// value a caller set is read back; a tree built on request has no children
// until it was asked for.
AXError CopyValue(const __AXUIElement* element, const std::string& name, CFTypeRef* out) {
  const Application& application = *element->application;
  const std::optional<AttributeValue> stored = application.Stored(element->node, name);
  const AttributeValue* value = stored ? &*stored : FindAttribute(*element->node, name);
  if (value == nullptr) return kAXErrorAttributeUnsupported;
  if (name == "AXChildren" && value->kind == AttributeValue::Kind::kElements && !application.TreeOpen()) {
    *out = new __CFArray({});
    return kAXErrorSuccess;
  }
  switch (value->kind) {
    case AttributeValue::Kind::kText:
      *out = new __CFString(value->text, value->convertible);
      return kAXErrorSuccess;
    case AttributeValue::Kind::kUrl:
      *out = new __CFURL(new __CFString(value->text));
      return kAXErrorSuccess;
    case AttributeValue::Kind::kNumber:
      *out = new __CFNumber(value->first);
      return kAXErrorSuccess;
    case AttributeValue::Kind::kBoolean:
      *out = CFRetain(value->flag ? kCFBooleanTrue : kCFBooleanFalse);
      return kAXErrorSuccess;
    case AttributeValue::Kind::kPoint: {
      const CGPoint point{value->first, value->second};
      *out = AXValueCreate(kAXValueTypeCGPoint, &point);
      return kAXErrorSuccess;
    }
    case AttributeValue::Kind::kSize: {
      const CGSize size{value->first, value->second};
      *out = AXValueCreate(kAXValueTypeCGSize, &size);
      return kAXErrorSuccess;
    }
    case AttributeValue::Kind::kElements: {
      std::vector<CFTypeRef> elements;
      elements.reserve(value->elements.size());
      for (const ElementSpec& child : value->elements) elements.push_back(new __AXUIElement(element->application, &child));
      *out = new __CFArray(std::move(elements));
      return kAXErrorSuccess;
    }
    case AttributeValue::Kind::kError:
      return value->error;
  }
  return kAXErrorFailure;
}

bool NameOf(CFTypeRef attribute, std::string* name) {
  const __CFString* string = Cast<__CFString>(attribute);
  if (string == nullptr) return false;
  *name = string->utf8;
  return true;
}

// The value a caller sets, as the described trees hold values: booleans,
// numbers and text; other kinds are refused.
std::optional<AttributeValue> SetValueOf(CFTypeRef value) {
  if (const __CFBoolean* flag = Cast<__CFBoolean>(value)) return macsim::control::accessibility::Flag(flag->value);
  if (const __CFNumber* number = Cast<__CFNumber>(value)) return macsim::control::accessibility::Number(number->value);
  if (const __CFString* text = Cast<__CFString>(value)) return macsim::control::accessibility::Text(text->utf8);
  return std::nullopt;
}

// What setting the attribute answers: the described answer for a settable
// one, else unsupported.
AXError SettingAnswer(const ElementSpec& node, const std::string& name) {
  for (const auto& [attribute, answer] : node.settable) {
    if (attribute == name) return answer;
  }
  return kAXErrorAttributeUnsupported;
}

}  // namespace

extern "C" {

CFTypeID AXUIElementGetTypeID(void) { return static_cast<CFTypeID>(macsim::TypeId::kAxElement); }

AXUIElementRef AXUIElementCreateApplication(pid_t pid) {
  macsim::accessibility::LogCreation(pid);
  macsim::accessibility::Lookup lookup = macsim::accessibility::FindApplication(pid);
  if (!lookup.creatable) return nullptr;
  const ElementSpec* root = lookup.application == nullptr ? nullptr : &lookup.application->root;
  return new __AXUIElement(std::move(lookup.application), root);
}

AXError AXUIElementSetMessagingTimeout(AXUIElementRef element, float timeoutInSeconds) {
  const __AXUIElement* e = Cast<__AXUIElement>(element);
  if (e == nullptr || !(timeoutInSeconds >= 0)) return kAXErrorIllegalArgument;
  const_cast<__AXUIElement*>(e)->timeoutSeconds.store(timeoutInSeconds);
  return kAXErrorSuccess;
}

AXError AXUIElementCopyAttributeValue(AXUIElementRef element, CFStringRef attribute, CFTypeRef* value) {
  const __AXUIElement* e = Cast<__AXUIElement>(element);
  std::string name;
  if (e == nullptr || value == nullptr || !NameOf(attribute, &name)) return kAXErrorIllegalArgument;
  *value = nullptr;
  const RequestInFlight inFlight;
  const AXError responded = Respond(e, {name});
  if (responded != kAXErrorSuccess) return responded;
  return CopyValue(e, name, value);
}

AXError AXUIElementSetAttributeValue(AXUIElementRef element, CFStringRef attribute, CFTypeRef value) {
  const __AXUIElement* e = Cast<__AXUIElement>(element);
  std::string name;
  if (e == nullptr || value == nullptr || !NameOf(attribute, &name)) return kAXErrorIllegalArgument;
  std::optional<AttributeValue> converted = SetValueOf(value);
  if (!converted) return kAXErrorIllegalArgument;
  const RequestInFlight inFlight;
  const AXError responded = Respond(e, {name}, true);
  if (responded != kAXErrorSuccess) return responded;
  const AXError answer = SettingAnswer(*e->node, name);
  if (answer != kAXErrorSuccess) return answer;
  e->application->Store(e->node, name, std::move(*converted));
  return kAXErrorSuccess;
}

AXError AXUIElementCopyMultipleAttributeValues(AXUIElementRef element, CFArrayRef attributes,
                                               AXCopyMultipleAttributeOptions options, CFArrayRef* values) {
  const __AXUIElement* e = Cast<__AXUIElement>(element);
  const __CFArray* names = Cast<__CFArray>(attributes);
  if (e == nullptr || names == nullptr || values == nullptr) return kAXErrorIllegalArgument;
  *values = nullptr;
  std::vector<std::string> nameList;
  for (CFTypeRef attribute : names->values) {
    std::string name;
    if (!NameOf(attribute, &name)) return kAXErrorIllegalArgument;
    nameList.push_back(std::move(name));
  }
  const RequestInFlight inFlight;
  const AXError responded = Respond(e, nameList);
  if (responded != kAXErrorSuccess) return responded;
  if (e->node->multipleReadError != kAXErrorSuccess) return e->node->multipleReadError;

  std::vector<CFTypeRef> entries;
  for (const std::string& name : nameList) {
    CFTypeRef value = nullptr;
    const AXError error = CopyValue(e, name, &value);
    if (error != kAXErrorSuccess && (options & kAXCopyMultipleAttributeOptionStopOnError) != 0) {
      for (CFTypeRef entry : entries) CFRelease(entry);
      return error;
    }
    entries.push_back(error == kAXErrorSuccess ? value : Placeholder(error));
  }
  if (e->node->multipleReadCount) {
    const size_t count = *e->node->multipleReadCount;
    while (entries.size() > count) {
      CFRelease(entries.back());
      entries.pop_back();
    }
    while (entries.size() < count) entries.push_back(Placeholder(kAXErrorNoValue));
  }
  *values = new __CFArray(std::move(entries));
  return kAXErrorSuccess;
}

}  // extern "C"

namespace macsim::control::accessibility {

uint64_t OverlappingRequestCount() { return g_overlapping.load(); }

}  // namespace macsim::control::accessibility
