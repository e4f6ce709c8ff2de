/*
 * Folds streams into one record per process, keyed by a process id parsed strictly from property
 * text.
 */
#include "stream_activity.h"

#include <map>

namespace {

struct ProcessUse {
  std::string executable;
  std::string application;
  bool capturing = false;
  bool playing = false;
};

// Returns a reference to one of its arguments, so neither may be a temporary that the result
// outlives.
const std::string& FirstNonEmpty(const std::string& preferred, const std::string& fallback) {
  return preferred.empty() ? fallback : preferred;
}

}  // namespace

std::optional<uint32_t> ParseProcessId(const std::string& text) {
  // Ten digits hold the largest 32-bit value, 4294967295, and cannot overflow the 64-bit sum;
  // 4294967296 passes here but fails the range check below.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value == 0 || value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::vector<ProcessAudioActivity> ActivityFromStreams(const std::vector<AudioStream>& streams) {
  std::map<uint32_t, ProcessUse> uses;
  for (const AudioStream& stream : streams) {
    if (stream.corked) continue;
    std::optional<uint32_t> pid = ParseProcessId(stream.stream.processId);
    if (!pid) pid = ParseProcessId(stream.client.processId);
    if (!pid) continue;
    ProcessUse& use = uses[*pid];
    // Filled only while empty, so the earliest stream with a name wins.
    if (use.executable.empty()) use.executable = FirstNonEmpty(stream.stream.executable, stream.client.executable);
    if (use.application.empty()) use.application = FirstNonEmpty(stream.stream.application, stream.client.application);
    (stream.recording ? use.capturing : use.playing) = true;
  }
  std::vector<ProcessAudioActivity> list;
  list.reserve(uses.size());
  for (const auto& [pid, use] : uses) {
    // Chosen after all streams are folded in, so an executable from a later stream still beats an
    // application name from an earlier one.
    list.push_back(ProcessAudioActivity{pid, FirstNonEmpty(use.executable, use.application), use.capturing, use.playing});
  }
  return list;  // in process id order, through the map
}
