// The run-time loader as the consent-service and process-link code use it. The platform's own
// names bind to the simulated loader, which knows the simulated private
// frameworks; the host process's loader is left untouched. Include this
// instead of <dlfcn.h>, and not together with it.
#pragma once

#define RTLD_LAZY 0x1
#define RTLD_NOW 0x2
// Every image the process has loaded, for dlsym.
#define RTLD_DEFAULT ((void*)-2)

// An assembler name is the symbol itself: Mach-O's C symbols carry a leading
// underscore, which the label must then spell out.
#if defined(__APPLE__)
#define MACSIM_LOADER_SYMBOL(name) __asm__("_" #name)
#else
#define MACSIM_LOADER_SYMBOL(name) __asm__(#name)
#endif

extern "C" {

void* dlopen(const char* path, int mode) MACSIM_LOADER_SYMBOL(macsim_dlopen);
void* dlsym(void* handle, const char* symbol) MACSIM_LOADER_SYMBOL(macsim_dlsym);
int dlclose(void* handle) MACSIM_LOADER_SYMBOL(macsim_dlclose);

}  // extern "C"
