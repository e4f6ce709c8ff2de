/* Linked into the package's Linux programs beside old_glibc.c: the start of
 * a program under glibc 2.28. Since 2.34 the program's start passes no
 * initializer and glibc runs the constructors itself, which an older glibc
 * does not do; so the start calls the old entry point with an initializer
 * that runs them as the old start files did (.init, then .init_array), which
 * every glibc since still honours. */
#include <stddef.h>

#if defined(__x86_64__)
#define QP_GLIBC_BASE "GLIBC_2.2.5"
#elif defined(__aarch64__)
#define QP_GLIBC_BASE "GLIBC_2.17"
#else
#error "old glibc versions are known for x86_64 and aarch64 only"
#endif

typedef int (*qp_main_function)(int, char**, char**);
typedef void (*qp_initializer)(int, char**, char**);

extern int qp_old_libc_start_main(qp_main_function, int, char**, void (*)(int, char**, char**), void (*)(void),
                                  void (*)(void), void*);
__asm__(".symver qp_old_libc_start_main, __libc_start_main@" QP_GLIBC_BASE);

extern void _init(void);
extern qp_initializer __init_array_start[] __attribute__((visibility("hidden")));
extern qp_initializer __init_array_end[] __attribute__((visibility("hidden")));

static void RunInitializers(int argc, char** argv, char** envp) {
  _init();
  const size_t count = (size_t)(__init_array_end - __init_array_start);
  for (size_t i = 0; i < count; ++i) __init_array_start[i](argc, argv, envp);
}

__attribute__((visibility("hidden"))) int __wrap___libc_start_main(qp_main_function main, int argc, char** argv,
                                                                   void (*init)(void), void (*fini)(void),
                                                                   void (*rtld_fini)(void), void* stack_end) {
  (void)init;
  (void)fini;
  return qp_old_libc_start_main(main, argc, argv, RunInitializers, NULL, rtld_fini, stack_end);
}
