// What every use of the audio server shares: a client context that never
// spawns a server, running a loop until something happens or a time limit
// passes, and closing a context.
#pragma once

#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <chrono>
#include <functional>

namespace pulse_context {

using Clock = std::chrono::steady_clock;

// How long a caller waits for a connection, or for a read on one.
constexpr std::chrono::milliseconds kAnswerLimit{1000};

// A new context on `loop` with its connection under way (the server the
// environment names, else the default one; never one started for us), its
// state reported to `onState`. Null when the connection could not begin.
pa_context* Open(pa_mainloop* loop, pa_context_notify_cb_t onState, void* userdata);

// Runs `loop` on the calling thread until `done()` or `deadline`; whether
// `done()` became true.
bool RunUntil(pa_mainloop* loop, Clock::time_point deadline, const std::function<bool()>& done);

// Runs `loop` until `context` is ready (true) or has failed or the deadline
// passed (false).
bool WaitUntilReady(pa_mainloop* loop, pa_context* context, Clock::time_point deadline);

// Silences, disconnects and releases `context` and sets it to null.
// Operations under way are cancelled, and say so to their state callbacks.
void Close(pa_context*& context);

}  // namespace pulse_context
