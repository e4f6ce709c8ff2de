// Audio activity where the build found no PulseAudio client library: the
// audio server is never reachable, so nothing is supported and no stream
// starts.
#include "audio_monitor.h"

namespace {

class UnavailableAudioMonitor final : public AudioMonitor {
 public:
  bool IsSupported() override { return false; }
  std::vector<ProcessAudioActivity> GetSnapshot() override { return {}; }
  bool Start(std::function<void(std::vector<ProcessAudioActivity>)>) override { return false; }
  void Stop() override {}
};

}  // namespace

std::unique_ptr<AudioMonitor> CreateAudioMonitor() { return std::make_unique<UnavailableAudioMonitor>(); }
