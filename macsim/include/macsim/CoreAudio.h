// The CoreAudio hardware layer, as far as the system uses it: the system
// object, process objects, devices, property reads and listener blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "macsim/CoreFoundation.h"
#include "macsim/dispatch.h"

typedef uint32_t AudioObjectID;
typedef uint32_t AudioObjectPropertySelector;
typedef uint32_t AudioObjectPropertyScope;
typedef uint32_t AudioObjectPropertyElement;
typedef int32_t OSStatus;
typedef uint32_t UInt32;

struct AudioObjectPropertyAddress {
  AudioObjectPropertySelector mSelector;
  AudioObjectPropertyScope mScope;
  AudioObjectPropertyElement mElement;
};

// A block is identified by the heap copy that holds it: registration and
// removal must name the same copy, as with a copied Objective-C block.
typedef std::shared_ptr<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>
    AudioObjectPropertyListenerBlock;

constexpr uint32_t FourCharCode(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

enum : AudioObjectID { kAudioObjectUnknown = 0, kAudioObjectSystemObject = 1 };

enum : OSStatus {
  kAudioHardwareNoError = 0,
  kAudioHardwareUnspecifiedError = static_cast<OSStatus>(FourCharCode("what")),
  kAudioHardwareUnknownPropertyError = static_cast<OSStatus>(FourCharCode("who?")),
  kAudioHardwareBadPropertySizeError = static_cast<OSStatus>(FourCharCode("!siz")),
  kAudioHardwareIllegalOperationError = static_cast<OSStatus>(FourCharCode("nope")),
  kAudioHardwareBadObjectError = static_cast<OSStatus>(FourCharCode("!obj")),
};

enum : AudioObjectPropertyScope {
  kAudioObjectPropertyScopeGlobal = FourCharCode("glob"),
  kAudioObjectPropertyScopeInput = FourCharCode("inpt"),
  kAudioObjectPropertyScopeOutput = FourCharCode("outp"),
};

enum : AudioObjectPropertyElement { kAudioObjectPropertyElementMain = 0 };

enum : AudioObjectPropertySelector {
  kAudioHardwarePropertyProcessObjectList = FourCharCode("prs#"),
  kAudioHardwarePropertyDevices = FourCharCode("dev#"),
  // Announced after the audio service restarted: every listener is gone and
  // object ids may have changed.
  kAudioHardwarePropertyServiceRestarted = FourCharCode("srst"),
  kAudioProcessPropertyPID = FourCharCode("ppid"),
  kAudioProcessPropertyBundleID = FourCharCode("pbid"),
  kAudioProcessPropertyIsRunning = FourCharCode("pir?"),
  kAudioProcessPropertyIsRunningInput = FourCharCode("piri"),
  kAudioProcessPropertyIsRunningOutput = FourCharCode("piro"),
  kAudioDevicePropertyDeviceIsRunningSomewhere = FourCharCode("gone"),
  kAudioDevicePropertyStreams = FourCharCode("stm#"),
};

extern "C" {

Boolean AudioObjectHasProperty(AudioObjectID object,
                               const AudioObjectPropertyAddress* address);

OSStatus AudioObjectGetPropertyDataSize(AudioObjectID object,
                                        const AudioObjectPropertyAddress* address,
                                        UInt32 qualifierDataSize,
                                        const void* qualifierData,
                                        UInt32* outDataSize);

// ioDataSize goes in as the buffer's size and comes back as the bytes written.
OSStatus AudioObjectGetPropertyData(AudioObjectID object,
                                    const AudioObjectPropertyAddress* address,
                                    UInt32 qualifierDataSize,
                                    const void* qualifierData,
                                    UInt32* ioDataSize,
                                    void* outData);

}  // extern "C"

// After a successful registration the hardware layer runs the block on the
// queue whenever the property changes. One run may carry several addresses,
// including ones the block was not registered for.
OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID object,
                                             const AudioObjectPropertyAddress* address,
                                             dispatch_queue_t queue,
                                             AudioObjectPropertyListenerBlock block);

OSStatus AudioObjectRemovePropertyListenerBlock(AudioObjectID object,
                                                const AudioObjectPropertyAddress* address,
                                                dispatch_queue_t queue,
                                                AudioObjectPropertyListenerBlock block);
