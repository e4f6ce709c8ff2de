// From the audio server's streams to the activity list: which process owns
// a stream (from its properties, else its client's), and one record per
// process with its uncorked streams folded in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio_monitor.h"

// The owner properties of a stream or a client, as the server reports them;
// a property it lacks is empty.
struct OwnerProperties {
  std::string processId;   // application.process.id
  std::string executable;  // application.process.binary
  std::string application; // application.name
};

// One stream of the server: recording (a source output) or playback (a sink
// input), corked (paused) or not, with its own and its client's properties.
struct AudioStream {
  bool recording = false;
  bool corked = false;
  OwnerProperties stream;
  OwnerProperties client;
};

// A decimal process id above 0 that fits 32 bits, else none.
std::optional<uint32_t> ParseProcessId(const std::string& text);

// One record per process with an uncorked stream, sorted by process id:
// capturing with an uncorked recording stream, playing with an uncorked
// playback stream. The process id comes from the stream's properties, else
// its client's; streams with neither are left out. The name is the first
// executable name found among the process's streams, else the first
// application name, the stream's before its client's.
std::vector<ProcessAudioActivity> ActivityFromStreams(const std::vector<AudioStream>& streams);
