// The Accessibility interface of ApplicationServices, as far as the system
// uses it: trust checks, application elements, attribute reads and values.
#pragma once

#include <sys/types.h>

#include "macsim/CoreFoundation.h"
#include "macsim/CoreGraphics.h"

extern "C" {

typedef const struct __AXUIElement* AXUIElementRef;
typedef const struct __AXValue* AXValueRef;
typedef uint32_t AXCopyMultipleAttributeOptions;

// AXError and AXValueType are typed enums, as on a Mac: an integer where one
// is expected does not compile.
enum AXError : int32_t {
  kAXErrorSuccess = 0,
  kAXErrorFailure = -25200,
  kAXErrorIllegalArgument = -25201,
  kAXErrorInvalidUIElement = -25202,
  kAXErrorCannotComplete = -25204,
  kAXErrorAttributeUnsupported = -25205,
  kAXErrorAPIDisabled = -25211,
  kAXErrorNoValue = -25212,
};

enum AXValueType : uint32_t {
  kAXValueTypeIllegal = 0,
  kAXValueTypeCGPoint = 1,
  kAXValueTypeCGSize = 2,
  kAXValueTypeCGRect = 3,
  kAXValueTypeCFRange = 4,
  kAXValueTypeAXError = 5,
};
// The older names are plain integers, which the value functions refuse.
static const uint32_t kAXValueIllegalType = kAXValueTypeIllegal;
static const uint32_t kAXValueCGPointType = kAXValueTypeCGPoint;
static const uint32_t kAXValueCGSizeType = kAXValueTypeCGSize;
static const uint32_t kAXValueCGRectType = kAXValueTypeCGRect;
static const uint32_t kAXValueCFRangeType = kAXValueTypeCFRange;
static const uint32_t kAXValueAXErrorType = kAXValueTypeAXError;

enum : AXCopyMultipleAttributeOptions { kAXCopyMultipleAttributeOptionStopOnError = 0x1 };

extern const CFStringRef kAXTrustedCheckOptionPrompt;

// Attribute names (CFSTR constants on the real system).
extern const CFStringRef kAXWindowsAttribute;
extern const CFStringRef kAXChildrenAttribute;
extern const CFStringRef kAXRoleAttribute;
extern const CFStringRef kAXDescriptionAttribute;
extern const CFStringRef kAXTitleAttribute;
extern const CFStringRef kAXIdentifierAttribute;
extern const CFStringRef kAXValueAttribute;
extern const CFStringRef kAXPositionAttribute;
extern const CFStringRef kAXSizeAttribute;
extern const CFStringRef kAXDocumentAttribute;

Boolean AXIsProcessTrusted(void);
Boolean AXIsProcessTrustedWithOptions(CFDictionaryRef options);

CFTypeID AXUIElementGetTypeID(void);
// A new application element owned by the caller, or null.
AXUIElementRef AXUIElementCreateApplication(pid_t pid);
AXError AXUIElementSetMessagingTimeout(AXUIElementRef element, float timeoutInSeconds);
// On success the value belongs to the caller.
AXError AXUIElementCopyAttributeValue(AXUIElementRef element,
                                      CFStringRef attribute,
                                      CFTypeRef* value);
// Sets an attribute the element lets callers set; the value is not taken.
AXError AXUIElementSetAttributeValue(AXUIElementRef element, CFStringRef attribute, CFTypeRef value);
// One entry per attribute name, in name order; an attribute that cannot be
// read gives a placeholder entry (an accessibility value of the error type).
AXError AXUIElementCopyMultipleAttributeValues(AXUIElementRef element,
                                               CFArrayRef attributes,
                                               AXCopyMultipleAttributeOptions options,
                                               CFArrayRef* values);

CFTypeID AXValueGetTypeID(void);
AXValueRef AXValueCreate(AXValueType type, const void* value);
AXValueType AXValueGetType(AXValueRef value);
Boolean AXValueGetValue(AXValueRef value, AXValueType type, void* valuePtr);

}  // extern "C"
