// The run-time loader: the symbols that dlopen, dlsym and dlclose of
// <macsim/dlfcn.h> are bound to (that header is left out here, since it
// names these same symbols). It knows two images, the consent framework
// and the login framework (for duskgate, a process of its own: it is there,
// with its lock, unless MACSIM_LOGIN_FRAMEWORK says "absent" or
// "without-lock"); any other path is not found. The default namespace holds what the
// process service offers. Each variant of the framework is an image of
// its own, so a handle keeps the entry points it was opened with.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "consent/entry_points.h"
#include "macsim/login.h"
#include "processes.h"

namespace {

using macsim::control::ConsentFramework;
using macsim::control::LoaderOpen;

constexpr char kConsentFrameworkPath[] = "/System/Library/PrivateFrameworks/TCC.framework/Versions/A/TCC";
constexpr char kLoginFrameworkPath[] = "/System/Library/PrivateFrameworks/login.framework/Versions/A/login";

// The login framework's image: its handle, and how the environment has it.
int g_loginImage = 0;

const char* LoginFrameworkMode() {
  const char* mode = std::getenv("MACSIM_LOGIN_FRAMEWORK");
  return mode == nullptr ? "" : mode;
}

struct Image {
  ConsentFramework framework;
};

Image g_images[] = {
    {ConsentFramework::kPresent},
    {ConsentFramework::kWithoutPreflight},
    {ConsentFramework::kWithoutRequest},
};

Image* ImageOf(void* handle) {
  for (Image& image : g_images) {
    if (handle == &image) return &image;
  }
  return nullptr;
}

struct Record {
  std::mutex mutex;
  std::vector<LoaderOpen> opens;
  std::vector<std::string> lookups;
  long closes = 0;
};

Record& TheRecord() {
  static Record* record = new Record();  // never destroyed: loads may happen until exit
  return *record;
}

}  // namespace

extern "C" void* macsim_dlopen(const char* path, int mode) {
  if (path != nullptr && std::strcmp(path, kLoginFrameworkPath) == 0) {
    return std::strcmp(LoginFrameworkMode(), "absent") == 0 ? nullptr : &g_loginImage;
  }
  Image* found = nullptr;
  if (path != nullptr && std::strcmp(path, kConsentFrameworkPath) == 0) {
    const ConsentFramework framework = macsim::consent::ChosenFramework();
    for (Image& image : g_images) {
      if (image.framework == framework) found = &image;
    }
  }
  Record& record = TheRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  record.opens.push_back(LoaderOpen{path == nullptr ? std::string() : std::string(path), mode, found != nullptr});
  return found;
}

extern "C" void* macsim_dlsym(void* handle, const char* symbol) {
  {
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.lookups.push_back(symbol == nullptr ? std::string() : std::string(symbol));
  }
  // RTLD_DEFAULT: every loaded image, of which only libSystem's lookups are modelled.
  if (handle == reinterpret_cast<void*>(-2)) return macsim::DefaultNamespaceSymbol(symbol);
  if (handle == &g_loginImage) {
    const bool lock = symbol != nullptr && std::strcmp(symbol, "SACLockScreenImmediate") == 0;
    return lock && std::strcmp(LoginFrameworkMode(), "without-lock") != 0 ? reinterpret_cast<void*>(&SACLockScreenImmediate)
                                                                           : nullptr;
  }
  Image* image = ImageOf(handle);
  return image == nullptr ? nullptr : macsim::consent::FindSymbol(image->framework, symbol);
}

extern "C" int macsim_dlclose(void* handle) {
  if (ImageOf(handle) == nullptr) return -1;
  Record& record = TheRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  ++record.closes;
  return 0;
}

namespace macsim::control {

std::vector<LoaderOpen> LoaderOpens() {
  Record& record = TheRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  return record.opens;
}

std::vector<std::string> LoaderSymbolLookups() {
  Record& record = TheRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  return record.lookups;
}

long LoaderCloseCount() {
  Record& record = TheRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  return record.closes;
}

}  // namespace macsim::control
