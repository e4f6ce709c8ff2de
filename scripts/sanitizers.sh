#!/usr/bin/env bash
# Runs the suites under sanitizers:
#  - the modules inside node with AddressSanitizer and UndefinedBehaviorSanitizer
#    (node itself is not instrumented, so the runtime is preloaded);
#  - the native tests with ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: JavaScript suite"
npx cmake-js compile --out build-asan --CDQP_SANITIZE=address --CDQP_BUILD_TESTS=OFF >build-asan.log 2>&1 ||
  { cat build-asan.log; exit 1; }
# The loader falls back to build/Release when a binary is missing: make sure
# the instrumented ones are all there, so the run tests what it says it does.
binaries=(macsim/quorvel-presence.node macsim/Pastebay.node macsim/macsim.node macsim/duskgate)
if [ "$(uname -s)" = Linux ]; then binaries+=(quorvel-presence.node Pastebay.node duskgate); fi
for binary in "${binaries[@]}"; do
  [ -f "build-asan/Release/$binary" ] || { echo "missing build-asan/Release/$binary"; exit 1; }
done
asan_runtime=$(gcc -print-file-name=libasan.so)
# Node's own allocations are not ours to judge: leaks are checked natively.
LD_PRELOAD="$asan_runtime" \
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  QUORVEL_NATIVE_DIR="$PWD/build-asan/Release" \
  node --test test/js/*.test.js

echo "== ThreadSanitizer: native suite"
cmake -S . -B build-tsan -DQP_SANITIZE=thread -DQP_BUILD_ADDONS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >build-tsan.log 2>&1 ||
  { cat build-tsan.log; exit 1; }
cmake --build build-tsan -j "$jobs" >>build-tsan.log 2>&1 || { cat build-tsan.log; exit 1; }
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs"
