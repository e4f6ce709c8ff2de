// CoreFoundation objects of the simulated machine.
#include <cstring>

#include "data_copies.h"
#include "misuse.h"
#include "object.h"
#include "utf.h"

using macsim::AsObject;
using macsim::AsRef;
using macsim::Cast;

namespace {

__CFBoolean* MakeImmortalBoolean(bool value) {
  auto* boolean = new __CFBoolean(value);
  boolean->MakeImmortal();
  return boolean;
}

// Identity settles it for objects of any type; beyond that only strings compare by content, byte
// for byte. Two separate number objects holding 5 are therefore different keys, while two separate
// strings "a" are the same key.
bool SameKey(CFTypeRef a, CFTypeRef b) {
  if (a == b) return true;
  const __CFString* left = Cast<__CFString>(a);
  const __CFString* right = Cast<__CFString>(b);
  return left != nullptr && right != nullptr && left->utf8 == right->utf8;
}

}  // namespace

const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFBooleanRef kCFBooleanTrue = MakeImmortalBoolean(true);
const CFBooleanRef kCFBooleanFalse = MakeImmortalBoolean(false);
// The create functions below ignore their callback arguments and always retain, so these tables
// need no functions in them.
const CFArrayCallBacks kCFTypeArrayCallBacks = {0};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0};

// Takes over one reference per element: the caller must have retained each value already, and the
// destructor gives those references back.
__CFArray::__CFArray(std::vector<CFTypeRef> retainedValues)
    : Object(kType), values(std::move(retainedValues)) {}

__CFArray::~__CFArray() {
  // CFRelease aborts on null, so no null element may ever be stored; CFArrayCreate ensures this by
  // passing each value through CFRetain.
  for (CFTypeRef value : values) CFRelease(value);
}

__CFDictionary::__CFDictionary(std::vector<std::pair<CFTypeRef, CFTypeRef>> retainedEntries)
    : Object(kType), entries(std::move(retainedEntries)) {}

__CFDictionary::~__CFDictionary() {
  for (auto& [key, value] : entries) {
    CFRelease(key);
    CFRelease(value);
  }
}

extern "C" {

// NULL is a crash on a Mac ("this will cause a runtime error and your
// application will crash"); nil through the Objective-C forms stays legal.
CFTypeRef CFRetain(CFTypeRef object) {
  // AbortOnMisuse must not return, as the next line uses the object unconditionally.
  if (object == nullptr) macsim::AbortOnMisuse("CFRetain(NULL)");
  AsObject(object)->Retain();
  return object;
}

void CFRelease(CFTypeRef object) {
  if (object == nullptr) macsim::AbortOnMisuse("CFRelease(NULL)");
  AsObject(object)->Release();
}

CFIndex CFGetRetainCount(CFTypeRef object) {
  return object == nullptr ? 0 : AsObject(object)->RetainCount();
}

// Reports the object's own TypeId, the same enum the CF...GetTypeID functions below return, so
// callers can compare the two for equality.
CFTypeID CFGetTypeID(CFTypeRef object) {
  return object == nullptr ? 0 : static_cast<CFTypeID>(AsObject(object)->type());
}

CFTypeID CFStringGetTypeID(void) { return static_cast<CFTypeID>(macsim::TypeId::kString); }
CFTypeID CFArrayGetTypeID(void) { return static_cast<CFTypeID>(macsim::TypeId::kArray); }
CFTypeID CFNumberGetTypeID(void) { return static_cast<CFTypeID>(macsim::TypeId::kNumber); }
CFTypeID CFBooleanGetTypeID(void) { return static_cast<CFTypeID>(macsim::TypeId::kBoolean); }
CFTypeID CFURLGetTypeID(void) { return static_cast<CFTypeID>(macsim::TypeId::kUrl); }
CFTypeID CFDictionaryGetTypeID(void) { return static_cast<CFTypeID>(macsim::TypeId::kDictionary); }
CFTypeID CFDataGetTypeID(void) { return static_cast<CFTypeID>(macsim::TypeId::kData); }

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding) {
  if (text == nullptr || encoding != kCFStringEncodingUTF8) return nullptr;
  // Rejecting malformed bytes here keeps them out of the later UTF-16 length count and the copies
  // handed back to callers.
  if (!macsim::IsValidUtf8(text, std::strlen(text))) return nullptr;
  return new __CFString(text);
}

// Counts UTF-16 units, not bytes: "é" is two bytes but one unit, and an emoji of four bytes is two
// units.
CFIndex CFStringGetLength(CFStringRef string) {
  const __CFString* s = Cast<__CFString>(string);
  return s == nullptr ? 0 : static_cast<CFIndex>(macsim::Utf16Length(s->utf8));
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
  // Three UTF-8 bytes per UTF-16 unit at most; kCFNotFound when that overflows.
  if (encoding != kCFStringEncodingUTF8 || length < 0) return kCFNotFound;
  // Dividing the largest signed long by 3 tests the limit without performing the multiplication
  // that could overflow. The result leaves out the terminator: length 5 gives 15, so a caller
  // needs a 16-byte buffer.
  if (length > (static_cast<CFIndex>(~0ul >> 1) / 3)) return kCFNotFound;
  return length * 3;
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding) {
  const __CFString* s = Cast<__CFString>(string);
  if (s == nullptr || buffer == nullptr || encoding != kCFStringEncodingUTF8) return false;
  // A string marked as not convertible fails however large the buffer is, so callers must handle
  // false even after sizing it correctly.
  if (!s->convertible) return false;
  // The sign is tested first because a negative size would turn into a huge size_t. "abc" needs 4
  // bytes; with 3 the call fails and leaves the buffer untouched.
  if (bufferSize < 0 || static_cast<size_t>(bufferSize) < s->utf8.size() + 1) return false;
  std::memcpy(buffer, s->utf8.data(), s->utf8.size());
  buffer[s->utf8.size()] = '\0';
  return true;
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex count, const CFArrayCallBacks*) {
  std::vector<CFTypeRef> retained;
  // A negative count must not reach the cast; it reserves nothing, skips the loop and yields an
  // empty array.
  retained.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (CFIndex i = 0; i < count; ++i) retained.push_back(CFRetain(values[i]));
  return new __CFArray(std::move(retained));
}

CFIndex CFArrayGetCount(CFArrayRef array) {
  const __CFArray* a = Cast<__CFArray>(array);
  return a == nullptr ? 0 : static_cast<CFIndex>(a->values.size());
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
  const __CFArray* a = Cast<__CFArray>(array);
  if (a == nullptr || index < 0 || static_cast<size_t>(index) >= a->values.size()) return nullptr;
  // Borrowed, not retained: the array's reference keeps the element alive, so a caller that
  // outlives the array must retain it.
  return a->values[static_cast<size_t>(index)];
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* value) {
  if (value == nullptr) return nullptr;
  switch (type) {
    case kCFNumberSInt32Type: return new __CFNumber(*static_cast<const int32_t*>(value));
    // Numbers are held as double, so 64-bit integers are exact only up to 2^53: 9007199254740993
    // is stored as 9007199254740992.
    case kCFNumberSInt64Type: return new __CFNumber(static_cast<double>(*static_cast<const int64_t*>(value)));
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType: return new __CFNumber(*static_cast<const double*>(value));
    default: return nullptr;
  }
}

// The type describes what the output pointer refers to and need not match the one used at
// creation: a number made from the double 2.0 reads back as the int32 2.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value) {
  const __CFNumber* n = Cast<__CFNumber>(number);
  if (n == nullptr || value == nullptr) return false;
  switch (type) {
    case kCFNumberSInt32Type: *static_cast<int32_t*>(value) = static_cast<int32_t>(n->value); return true;
    case kCFNumberSInt64Type: *static_cast<int64_t*>(value) = static_cast<int64_t>(n->value); return true;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType: *static_cast<double*>(value) = n->value; return true;
    default: return false;
  }
}

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
  const __CFBoolean* b = Cast<__CFBoolean>(boolean);
  return b != nullptr && b->value;
}

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef string, CFURLRef) {
  if (Cast<__CFString>(string) == nullptr) return nullptr;
  // The retain gives the URL a reference of its own, separate from the caller's. The text is not
  // parsed, and the base URL is ignored.
  return new __CFURL(static_cast<CFStringRef>(CFRetain(string)));
}

CFStringRef CFURLGetString(CFURLRef url) {
  const __CFURL* u = Cast<__CFURL>(url);
  return u == nullptr ? nullptr : u->absoluteString;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex count,
                                   const CFDictionaryKeyCallBacks*, const CFDictionaryValueCallBacks*) {
  std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;
  // Entries keep the given order and duplicates are not merged: for "a" to x and "a" to y the
  // count is 2, and a lookup finds x, the first match.
  for (CFIndex i = 0; i < count; ++i) entries.emplace_back(CFRetain(keys[i]), CFRetain(values[i]));
  return new __CFDictionary(std::move(entries));
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary) {
  const __CFDictionary* d = Cast<__CFDictionary>(dictionary);
  return d == nullptr ? 0 : static_cast<CFIndex>(d->entries.size());
}

const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key) {
  const __CFDictionary* d = Cast<__CFDictionary>(dictionary);
  if (d == nullptr) return nullptr;
  for (auto& [k, v] : d->entries) {
    if (SameKey(k, key)) return v;
  }
  return nullptr;
}

CFDataRef CFDataCreate(CFAllocatorRef, const uint8_t* bytes, CFIndex length) {
  // A null pointer is fine for length 0, which makes an empty object. Negative lengths must stop
  // here, before the cast below would add a huge amount to the byte count.
  if (length < 0 || (length > 0 && bytes == nullptr)) return nullptr;
  macsim::CountBytesCopiedIntoData(static_cast<size_t>(length));
  return new __CFData(std::vector<uint8_t>(bytes, bytes + length));
}

CFIndex CFDataGetLength(CFDataRef data) {
  const __CFData* d = Cast<__CFData>(data);
  return d == nullptr ? 0 : static_cast<CFIndex>(d->bytes.size());
}

const uint8_t* CFDataGetBytePtr(CFDataRef data) {
  const __CFData* d = Cast<__CFData>(data);
  // Empty data gives null explicitly, because vector::data() on an empty vector may or may not be
  // null. Otherwise the pointer is borrowed from the object and must not be used after its
  // release.
  return d == nullptr || d->bytes.empty() ? nullptr : d->bytes.data();
}

}  // extern "C"
