#!/usr/bin/env bash
# Runs the suites under sanitizers:
#  - the modules inside node with AddressSanitizer and UndefinedBehaviorSanitizer
#    (node itself is not instrumented, so the runtime is preloaded): the
#    simulated Mac's and, on Linux, the real Linux ones, whose tests run in
#    the private desktop session they start;
#  - the native tests with ThreadSanitizer, on Linux inside a private desktop
#    session so that the Linux monitor's tests meet a real audio server.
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
# Node handles SIGSEGV itself: ASan reports one only when it may handle it.
export LD_PRELOAD="$asan_runtime" \
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allow_user_segv_handler=0:handle_segv=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  QUORVEL_NATIVE_DIR="$PWD/build-asan/Release"
node --test test/js/*.test.js

# Seeded, bounded runs; each prints the command that replays it. Another
# seed: QUORVEL_FUZZ_SEED, QUORVEL_STRESS_SEED.
# On Linux the same runs against the real Linux backend too, each in a
# private desktop session of its own (started and stopped by the script).
platforms=(macsim)
if [ "$(uname -s)" = Linux ]; then platforms+=(linux); fi
for platform in "${platforms[@]}"; do
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: hostile calls to every function ($platform)"
  QUORVEL_PLATFORM=$platform node test/fuzz/hostile_calls.js --seed "${QUORVEL_FUZZ_SEED:-1213}" --calls 30000
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: workers torn down under load ($platform)"
  QUORVEL_PLATFORM=$platform node test/stress/worker_teardown.js --seed "${QUORVEL_STRESS_SEED:-1213}" --workers 250
done
unset LD_PRELOAD ASAN_OPTIONS UBSAN_OPTIONS QUORVEL_NATIVE_DIR

echo "== ThreadSanitizer: native suite"
cmake -S . -B build-tsan -DQP_SANITIZE=thread -DQP_BUILD_ADDONS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >build-tsan.log 2>&1 ||
  { cat build-tsan.log; exit 1; }
cmake --build build-tsan -j "$jobs" >>build-tsan.log 2>&1 || { cat build-tsan.log; exit 1; }
# The Linux monitor's native tests need an audio server: inside the private
# desktop session when it can start (they skip without one, as in npm test).
session_dir=""
if [ "$(uname -s)" = Linux ] && bash scripts/desktop-session.sh check >/dev/null; then
  session_env=$(bash scripts/desktop-session.sh start)
  eval "$session_env"
  session_dir=$QUORVEL_DESKTOP_SESSION
  trap 'bash scripts/desktop-session.sh stop "$session_dir"' EXIT
fi
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp" ctest --test-dir build-tsan --output-on-failure -j "$jobs"
