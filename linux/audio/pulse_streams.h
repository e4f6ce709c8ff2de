// Reading the audio server's streams over a ready connection: its clients,
// its recording streams (source outputs) and its playback streams (sink
// inputs), with their owner properties.
#pragma once

#include <pulse/context.h>

#include <functional>
#include <optional>
#include <vector>

#include "stream_activity.h"

// Runs once, on the context's loop: with the streams once all three lists
// have arrived, or with none when a list failed or the connection was lost
// or closed first.
using StreamsCompletion = std::function<void(std::optional<std::vector<AudioStream>>)>;

// Asks for the three lists. False, with `done` never called, when not even
// the first question could be sent.
bool ReadStreams(pa_context* context, StreamsCompletion done);
