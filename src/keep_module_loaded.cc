#include "keep_module_loaded.h"

#include <dlfcn.h>

void KeepModuleLoaded() {
  // Compiled into each module, so this function's address names the module.
  Dl_info info = {};
  if (dladdr(reinterpret_cast<void*>(&KeepModuleLoaded), &info) == 0 || info.dli_fname == nullptr) return;
  // Marks the loaded module as one never to unload; the handle is kept
  // open on purpose. Where the flag is unknown the extra reference alone
  // keeps it loaded.
  dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
