#!/usr/bin/env bash
# Compiles every Mac source against a macOS SDK, for arm64 and x86_64, with
# -Wall -Wextra, without linking: the modules' core, the boundary they share
# with every platform, Pastebay, the Objective-C++ message files, the block
# adaptors and duskgate. Then, as far as the headers allow, macsim itself in
# the same Apple configuration (QUORVEL_MACSIM), as the workflow builds it on
# a Mac. Any error or warning fails the check.
#
#   scripts/check_mac_sdk.sh SDK_DIR
#
# SDK_DIR is a sysroot: System/Library/Frameworks, usr/include (with libc++),
# e.g. `xcrun --sdk macosx --show-sdk-path` on a Mac. Needs clang++.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 SDK_DIR   (a macOS SDK laid out as a sysroot)" >&2
  exit 2
fi
sdk=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cxx=${CXX:-clang++}
if ! command -v "$cxx" > /dev/null; then
  echo "$0: needs clang++ (or CXX naming a clang), which this machine lacks" >&2
  exit 2
fi
for needed in System/Library/Frameworks/CoreFoundation.framework usr/include/c++/v1; do
  [ -e "$sdk/$needed" ] || { echo "$0: $sdk has no $needed: not an SDK sysroot" >&2; exit 2; }
done

addon_api=$(cd "$root" && node -p "require('node-addon-api').include_dir" 2> /dev/null || true)
node_api=$(cd "$root" && node -p "require('node-api-headers').include_dir" 2> /dev/null || true)
if [ -z "$addon_api" ] || [ -z "$node_api" ]; then
  echo "$0: node-addon-api and node-api-headers are missing: run npm ci first" >&2
  exit 2
fi

common=(-fsyntax-only -isysroot "$sdk" -stdlib=libc++ -Wall -Wextra -Wno-unused-command-line-argument
        -F"$sdk/System/Library/PrivateFrameworks")
system_flags=(-I"$root/platform/include" -I"$root/mac/apple/include" -I"$root/mac" -I"$root/mac/audio"
              -I"$root/src" -I"$root/src/pastebay")
addon_flags=(-I"$root/$addon_api" -I"$node_api" -DNAPI_VERSION=8 -DNAPI_DISABLE_CPP_EXCEPTIONS
             -DNODE_API_SWALLOW_UNTHROWABLE_EXCEPTIONS)

# What the build compiles, and how (mac/CMakeLists.txt, mac/apple/CMakeLists.txt,
# the top-level CMakeLists.txt): a file, then the flags of its target.
core_sources=(src/audio_activity.cc src/owning_apps.cc mac/audio/monitor_mac.cc mac/audio/monitor_live_mac.cc
              mac/audio/monitor_refresh_mac.cc mac/permissions_mac.cc mac/system_access_mac.cc
              mac/process_links_mac.cc mac/accessibility_tree_mac.cc)
boundary_sources=(src/addon.cc src/addon_errors.cc src/addon_stream.cc src/addon_permissions.cc
                  src/addon_promise.cc src/addon_apps.cc src/addon_tree.cc src/addon_shapes.cc
                  src/addon_results.cc src/keep_module_loaded.cc
                  src/pastebay/Pastebay.cc src/pastebay/format_list.cc src/pastebay/functions.cc
                  mac/pasteboard/functions_mac.cc)
block_sources=(mac/apple/dispatch_blocks.cc mac/apple/core_audio_blocks.cc mac/apple/tcc_blocks.cc)
message_sources=(mac/apple/foundation_messages.mm mac/apple/workspace_messages.mm
                 mac/apple/pasteboard_messages.mm)

# Every source under mac/ and src/ is one of the above: a file the Mac build
# gains is checked here too, or this check says it is missing.
listed=" ${core_sources[*]} ${boundary_sources[*]} ${block_sources[*]} ${message_sources[*]} mac/duskgate/main.cc "
unlisted=()
while IFS= read -r file; do
  [[ "$listed" == *" $file "* ]] || unlisted+=("$file")
done < <(cd "$root" && find mac src -name '*.cc' -o -name '*.mm' | sort)
if [ ${#unlisted[@]} -gt 0 ]; then
  echo "$0: sources the Mac build may compile that this check does not: ${unlisted[*]}" >&2
  exit 1
fi

failures=0
compiled=0
check() {  # arch target-os label file flags...
  local arch=$1 os=$2 file=$3
  shift 3
  local log
  if log=$("$cxx" -target "$arch-apple-$os" "${common[@]}" "$@" "$root/$file" 2>&1) && [ -z "$log" ]; then
    compiled=$((compiled + 1))
  else
    failures=$((failures + 1))
    echo "FAILED ($arch): $file"
    echo "$log" | sed 's/^/    /'
  fi
}

for arch in arm64 x86_64; do
  for file in "${core_sources[@]}"; do
    check $arch macos13.0 "$file" -std=c++17 -fno-exceptions "${system_flags[@]}"
  done
  for file in "${boundary_sources[@]}"; do
    check $arch macos13.0 "$file" -std=c++17 -fno-exceptions "${system_flags[@]}" "${addon_flags[@]}"
  done
  for file in "${block_sources[@]}"; do
    check $arch macos13.0 "$file" -std=c++17 -fno-exceptions -fblocks "${system_flags[@]}"
  done
  for file in "${message_sources[@]}"; do
    check $arch macos13.0 "$file" -x objective-c++ -std=c++17 -fno-objc-arc -fobjc-exceptions -fexceptions \
      "${system_flags[@]}"
  done
  check $arch macos11.0 mac/duskgate/main.cc -std=c++17 -fno-exceptions "${system_flags[@]}"
done
apple_total=$compiled
echo "Against the SDK ($sdk): $apple_total files compiled for arm64 and x86_64 (macOS 13.0; duskgate 11.0):"
echo "  core:     ${core_sources[*]}"
echo "  boundary: ${boundary_sources[*]}"
echo "  blocks:   ${block_sources[*]}"
echo "  messages: ${message_sources[*]}"
echo "  duskgate: mac/duskgate/main.cc"

# macsim in the Apple configuration of the workflow's simulated build: its
# own sources against the SDK's libc and libc++, and the system's sources
# against macsim's headers (QUORVEL_MACSIM).
macsim_sources=$(cd "$root" && find macsim/src -name '*.cc' | sort)
macsim_flags=(-std=c++17 -DQUORVEL_MACSIM -I"$root/macsim/include" -I"$root/macsim/src"
              -I"$root/macsim/control/include" -I"$root/platform/include")
for arch in arm64 x86_64; do
  for file in $macsim_sources; do
    check $arch macos13.0 "$file" "${macsim_flags[@]}"
  done
  for file in "${core_sources[@]}" mac/duskgate/main.cc; do
    check $arch macos13.0 "$file" "${macsim_flags[@]}" -fno-exceptions -I"$root/mac" -I"$root/mac/audio" -I"$root/src"
  done
done
echo "macsim (QUORVEL_MACSIM): $((compiled - apple_total)) files compiled for arm64 and x86_64"

if [ "$failures" -ne 0 ]; then
  echo "$failures compiles failed or warned"
  exit 1
fi
echo "All $compiled compiles clean."
