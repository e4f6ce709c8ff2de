// The simulated machine's platform objects: one reference-counted base that
// every CoreFoundation-style object derives from, with a process-wide count of
// live objects so tests can show that a call released what it obtained.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "macsim/CoreFoundation.h"

namespace macsim {

enum class TypeId : CFTypeID {
  kString = 7,
  kArray = 19,
  kNumber = 22,
  kBoolean = 21,
  kUrl = 29,
  kDictionary = 18,
  kData = 20,
  kAxElement = 100,
  kAxValue = 101,
  kOther = 200,
};

class Object {
 public:
  explicit Object(TypeId type);
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  TypeId type() const { return type_; }
  void Retain() const { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() const;
  long RetainCount() const { return refs_.load(std::memory_order_relaxed); }

  // Objects that live for the whole process (the two booleans, constant
  // strings) are not counted as live and ignore retain and release.
  void MakeImmortal();

 private:
  const TypeId type_;
  mutable std::atomic<long> refs_{1};
  bool immortal_ = false;
};

// Every CFTypeRef the machine hands out points at an Object.
inline const Object* AsObject(CFTypeRef ref) { return static_cast<const Object*>(ref); }
inline CFTypeRef AsRef(const Object* object) { return static_cast<CFTypeRef>(object); }

// Typed view of a reference; null when the reference is null or of another type.
template <typename T>
const T* Cast(CFTypeRef ref) {
  const Object* object = AsObject(ref);
  if (object == nullptr || object->type() != T::kType) return nullptr;
  return static_cast<const T*>(object);
}

// Puts an object into the calling thread's innermost autorelease pool. With
// no pool open the object leaks and stays counted, as on the real system.
void Autorelease(const Object* object);

long LiveObjectCount();

}  // namespace macsim

struct __CFString : macsim::Object {
  static constexpr macsim::TypeId kType = macsim::TypeId::kString;
  explicit __CFString(std::string text, bool convertible = true)
      : Object(kType), utf8(std::move(text)), convertible(convertible) {}
  const std::string utf8;
  // A string that cannot be written as UTF-8 (it holds an unpaired surrogate).
  const bool convertible;
};

namespace macsim {
// A string constant alive for the whole process, as a CFSTR or a framework's
// exported constant is: retains and releases leave it alone.
CFStringRef ImmortalString(const char* text);
}  // namespace macsim

struct __CFArray : macsim::Object {
  static constexpr macsim::TypeId kType = macsim::TypeId::kArray;
  // Takes one reference of each value.
  explicit __CFArray(std::vector<CFTypeRef> retainedValues);
  ~__CFArray() override;
  std::vector<CFTypeRef> values;
};

struct __CFNumber : macsim::Object {
  static constexpr macsim::TypeId kType = macsim::TypeId::kNumber;
  explicit __CFNumber(double value) : Object(kType), value(value) {}
  const double value;
};

struct __CFBoolean : macsim::Object {
  static constexpr macsim::TypeId kType = macsim::TypeId::kBoolean;
  explicit __CFBoolean(bool value) : Object(kType), value(value) {}
  const bool value;
};

struct __CFURL : macsim::Object {
  static constexpr macsim::TypeId kType = macsim::TypeId::kUrl;
  explicit __CFURL(CFStringRef retainedAbsoluteString)
      : Object(kType), absoluteString(retainedAbsoluteString) {}
  ~__CFURL() override { CFRelease(absoluteString); }
  const CFStringRef absoluteString;
};

struct __CFDictionary : macsim::Object {
  static constexpr macsim::TypeId kType = macsim::TypeId::kDictionary;
  // Takes one reference of each key and value.
  explicit __CFDictionary(std::vector<std::pair<CFTypeRef, CFTypeRef>> retainedEntries);
  ~__CFDictionary() override;
  std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;
};

struct __CFData : macsim::Object {
  static constexpr macsim::TypeId kType = macsim::TypeId::kData;
  explicit __CFData(std::vector<uint8_t> bytes) : Object(kType), bytes(std::move(bytes)) {}
  const std::vector<uint8_t> bytes;
};
