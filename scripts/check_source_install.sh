#!/usr/bin/env bash
# What an application gets on a machine for which the package carries no
# prebuilt binary: the packed package, its prebuilds removed, installed into a
# fresh project. It must build from source with cmake and a compiler alone:
# the native tests are neither configured nor built, and GoogleTest is never
# looked for. Run by .ci/run.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-source-install-XXXXXX")
trap 'rm -rf "$work"' EXIT

npm pack --pack-destination "$work" >"$work/pack.log" 2>&1 || { cat "$work/pack.log"; exit 1; }
mkdir "$work/unpacked"
tar -xzf "$work"/quorvel-presence-*.tgz -C "$work/unpacked"
rm -rf "$work/unpacked/package/prebuilds"
[ ! -e "$work/unpacked/package/test" ] || { echo "the package ships test/"; exit 1; }
tar -czf "$work/source-only.tgz" -C "$work/unpacked" package

mkdir "$work/app"
cd "$work/app"
echo '{ "name": "source-install-check", "version": "1.0.0", "private": true }' >package.json
# The build tools are not the package's dependencies: without them the
# install stops at once, saying what to add.
if npm install "$work/source-only.tgz" --no-audit --no-fund --foreground-scripts >"$work/no-tools.log" 2>&1; then
  cat "$work/no-tools.log"; echo "source install: succeeded without the build tools"; exit 1
fi
grep -q 'npm install --save-dev cmake-js node-addon-api node-api-headers' "$work/no-tools.log" ||
  { cat "$work/no-tools.log"; echo "source install: the failure does not say which tools to add"; exit 1; }
rm -rf node_modules package-lock.json
echo '{ "name": "source-install-check", "version": "1.0.0", "private": true }' >package.json
# The documented source build: the application adds the build tools.
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2} \
  npm install "$work/source-only.tgz" cmake-js@^8 node-addon-api@^8.9.2 node-api-headers@^1.9.0 \
  --no-audit --no-fund --foreground-scripts >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }

installed=node_modules/quorvel-presence
fail() { echo "source install: $*"; cat "$work/install.log"; exit 1; }
# This machine's modules, and the simulated Mac's beside them in macsim/.
binaries=(macsim/quorvel-presence.node macsim/Pastebay.node macsim/macsim.node macsim/duskgate macsim/libmacsim.so)
if [ "$(uname -s)" = Linux ]; then binaries+=(quorvel-presence.node Pastebay.node duskgate); fi
for binary in "${binaries[@]}"; do
  [ -f "$installed/build/Release/$binary" ] || fail "build/Release/$binary was not built"
done
grep -q '^QP_BUILD_TESTS:BOOL=OFF$' "$installed/build/CMakeCache.txt" || fail "the native tests were configured"
! grep -qi 'gtest' "$installed/build/CMakeCache.txt" || fail "GoogleTest was looked for"
[ ! -e "$installed/build/test" ] && [ ! -e "$installed/build/tests" ] || fail "a native test directory was made"
! grep -qi 'gtest' "$work/install.log" || fail "the build mentions GoogleTest"

# The description loader chooses the simulated Mac, so it comes first.
node -e "
  const { loadMachine } = require('quorvel-presence/machine');
  const presence = require('quorvel-presence');
  loadMachine({ processes: [{ pid: 9, input: true }] });
  if (presence.snapshot()[0]?.processId !== 9) process.exit(1);
" || fail "the source-built module does not work on the simulated Mac"
if [ "$(uname -s)" = Linux ]; then
  QUORVEL_PLATFORM=linux node -e "
    const presence = require('quorvel-presence');
    if (typeof presence.isSupported() !== 'boolean' || !Array.isArray(presence.snapshot())) process.exit(1);
  " || fail "the source-built Linux module does not load"
fi
echo "source install: built from source without the native tests or GoogleTest, and works"
