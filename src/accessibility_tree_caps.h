// The most one tree read takes, whatever its caller asks: the module caps
// "maxDepth" and "maxNodes" at these (addon_tree.cc). The quorvel tool reads
// this file as text to tell its user the same (lib/cli/tree_caps.js), so each
// stays on one line of the form `constexpr <type> <name> = <number>;`.
#pragma once

#include <cstdint>

constexpr int32_t kMaxDepthCap = 32;
constexpr uint64_t kMaxNodesCap = 5000;
