// The run-time loader as the consent-service and process-link code use it. The platform's own
// names bind to the simulated loader, which knows the simulated private
// frameworks; the host process's loader is left untouched. Include this
// instead of <dlfcn.h>, and not together with it.
#pragma once

#define RTLD_LAZY 0x1
#define RTLD_NOW 0x2
// Every image the process has loaded, for dlsym.
#define RTLD_DEFAULT ((void*)-2)

extern "C" {

void* dlopen(const char* path, int mode) __asm__("macsim_dlopen");
void* dlsym(void* handle, const char* symbol) __asm__("macsim_dlsym");
int dlclose(void* handle) __asm__("macsim_dlclose");

}  // extern "C"
