// The hardware layer's listener blocks as C++ callables. The hardware layer
// tells listeners apart by their block, so one callable must always reach it
// as one block: core_audio_blocks.cc makes the block on the callable's first
// registration and keeps it until its last registration is removed.
#pragma once

#include <CoreAudio/CoreAudio.h>
#include <dispatch/dispatch.h>

#include <functional>
#include <memory>

// Identified by the object the pointer holds, as a copied block is by its copy.
using AudioObjectPropertyListenerCallable =
    std::shared_ptr<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>;

// kAudioHardwareIllegalOperationError for an empty listener; otherwise what
// the hardware layer answers.
OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID object,
                                             const AudioObjectPropertyAddress* address,
                                             dispatch_queue_t queue,
                                             AudioObjectPropertyListenerCallable listener);
// kAudioHardwareIllegalOperationError for a listener that holds no
// registration; otherwise what the hardware layer answers. The registration
// is forgotten either way: after the call the hardware layer no longer holds
// it, or the object is gone.
OSStatus AudioObjectRemovePropertyListenerBlock(AudioObjectID object,
                                                const AudioObjectPropertyAddress* address,
                                                dispatch_queue_t queue,
                                                AudioObjectPropertyListenerCallable listener);
