// The attribute-name constants, alive for the whole process like CFSTR ones.
#include "macsim/ApplicationServices.h"
#include "object.h"

using macsim::ImmortalString;

// Requests are matched by the text of these strings, not by their address: NameOf copies the UTF-8
// and compares it with the names in the described tree. Each text must therefore equal the
// described name exactly, including case.
const CFStringRef kAXWindowsAttribute = ImmortalString("AXWindows");
const CFStringRef kAXChildrenAttribute = ImmortalString("AXChildren");
const CFStringRef kAXRoleAttribute = ImmortalString("AXRole");
const CFStringRef kAXDescriptionAttribute = ImmortalString("AXDescription");
const CFStringRef kAXTitleAttribute = ImmortalString("AXTitle");
const CFStringRef kAXIdentifierAttribute = ImmortalString("AXIdentifier");
const CFStringRef kAXValueAttribute = ImmortalString("AXValue");
const CFStringRef kAXPositionAttribute = ImmortalString("AXPosition");
const CFStringRef kAXSizeAttribute = ImmortalString("AXSize");
const CFStringRef kAXDocumentAttribute = ImmortalString("AXDocument");
