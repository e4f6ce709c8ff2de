// A client of the audio server for the tests, that records and plays on
// command:
//   pulse_test_client [--record N] [--play N] [--corked]
// opens N recording and N playback streams (one of each by default), corked
// when asked, and prints "ready" once all are up. Then, per line on standard
// input: "cork" or "uncork" changes every stream and prints "corked" or
// "uncorked" once the server has confirmed them all. It exits at the end of
// its input, or with status 1 when the server goes away.
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives a set of audio streams from one PulseAudio main loop, with all state in a single global
// that needs no lock because the callbacks run on the loop's thread. A ready context opens the
// streams, and the last stream to become ready triggers the first line of output. Input lines then
// turn into cork requests, whose confirmations are counted down until the reply is printed. End of
// input quits the loop, and main tears everything down.
struct Client {
  pa_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  std::vector<pa_stream*> streams;
  int recordCount = 1;
  int playCount = 1;
  bool startCorked = false;
  size_t readyCount = 0;
  int pendingCorks = 0;
  std::string reply;
  std::string input;
};

Client client;

// Standard output is fully buffered when it is a pipe, so the flush is what lets a waiting test
// see the line at once.
void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// Ends the process on the spot, so callers need no error path after it. The reason printed is the
// context's last error.
void Fail(const char* what) {
  std::fprintf(stderr, "pulse_test_client: %s: %s\n", what, pa_strerror(pa_context_errno(client.context)));
  std::exit(1);
}

void OnRead(pa_stream* stream, size_t, void*) {
  const void* data = nullptr;
  size_t size = 0;
  // A fragment must be dropped before the next peek can move on. A size of 0 means the buffer is
  // empty, where there is nothing to drop; a hole has a size but no data and is dropped like the
  // rest.
  while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &size) == 0 && size > 0) {
    pa_stream_drop(stream);
  }
}

void OnWrite(pa_stream* stream, size_t bytes, void*) {
  std::vector<char> silence(bytes, 0);
  // Zero bytes are silence in signed 16-bit samples. With no free callback given, the library
  // copies the data, so the local vector may go away on return.
  pa_stream_write(stream, silence.data(), silence.size(), nullptr, 0, PA_SEEK_RELATIVE);
}

void OnStreamState(pa_stream* stream, void*) {
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_FAILED) Fail("stream failed");
  // OpenStreams adds every stream before control returns to the loop, so the size is already final
  // when the first one is ready. With the default two streams, the count reaches 1, then 2, and
  // only then is the line printed.
  if (state == PA_STREAM_READY && ++client.readyCount == client.streams.size()) Say("ready");
}

void OnCorked(pa_stream*, int success, void*) {
  if (!success) Fail("cork failed");
  if (--client.pendingCorks == 0) Say(client.reply.c_str());
}

// Works on the streams that exist at the time: before they are opened it sends nothing and prints
// nothing, so a caller should wait for "ready" first.
void Cork(bool corked) {
  client.reply = corked ? "corked" : "uncorked";
  client.pendingCorks = static_cast<int>(client.streams.size());
  for (pa_stream* stream : client.streams) {
    pa_operation* operation = pa_stream_cork(stream, corked ? 1 : 0, OnCorked, nullptr);
    if (operation == nullptr) Fail("cannot cork");
    // This gives up only our reference; the request carries on and OnCorked is still called.
    pa_operation_unref(operation);
  }
}

void OnInput(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t, void*) {
  char buffer[256];
  const ssize_t got = read(fd, buffer, sizeof(buffer));
  // End of input and a read error end the run alike, with status 0. The event is freed first so
  // that it cannot fire again.
  if (got <= 0) {
    api->io_free(event);
    pa_mainloop_quit(client.loop, 0);
    return;
  }
  client.input.append(buffer, static_cast<size_t>(got));
  size_t end;
  // One read may hold several commands or part of one, so leftovers stay in client.input. After
  // "cork\nunc", the first command runs and "unc" waits for the next read to complete it.
  while ((end = client.input.find('\n')) != std::string::npos) {
    const std::string line = client.input.substr(0, end);
    client.input.erase(0, end + 1);
    if (line == "cork") Cork(true);
    else if (line == "uncork") Cork(false);
  }
}

void OpenStreams() {
  const pa_sample_spec sampleFormat = {PA_SAMPLE_S16LE, 44100, 2};
  const pa_stream_flags_t flags = client.startCorked ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS;
  for (int i = 0; i < client.recordCount + client.playCount; ++i) {
    // Recording streams come first: with 2 recording and 1 playback, indexes 0 and 1 record and
    // index 2 plays.
    const bool recording = i < client.recordCount;
    pa_stream* stream = pa_stream_new(client.context, recording ? "test recording" : "test playback", &sampleFormat, nullptr);
    if (stream == nullptr) Fail("cannot create a stream");
    // Set before connecting, so that no state change goes unnoticed.
    pa_stream_set_state_callback(stream, OnStreamState, nullptr);
    const int status = recording ? pa_stream_connect_record(stream, nullptr, nullptr, flags)
                                 : pa_stream_connect_playback(stream, nullptr, nullptr, flags, nullptr, nullptr);
    if (status < 0) Fail("cannot connect a stream");
    if (recording) pa_stream_set_read_callback(stream, OnRead, nullptr);
    else pa_stream_set_write_callback(stream, OnWrite, nullptr);
    client.streams.push_back(stream);
  }
}

void OnContextState(pa_context* context, void*) {
  const pa_context_state_t state = pa_context_get_state(context);
  if (state == PA_CONTEXT_READY) OpenStreams();
  if (state == PA_CONTEXT_FAILED) Fail("connection lost");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // An option that needs a number but comes last fails this test and falls through to the usage
    // message.
    if (std::strcmp(argv[i], "--record") == 0 && i + 1 < argc) client.recordCount = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--play") == 0 && i + 1 < argc) client.playCount = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--corked") == 0) client.startCorked = true;
    else {
      std::fprintf(stderr, "usage: pulse_test_client [--record N] [--play N] [--corked]\n");
      return 2;
    }
  }
  client.loop = pa_mainloop_new();
  pa_mainloop_api* api = pa_mainloop_get_api(client.loop);
  client.context = pa_context_new(api, "quorvel test client");
  pa_context_set_state_callback(client.context, OnContextState, nullptr);
  // Without autospawn, a missing server makes the connection fail instead of starting one.
  if (pa_context_connect(client.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) Fail("cannot connect");
  api->io_new(api, STDIN_FILENO, PA_IO_EVENT_INPUT, OnInput, nullptr);
  int status = 0;
  pa_mainloop_run(client.loop, &status);
  // Streams go before their context, and the context before the loop whose API it uses.
  for (pa_stream* stream : client.streams) {
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }
  pa_context_disconnect(client.context);
  pa_context_unref(client.context);
  pa_mainloop_free(client.loop);
  return status;
}
