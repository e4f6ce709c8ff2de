#include "pulse_audio_monitor.h"

#include <optional>
#include <utility>

#include "live_audio_connection.h"
#include "pulse_context.h"
#include "pulse_streams.h"

namespace {

// Silent on failure, as the state callback of a short connection need not be.
void IgnoreState(pa_context*, void*) {}

// A short connection on the caller's thread, for one answer.
class ShortConnection {
 public:
  ShortConnection() : loop_(pa_mainloop_new()), deadline_(pulse_context::Clock::now() + pulse_context::kAnswerLimit) {}
  ~ShortConnection() {
    pulse_context::Close(context_);
    if (loop_ != nullptr) pa_mainloop_free(loop_);
  }
  ShortConnection(const ShortConnection&) = delete;
  ShortConnection& operator=(const ShortConnection&) = delete;

  bool Connect() {
    if (loop_ == nullptr) return false;
    context_ = pulse_context::Open(loop_, IgnoreState, nullptr);
    return context_ != nullptr && pulse_context::WaitUntilReady(loop_, context_, deadline_);
  }

  // The streams, read within what is left of the time limit.
  std::optional<std::vector<AudioStream>> Streams() {
    std::optional<std::vector<AudioStream>> result;
    bool finished = false;
    if (!ReadStreams(context_, [&](std::optional<std::vector<AudioStream>> streams) {
          result = std::move(streams);
          finished = true;
        })) {
      return std::nullopt;
    }
    // On time-out the read is cancelled when the context closes, and its
    // completion runs then, while `result` and `finished` still exist.
    if (!pulse_context::RunUntil(loop_, deadline_, [&finished] { return finished; })) {
      pulse_context::Close(context_);
      return std::nullopt;
    }
    return result;
  }

 private:
  pa_mainloop* const loop_;
  const pulse_context::Clock::time_point deadline_;
  pa_context* context_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioMonitor> CreateAudioMonitor() { return std::make_unique<PulseAudioMonitor>(); }

PulseAudioMonitor::~PulseAudioMonitor() { Stop(); }

bool PulseAudioMonitor::IsSupported() {
  ShortConnection connection;
  return connection.Connect();
}

std::vector<ProcessAudioActivity> PulseAudioMonitor::GetSnapshot() {
  ShortConnection connection;
  if (!connection.Connect()) return {};
  const std::optional<std::vector<AudioStream>> streams = connection.Streams();
  return streams ? ActivityFromStreams(*streams) : std::vector<ProcessAudioActivity>{};
}

bool PulseAudioMonitor::Start(std::function<void(std::vector<ProcessAudioActivity>)> callback) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (busy_) return false;
    busy_ = true;
  }
  // Connecting waits on the server: never under the lock.
  auto live = std::make_unique<LiveAudioConnection>(std::move(callback));
  if (!live->Connect()) {
    live.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    busy_ = false;
    return false;
  }
  LiveAudioConnection* connection = live.get();
  std::thread thread([connection] { connection->Run(); });
  std::lock_guard<std::mutex> lock(mutex_);
  live_ = std::move(live);
  thread_ = std::move(thread);
  return true;
}

void PulseAudioMonitor::Stop() {
  std::unique_ptr<LiveAudioConnection> live;
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (live_ == nullptr) return;
    live = std::move(live_);
    thread = std::move(thread_);
  }
  live->RequestStop();
  thread.join();
  // Closes the connection and destroys the callback on this thread, with
  // the monitor's thread gone.
  live.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  busy_ = false;
}
