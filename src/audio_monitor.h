// Which processes use audio input or output, as a snapshot or as a live
// stream of full lists. The JavaScript boundary knows the monitor only
// through this interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ProcessAudioActivity {
  uint32_t processId = 0;
  std::string processName;  // the bundle identifier, UTF-8; empty when unknown
  bool inputActive = false;
  bool outputActive = false;
};

bool operator==(const ProcessAudioActivity& a, const ProcessAudioActivity& b);
inline bool operator!=(const ProcessAudioActivity& a, const ProcessAudioActivity& b) { return !(a == b); }

// Puts a list in the order every list has: by processId, ascending.
void SortByProcessId(std::vector<ProcessAudioActivity>& list);

// Lists hold only processes with a flag set, sorted by processId ascending.
class AudioMonitor {
 public:
  virtual ~AudioMonitor() = default;
  // Whether the platform can answer (on a Mac, whether the audio hardware
  // layer has the process object list); asked afresh.
  virtual bool IsSupported() = 0;
  // A synchronous read on the caller's thread; empty when unsupported or failed.
  virtual std::vector<ProcessAudioActivity> GetSnapshot() = 0;
  // Begins live monitoring. The callback runs on the monitor's private queue
  // with every refreshed list, possibly before Start returns. False when
  // unsupported, already started (the new callback is dropped) or when set-up
  // failed.
  virtual bool Start(std::function<void(std::vector<ProcessAudioActivity>)> callback) = 0;
  // Synchronous: when it returns the callback is destroyed and no invocation
  // is running or will follow.
  virtual void Stop() = 0;
};

std::unique_ptr<AudioMonitor> CreateAudioMonitor();
