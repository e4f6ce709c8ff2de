// Foundation's objects are the CoreFoundation ones; these are its messages.
#include <cstdlib>
#include <cstring>

#include "data_copies.h"
#include "macsim/Foundation.h"
#include "misuse.h"
#include "object.h"
#include "utf.h"

// Messages to nil do nothing.
id NSObject_retain(id object) { return object == nullptr ? nullptr : CFRetain(object); }

void NSObject_release(id object) {
  if (object != nullptr) CFRelease(object);
}

id NSObject_autorelease(id object) {
  macsim::Autorelease(macsim::AsObject(object));
  return object;
}

NSString* NSString_stringWithUTF8String(const char* text) {
  // NSInvalidArgumentException on a Mac, with no caller here to catch it.
  if (text == nullptr) macsim::AbortOnMisuse("+[NSString stringWithUTF8String:] with NULL");
  if (!macsim::IsValidUtf8(text, std::strlen(text))) return nullptr;
  auto* string = new __CFString(text);
  macsim::Autorelease(string);
  return string;
}

const char* NSString_UTF8String(const NSString* string) {
  if (string == nullptr || !string->convertible) return nullptr;
  return string->utf8.c_str();
}

NSUInteger NSString_length(const NSString* string) {
  return string == nullptr ? 0 : macsim::Utf16Length(string->utf8);
}

NSUInteger NSArray_count(const NSArray* array) { return array == nullptr ? 0 : array->values.size(); }

id NSArray_objectAtIndex(const NSArray* array, NSUInteger index) {
  // Out of range raises NSRangeException on a Mac; there is no caller to catch it.
  if (array == nullptr || index >= array->values.size()) std::abort();
  return array->values[index];
}

NSMutableArray* NSMutableArray_alloc_initWithCapacity(NSUInteger capacity) {
  // The capacity is a hint, as in Foundation: a huge one (a sparse array's
  // length) must not turn into a huge allocation.
  constexpr NSUInteger kMostReserved = 4096;
  std::vector<CFTypeRef> values;
  values.reserve(capacity < kMostReserved ? capacity : kMostReserved);
  return new __CFArray(std::move(values));
}

void NSMutableArray_addObject(NSMutableArray* array, id object) {
  if (array == nullptr) return;
  if (object == nullptr) std::abort();  // NSInvalidArgumentException on a Mac
  array->values.push_back(CFRetain(object));
}

NSData* NSData_dataWithBytes_length(const void* bytes, NSUInteger length) {
  const auto* first = static_cast<const uint8_t*>(bytes);
  macsim::CountBytesCopiedIntoData(length);
  auto* data = new __CFData(length == 0 ? std::vector<uint8_t>() : std::vector<uint8_t>(first, first + length));
  macsim::Autorelease(data);
  return data;
}

NSUInteger NSData_length(const NSData* data) { return data == nullptr ? 0 : data->bytes.size(); }

const void* NSData_bytes(const NSData* data) {
  return data == nullptr || data->bytes.empty() ? nullptr : data->bytes.data();
}

NSString* NSURL_absoluteString(const NSURL* url) {
  return url == nullptr ? nullptr : const_cast<NSString*>(url->absoluteString);
}
