// A monitor on the manual clock, and a callback that records what it gets.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "audio_monitor.h"
#include "macsim_control/audio.h"
#include "macsim_control/clock.h"
#include "macsim_control/machine.h"

namespace monitor_test {

namespace audio = macsim::control::audio;
using ActivityList = std::vector<ProcessAudioActivity>;

constexpr uint64_t kMs = 1000000;

// Thread-safe record of every invocation of an activity callback.
class Recorder {
 public:
  std::function<void(ActivityList)> Callback() {
    return [this](ActivityList list) {
      std::lock_guard<std::mutex> lock(mutex_);
      lists_.push_back(std::move(list));
      changed_.notify_all();
    };
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lists_.size();
  }
  ActivityList Last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lists_.empty() ? ActivityList{} : lists_.back();
  }
  std::vector<ActivityList> All() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lists_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ActivityList> lists_;
};

class ManualClockMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    macsim::control::UseManualClock();
    macsim::control::Reset();
    macsim::control::ClearTimerArmings();
    monitor = CreateAudioMonitor();
  }
  void TearDown() override {
    monitor.reset();
    EXPECT_TRUE(audio::Listeners().empty());
    EXPECT_EQ(macsim::control::LiveTimerCount(), 0);
  }

  static AudioObjectID AddProcess(uint32_t pid, bool input, bool output, bool notify = true) {
    audio::ProcessSpec description;
    description.pid = pid;
    description.bundleId = "com.example.p" + std::to_string(pid);
    description.input = input;
    description.output = output;
    return audio::AddProcess(description, notify);
  }

  // Starts the monitor with the recorder and waits for the initial refresh.
  void StartRecording() {
    ASSERT_TRUE(monitor->Start(recorder.Callback()));
    macsim::control::WaitUntilIdle();
  }

  static void Advance(uint64_t milliseconds) { macsim::control::Advance(milliseconds * kMs); }

  // Armings of one-shot timers with a start, in milliseconds: the refresh
  // timer's debounce and retries.
  static std::vector<int64_t> RefreshArmings() {
    std::vector<int64_t> starts;
    for (const auto& arming : macsim::control::TimerArmings()) {
      if (arming.interval == ~0ull && arming.start != macsim::control::kNever) {
        starts.push_back(arming.start / static_cast<int64_t>(kMs));
      }
    }
    return starts;
  }

  std::unique_ptr<AudioMonitor> monitor;
  Recorder recorder;
};

}  // namespace monitor_test
