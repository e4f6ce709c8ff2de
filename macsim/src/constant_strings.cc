// Constant strings (CFSTR): one immortal string per distinct text, shared by
// every caller on any thread, as the compiler's constant strings are.
#include <map>
#include <mutex>
#include <string>

#include "object.h"

extern "C" CFStringRef __CFStringMakeConstantString(const char* text) {
  static std::mutex* mutex = new std::mutex();
  static auto* strings = new std::map<std::string, CFStringRef>();  // never destroyed: used until exit
  if (text == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(*mutex);
  CFStringRef& string = (*strings)[text];
  if (string == nullptr) {
    auto* made = new __CFString(text);
    made->MakeImmortal();
    string = made;
  }
  return string;
}
