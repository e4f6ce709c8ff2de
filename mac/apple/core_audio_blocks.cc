// The hardware layer's listener blocks for C++ callables. The hardware layer
// tells registrations apart by their block, so each callable is given one
// block, made on its first registration and kept in a table until its last
// registration is removed. The table's lock is held for bookkeeping only,
// never across a call into the hardware layer (which may wait on the audio
// server).
#include <apple/core_audio_callables.h>

#include <Block.h>

#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace {

using ListenerFunction = std::function<void(UInt32, const AudioObjectPropertyAddress*)>;

struct RegistrationKey {
  AudioObjectID object;
  AudioObjectPropertySelector selector;
  AudioObjectPropertyScope scope;
  AudioObjectPropertyElement element;
  dispatch_queue_t queue;

  bool operator<(const RegistrationKey& other) const {
    return std::tie(object, selector, scope, element, queue) <
           std::tie(other.object, other.selector, other.scope, other.element, other.queue);
  }
};

struct ListenerEntry {
  AudioObjectPropertyListenerBlock block = nullptr;  // our own copy
  std::set<RegistrationKey> registrations;
  int callsUnderWay = 0;  // keeps the entry while a call uses its block
};

struct ListenerTable {
  std::mutex mutex;
  std::map<const ListenerFunction*, ListenerEntry> entries;
};

ListenerTable& Table() {
  static ListenerTable* table = new ListenerTable();  // lives as long as the process
  return *table;
}

RegistrationKey KeyOf(AudioObjectID object, const AudioObjectPropertyAddress* address, dispatch_queue_t queue) {
  return {object, address->mSelector, address->mScope, address->mElement, queue};
}

// The entry's block, made on first use; the entry stays until EndCall.
AudioObjectPropertyListenerBlock BeginCall(ListenerTable& table, const AudioObjectPropertyListenerCallable& listener) {
  std::lock_guard<std::mutex> lock(table.mutex);
  ListenerEntry& entry = table.entries[listener.get()];
  if (entry.block == nullptr) {
    const AudioObjectPropertyListenerCallable kept = listener;
    AudioObjectPropertyListenerBlock block = ^(UInt32 count, const AudioObjectPropertyAddress* addresses) {
      (*kept)(count, addresses);
    };
    entry.block = Block_copy(block);
  }
  ++entry.callsUnderWay;
  return entry.block;
}

// Records the call's outcome; the block goes once nothing uses it.
void EndCall(ListenerTable& table, const ListenerFunction* function, const RegistrationKey* added,
             const RegistrationKey* removed) {
  AudioObjectPropertyListenerBlock unused = nullptr;
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.entries.find(function);
    if (found == table.entries.end()) return;
    ListenerEntry& entry = found->second;
    --entry.callsUnderWay;
    if (added != nullptr) entry.registrations.insert(*added);
    if (removed != nullptr) entry.registrations.erase(*removed);
    if (entry.registrations.empty() && entry.callsUnderWay == 0) {
      unused = entry.block;
      table.entries.erase(found);
    }
  }
  // Releasing the last copy destroys the callable: not under the lock.
  if (unused != nullptr) Block_release(unused);
}

}  // namespace

OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                             dispatch_queue_t queue, AudioObjectPropertyListenerCallable listener) {
  if (!listener || !*listener) return kAudioHardwareIllegalOperationError;
  ListenerTable& table = Table();
  AudioObjectPropertyListenerBlock block = BeginCall(table, listener);
  const OSStatus status = AudioObjectAddPropertyListenerBlock(object, address, queue, block);
  if (status == kAudioHardwareNoError && address != nullptr) {
    const RegistrationKey key = KeyOf(object, address, queue);
    EndCall(table, listener.get(), &key, nullptr);
  } else {
    EndCall(table, listener.get(), nullptr, nullptr);
  }
  return status;
}

OSStatus AudioObjectRemovePropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress* address,
                                                dispatch_queue_t queue, AudioObjectPropertyListenerCallable listener) {
  if (!listener) return kAudioHardwareIllegalOperationError;
  ListenerTable& table = Table();
  AudioObjectPropertyListenerBlock block = nullptr;
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.entries.find(listener.get());
    if (found == table.entries.end()) return kAudioHardwareIllegalOperationError;
    ++found->second.callsUnderWay;
    block = found->second.block;
  }
  const OSStatus status = AudioObjectRemovePropertyListenerBlock(object, address, queue, block);
  if (address != nullptr) {
    const RegistrationKey key = KeyOf(object, address, queue);
    EndCall(table, listener.get(), nullptr, &key);
  } else {
    EndCall(table, listener.get(), nullptr, nullptr);
  }
  return status;
}
