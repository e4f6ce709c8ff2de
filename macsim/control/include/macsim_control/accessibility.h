// Other applications as the accessibility interface sees them. Each
// application, found by process id, is one element tree described in full
// and replaced as a whole; elements handed out before a replacement become
// invalid, as those of a window that closed. Every request is logged, so a
// test can see what was asked, of which element and with which time-out.
// Nothing is set up after a reset.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "macsim/ApplicationServices.h"

namespace macsim::control::accessibility {

struct ElementSpec;

// One attribute's answer.
struct AttributeValue {
  enum class Kind { kText, kUrl, kNumber, kBoolean, kPoint, kSize, kElements, kError };
  Kind kind = Kind::kText;
  std::string text;          // kText; kUrl: its absolute string
  bool convertible = true;   // kText: false gives a string without a UTF-8 form
  double first = 0;          // kNumber: the number; kPoint: x; kSize: width
  double second = 0;         // kPoint: y; kSize: height
  bool flag = false;         // kBoolean
  std::vector<ElementSpec> elements;  // kElements: an array of elements
  AXError error = kAXErrorSuccess;    // kError: reading the attribute fails with it
};

AttributeValue Text(std::string text, bool convertible = true);
AttributeValue Url(std::string absoluteString);
AttributeValue Number(double value);
AttributeValue Flag(bool value);
AttributeValue Point(double x, double y);
AttributeValue Size(double width, double height);
AttributeValue Elements(std::vector<ElementSpec> elements);
AttributeValue Unreadable(AXError error);

// The usual default of the accessibility interface, for elements whose
// messaging time-out was never set.
constexpr float kDefaultMessagingTimeout = 6.0f;

struct ElementSpec {
  std::string label;  // names the element in the request log
  // Only the attributes listed exist; reading another one fails with
  // kAXErrorAttributeUnsupported (a placeholder in multi-attribute reads).
  std::vector<std::pair<std::string, AttributeValue>> attributes;
  // Each request waits min(latency, messaging time-out) on the machine's
  // clock; when the latency is longer than the time-out the request then
  // fails with kAXErrorCannotComplete. On the manual clock the wait moves the
  // clock forward at once instead of sleeping.
  double latencySeconds = 0;
  AXError multipleReadError = kAXErrorSuccess;  // non-zero: multi-attribute reads fail with it
  std::optional<size_t> multipleReadCount;      // multi-attribute reads answer this many entries
  // Attributes a caller may set, each with what setting it answers
  // (kAXErrorSuccess: the value is kept and read back from then on). Setting
  // any other attribute fails with kAXErrorAttributeUnsupported.
  std::vector<std::pair<std::string, AXError>> settable;
  // On the application element only: every element's "AXChildren" reads as
  // an empty array until "AXManualAccessibility" or "AXEnhancedUserInterface"
  // has been set to true on the application element, as a Chromium or
  // Electron application keeps its tree closed until an assistive
  // application asks for it. Its windows are listed all the same.
  bool treeOnRequest = false;

  // Sets an attribute, replacing one of the same name.
  ElementSpec& Set(const std::string& name, AttributeValue value);
};

// The application element of a process: its attributes (usually "AXWindows")
// describe the whole tree. What callers set on the application element of a
// replaced tree stays set; RemoveApplication forgets it.
void SetApplication(pid_t pid, ElementSpec application);
void RemoveApplication(pid_t pid);
// Whether AXUIElementCreateApplication gives an element for that process.
// A process without an application still gets one, whose requests fail
// with kAXErrorCannotComplete, as for a process that does not answer.
void SetApplicationElementCreatable(pid_t pid, bool creatable);

struct Request {
  std::string element;                  // the element's label
  std::vector<std::string> attributes;  // one name, or the names of a multi-attribute read
  float timeoutSeconds;                 // the element's messaging time-out when asked
  bool set = false;                     // a setting request rather than a read
};

// Process ids given to AXUIElementCreateApplication, in call order.
std::vector<pid_t> ApplicationElementCreations();
// Attribute requests in call order; the log keeps the first 100000.
std::vector<Request> Requests();
// Forgets both logs.
void ClearRequests();

// Attribute requests that began while another was still in flight, from any
// thread, since the last reset. Accessibility is to be used from one thread:
// each such request is misuse, also reported on stderr (once per reset).
uint64_t OverlappingRequestCount();

}  // namespace macsim::control::accessibility
