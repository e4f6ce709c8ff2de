/*
 * Keeps one process-wide atomic total of bytes, which CFDataCreate raises on any thread, the
 * control call reads, and a machine reset sets back to zero.
 */
#include "data_copies.h"

#include <atomic>
#include <cstdint>

#include "macsim_control/pasteboard.h"
#include "reset.h"

namespace macsim {
namespace {

std::atomic<uint64_t> g_bytesCopiedIntoData{0};

const bool g_registered = RegisterReset([] { g_bytesCopiedIntoData.store(0); });

}  // namespace

void CountBytesCopiedIntoData(size_t length) { g_bytesCopiedIntoData.fetch_add(length, std::memory_order_relaxed); }

namespace control {

uint64_t BytesCopiedIntoData() { return g_bytesCopiedIntoData.load(std::memory_order_relaxed); }

}  // namespace control
}  // namespace macsim
