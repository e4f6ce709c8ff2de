// The activity stream's shared state: the monitor's queue fills it, the
// JavaScript thread drains it. Shared by the instance, every copy of the
// monitor callback and every queued delivery; the last share frees it.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "audio_monitor.h"

struct CallbackState {
  std::mutex mutex;  // guards every field below
  napi_threadsafe_function threadsafeFunction = nullptr;
  std::optional<std::vector<ProcessAudioActivity>> pendingSnapshot;  // waiting for JavaScript
  std::optional<std::vector<ProcessAudioActivity>> lastSnapshot;     // last accepted, to drop repeats
  uint64_t generation = 0;  // raised by every new stream and every stop
  bool deliveryScheduled = false;
  bool active = false;
};
