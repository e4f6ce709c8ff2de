// Accessibility values: points, sizes and the error placeholders of
// multi-attribute reads.
#include <cstring>

#include "elements.h"

using macsim::Cast;

extern "C" {

// Boxes a point, a size or an error code in a typed object and copies it out again. AXValueCreate
// fills only the field that matches the type, and AXValueGetValue reads that field back only when
// asked for the same type, so no caller gets bytes of another kind.
CFTypeID AXValueGetTypeID(void) { return static_cast<CFTypeID>(macsim::TypeId::kAxValue); }

AXValueRef AXValueCreate(AXValueType type, const void* value) {
  if (value == nullptr) return nullptr;
  auto* created = new __AXValue(type);
  switch (type) {
    case kAXValueTypeCGPoint: std::memcpy(&created->point, value, sizeof(CGPoint)); break;
    case kAXValueTypeCGSize: std::memcpy(&created->size, value, sizeof(CGSize)); break;
    case kAXValueTypeAXError: std::memcpy(&created->error, value, sizeof(AXError)); break;
    // The object is allocated before its type is checked, so this branch must release it or it
    // would leak.
    default:
      // Rectangles and ranges are not needed by anything this machine runs.
      created->Release();
      return nullptr;
  }
  return created;
}

AXValueType AXValueGetType(AXValueRef value) {
  const __AXValue* v = Cast<__AXValue>(value);
  return v == nullptr ? kAXValueTypeIllegal : v->valueType;
}

Boolean AXValueGetValue(AXValueRef value, AXValueType type, void* valuePtr) {
  const __AXValue* v = Cast<__AXValue>(value);
  // On a mismatch the caller's buffer stays untouched: asking a point for its size returns false
  // and writes nothing.
  if (v == nullptr || valuePtr == nullptr || v->valueType != type) return false;
  switch (type) {
    case kAXValueTypeCGPoint: std::memcpy(valuePtr, &v->point, sizeof(CGPoint)); return true;
    case kAXValueTypeCGSize: std::memcpy(valuePtr, &v->size, sizeof(CGSize)); return true;
    case kAXValueTypeAXError: std::memcpy(valuePtr, &v->error, sizeof(AXError)); return true;
    default: return false;
  }
}

}  // extern "C"
