// The Linux audio monitor: which processes record or play through the audio
// server (PulseAudio, or PipeWire's PulseAudio server), from its streams.
// Snapshots and the supported test ask over a short connection of their own
// on the caller's thread; live monitoring keeps one connection on a thread
// of its own, refreshed by the server's subscription events and reconnected
// with back-off when the server goes away.
#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "audio_monitor.h"

class LiveAudioConnection;

class PulseAudioMonitor final : public AudioMonitor {
 public:
  PulseAudioMonitor() = default;
  ~PulseAudioMonitor() override;
  PulseAudioMonitor(const PulseAudioMonitor&) = delete;
  PulseAudioMonitor& operator=(const PulseAudioMonitor&) = delete;

  // Whether the audio server answers now.
  bool IsSupported() override;
  std::vector<ProcessAudioActivity> GetSnapshot() override;
  // False when the server does not answer within a second (or a stream runs).
  bool Start(std::function<void(std::vector<ProcessAudioActivity>)> callback) override;
  void Stop() override;

 private:
  std::mutex mutex_;  // guards the three fields below
  bool busy_ = false;  // a stream runs, or is being started
  std::unique_ptr<LiveAudioConnection> live_;
  std::thread thread_;
};
