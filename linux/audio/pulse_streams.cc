/*
 * Asks the audio server for three lists at once and joins the answers into one. ReadStreams
 * allocates a StreamRead that all callbacks share: the list callbacks fill it, while
 * OnOperationState counts the operations down. Whichever step brings the count to zero passes
 * ownership to Finish, which attaches client properties to the streams and calls the completion. A
 * failed list spoils the whole read, yet the others are still waited for, because their callbacks
 * hold a pointer to the same state.
 */
#include "pulse_streams.h"

#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>

#include <map>
#include <memory>
#include <utility>

namespace {

constexpr int kListCount = 3;

// One read under way: filled by the list callbacks, finished by the last
// operation to end (done or cancelled), which frees it.
struct StreamRead {
  struct Pending {
    AudioStream stream;
    uint32_t client = PA_INVALID_INDEX;
  };

  StreamsCompletion done;
  std::map<uint32_t, OwnerProperties> clients;
  std::vector<Pending> streams;
  int unfinished = kListCount;
  bool failed = false;
};

// Copies the value, since the string belongs to the property list; a null list and a missing key
// both give an empty string.
std::string Property(const pa_proplist* properties, const char* key) {
  const char* value = properties == nullptr ? nullptr : pa_proplist_gets(properties, key);
  return value == nullptr ? std::string() : std::string(value);
}

OwnerProperties Owner(const pa_proplist* properties) {
  return OwnerProperties{Property(properties, PA_PROP_APPLICATION_PROCESS_ID),
                         Property(properties, PA_PROP_APPLICATION_PROCESS_BINARY),
                         Property(properties, PA_PROP_APPLICATION_NAME)};
}

void OnClient(pa_context*, const pa_client_info* info, int eol, void* userdata) {
  auto* read = static_cast<StreamRead*>(userdata);
  // A negative eol reports an error and a positive one the end of the list; neither carries an
  // entry. The error is only noted here, as the count belongs to the operation's state callback.
  if (eol < 0) read->failed = true;
  if (eol != 0 || info == nullptr) return;
  read->clients[info->index] = Owner(info->proplist);
}

void AddStream(StreamRead* read, bool recording, int corked, uint32_t client, const pa_proplist* properties) {
  StreamRead::Pending pending;
  pending.stream.recording = recording;
  pending.stream.corked = corked != 0;
  pending.stream.stream = Owner(properties);
  pending.client = client;
  read->streams.push_back(std::move(pending));
}

void OnSourceOutput(pa_context*, const pa_source_output_info* info, int eol, void* userdata) {
  auto* read = static_cast<StreamRead*>(userdata);
  if (eol < 0) read->failed = true;
  if (eol != 0 || info == nullptr) return;
  AddStream(read, true, info->corked, info->client, info->proplist);
}

void OnSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
  auto* read = static_cast<StreamRead*>(userdata);
  if (eol < 0) read->failed = true;
  if (eol != 0 || info == nullptr) return;
  AddStream(read, false, info->corked, info->client, info->proplist);
}

// Takes ownership, so the read is freed on return, after the completion has run. Entries gathered
// before a failure are dropped rather than delivered as a partial list.
void Finish(std::unique_ptr<StreamRead> read) {
  if (read->failed) {
    read->done(std::nullopt);
    return;
  }
  std::vector<AudioStream> streams;
  streams.reserve(read->streams.size());
  for (StreamRead::Pending& pending : read->streams) {
    // Joined only now, by the server's client index; a stream whose client is not in the list
    // keeps empty client properties.
    const auto client = read->clients.find(pending.client);
    if (client != read->clients.end()) pending.stream.client = client->second;
    streams.push_back(std::move(pending.stream));
  }
  read->done(std::move(streams));
}

void OnOperationState(pa_operation* operation, void* userdata) {
  auto* read = static_cast<StreamRead*>(userdata);
  const pa_operation_state_t state = pa_operation_get_state(operation);
  if (state == PA_OPERATION_RUNNING) return;
  // A cancelled operation may never have reached its list callback, so the failure is recorded
  // here, before the count can reach zero.
  if (state == PA_OPERATION_CANCELLED) read->failed = true;
  if (--read->unfinished == 0) Finish(std::unique_ptr<StreamRead>(read));
}

// Follows one list's operation to its end; the server keeps it alive while
// it runs. False when the question could not be sent.
bool Follow(pa_operation* operation, StreamRead* read) {
  if (operation == nullptr) return false;
  pa_operation_set_state_callback(operation, OnOperationState, read);
  pa_operation_unref(operation);
  return true;
}

}  // namespace

bool ReadStreams(pa_context* context, StreamsCompletion done) {
  auto read = std::make_unique<StreamRead>();
  read->done = std::move(done);
  StreamRead* shared = read.get();
  // Answers come in the order asked: clients first, so that every stream's
  // client is known when the last list ends.
  if (!Follow(pa_context_get_client_info_list(context, OnClient, shared), shared)) return false;
  read.release();  // from here the last operation to end frees it
  for (pa_operation* operation : {pa_context_get_source_output_info_list(context, OnSourceOutput, shared),
                                  pa_context_get_sink_input_info_list(context, OnSinkInput, shared)}) {
    if (Follow(operation, shared)) continue;
    // An unsent question gets no state callback, so it is counted off here. If both fail, the
    // count goes from 3 to 1 and the end of the client list finishes the read with none.
    shared->failed = true;
    if (--shared->unfinished == 0) Finish(std::unique_ptr<StreamRead>(shared));
  }
  return true;
}
