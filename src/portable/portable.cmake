# Binaries that load on Linux systems older than the build machine: glibc
# 2.28 and later, whatever libstdc++ they have (or none). For each shipped
# binary, qp_portable_binary(target):
#   - links the C++ runtime in (-static-libstdc++; libgcc_s stays shared, as
#     every glibc system has it), kept private to the binary, whose own
#     functions bind to themselves;
#   - binds glibc's symbols to versions 2.28 has: --wrap renames every
#     reference to a newer symbol, in our objects and in the static C++
#     runtime alike, to old_glibc.c, which reaches the old version or does
#     the job with what 2.28 has (old_glibc_start.c does a program's start);
#     libpthread and libdl are named, where an older glibc keeps those;
#   - finds the libraries beside it only ($ORIGIN), in the build too.
# Off with the sanitizers (their runtimes need the shared C++ runtime) and
# on other systems, where it sets only the run path.
set(QP_PORTABLE_DIR ${CMAKE_CURRENT_LIST_DIR})
file(STRINGS ${QP_PORTABLE_DIR}/old_glibc_symbols.h QP_OLD_GLIBC_LINES REGEX "^QP_BASE_VERSION\\(")
set(QP_OLD_GLIBC_WRAPPED __libc_single_threaded arc4random pthread_cond_clockwait gettid stat fstat lstat fstatat stat64
                          fstat64 lstat64 mallinfo2)
foreach(line ${QP_OLD_GLIBC_LINES})
  string(REGEX REPLACE "^QP_BASE_VERSION\\(([A-Za-z0-9_]+)\\).*" "\\1" symbol "${line}")
  list(APPEND QP_OLD_GLIBC_WRAPPED ${symbol})
endforeach()

set(QP_PORTABLE_LINUX OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND QP_SANITIZE STREQUAL "" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|aarch64|arm64)$")
  include(CheckSymbolExists)
  check_symbol_exists(__GLIBC__ "features.h" QP_HAVE_GLIBC)
  if(QP_HAVE_GLIBC)
    set(QP_PORTABLE_LINUX ON)
  endif()
endif()

function(qp_portable_binary target)
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
  if(NOT QP_PORTABLE_LINUX)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  target_sources(${target} PRIVATE ${QP_PORTABLE_DIR}/old_glibc.c)
  set(wrapped ${QP_OLD_GLIBC_WRAPPED})
  if(type STREQUAL "EXECUTABLE")
    target_sources(${target} PRIVATE ${QP_PORTABLE_DIR}/old_glibc_start.c)
    list(APPEND wrapped __libc_start_main)
  endif()
  list(TRANSFORM wrapped PREPEND "LINKER:--wrap=")
  # Its own functions bind to themselves (-Bsymbolic-functions): a template
  # the host also exports (node exports parts of its libstdc++) must not
  # allocate with the host's runtime and free with this one.
  target_link_options(${target} PRIVATE -static-libstdc++ LINKER:--exclude-libs,ALL LINKER:-Bsymbolic-functions
                                        LINKER:--enable-new-dtags ${wrapped})
  target_link_libraries(${target} PRIVATE "-Wl,--push-state,--no-as-needed" -l:libpthread.so.0 -l:libdl.so.2
                                          "-Wl,--pop-state")
endfunction()
