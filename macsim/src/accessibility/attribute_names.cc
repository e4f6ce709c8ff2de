// The attribute-name constants, alive for the whole process like CFSTR ones.
#include "macsim/ApplicationServices.h"
#include "object.h"

namespace {

CFStringRef Constant(const char* text) {
  auto* string = new __CFString(text);
  string->MakeImmortal();
  return string;
}

}  // namespace

const CFStringRef kAXWindowsAttribute = Constant("AXWindows");
const CFStringRef kAXChildrenAttribute = Constant("AXChildren");
const CFStringRef kAXRoleAttribute = Constant("AXRole");
const CFStringRef kAXDescriptionAttribute = Constant("AXDescription");
const CFStringRef kAXTitleAttribute = Constant("AXTitle");
const CFStringRef kAXIdentifierAttribute = Constant("AXIdentifier");
const CFStringRef kAXValueAttribute = Constant("AXValue");
const CFStringRef kAXPositionAttribute = Constant("AXPosition");
const CFStringRef kAXSizeAttribute = Constant("AXSize");
const CFStringRef kAXDocumentAttribute = Constant("AXDocument");
