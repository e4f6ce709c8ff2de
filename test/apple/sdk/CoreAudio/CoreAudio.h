// Stand-in for the SDK's CoreAudio when the Apple block adaptors are built
// off a Mac: the listener block type and its two calls, declared from the
// documented C interface. The test that builds the adaptors defines the
// calls as a fake hardware layer.
#pragma once

#include <cstdint>

#include <dispatch/dispatch.h>

typedef uint32_t UInt32;
typedef int32_t OSStatus;
typedef UInt32 AudioObjectID;
typedef UInt32 AudioObjectPropertySelector;
typedef UInt32 AudioObjectPropertyScope;
typedef UInt32 AudioObjectPropertyElement;

struct AudioObjectPropertyAddress {
  AudioObjectPropertySelector mSelector;
  AudioObjectPropertyScope mScope;
  AudioObjectPropertyElement mElement;
};

enum : OSStatus {
  kAudioHardwareNoError = 0,
  kAudioHardwareIllegalOperationError = 0x6E6F7065,  // 'nope'
  kAudioHardwareBadObjectError = 0x216F626A,         // '!obj'
};

typedef void (^AudioObjectPropertyListenerBlock)(UInt32 inNumberAddresses,
                                                 const AudioObjectPropertyAddress* inAddresses);

extern "C" {

OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID inObjectID,
                                             const AudioObjectPropertyAddress* inAddress,
                                             dispatch_queue_t inDispatchQueue,
                                             AudioObjectPropertyListenerBlock inListener);
OSStatus AudioObjectRemovePropertyListenerBlock(AudioObjectID inObjectID,
                                                const AudioObjectPropertyAddress* inAddress,
                                                dispatch_queue_t inDispatchQueue,
                                                AudioObjectPropertyListenerBlock inListener);

}  // extern "C"
