// Stand-in for the SDK's CoreAudio hardware layer when the Apple side is
// compiled off a Mac, declared from the documented C interface: the types,
// the constants the monitor names, the property calls, and the listener
// block with its two calls. The block adaptors' test defines those two as a
// fake hardware layer.
#pragma once

#include <cstdint>

#include <CoreFoundation/CoreFoundation.h>
#include <dispatch/dispatch.h>

// Declares the slice of the audio hardware layer that property calls need: a caller names an
// object by number, describes one of its properties with a selector, scope and element, and passes
// both to the functions at the end. Those report through an OSStatus and hand results back through
// out parameters. Only types, constants and prototypes stand here, so code that calls the
// functions still needs definitions of them at link time.
typedef uint32_t UInt32;
typedef int32_t OSStatus;
typedef UInt32 AudioObjectID;
typedef UInt32 AudioObjectPropertySelector;
typedef UInt32 AudioObjectPropertyScope;
typedef UInt32 AudioObjectPropertyElement;

// The three fields together name one property, and their order matters to code that fills the
// struct with a braced list: selector, scope, element.
struct AudioObjectPropertyAddress {
  AudioObjectPropertySelector mSelector;
  AudioObjectPropertyScope mScope;
  AudioObjectPropertyElement mElement;
};

// Four-character codes, as the SDK spells them with character literals.
#define QP_FOUR(a, b, c, d) ((UInt32(a) << 24) | (UInt32(b) << 16) | (UInt32(c) << 8) | UInt32(d))

enum : AudioObjectID { kAudioObjectUnknown = 0, kAudioObjectSystemObject = 1 };

// The first character of each code lands in the top byte, and ASCII stays below 0x80, so these
// errors come out as positive OSStatus values: 'what' is 0x77686174. Test for failure by comparing
// with kAudioHardwareNoError, not by looking for a negative number.
enum : OSStatus {
  kAudioHardwareNoError = 0,
  kAudioHardwareUnspecifiedError = OSStatus(QP_FOUR('w', 'h', 'a', 't')),
  kAudioHardwareUnknownPropertyError = OSStatus(QP_FOUR('w', 'h', 'o', '?')),
  kAudioHardwareBadPropertySizeError = OSStatus(QP_FOUR('!', 's', 'i', 'z')),
  kAudioHardwareIllegalOperationError = OSStatus(QP_FOUR('n', 'o', 'p', 'e')),
  kAudioHardwareBadObjectError = OSStatus(QP_FOUR('!', 'o', 'b', 'j')),
};

// Worked through QP_FOUR, 'glob' packs 0x67, 0x6C, 0x6F and 0x62 into 0x676C6F62.
enum : AudioObjectPropertyScope {
  kAudioObjectPropertyScopeGlobal = QP_FOUR('g', 'l', 'o', 'b'),
  kAudioObjectPropertyScopeInput = QP_FOUR('i', 'n', 'p', 't'),
  kAudioObjectPropertyScopeOutput = QP_FOUR('o', 'u', 't', 'p'),
};

enum : AudioObjectPropertyElement { kAudioObjectPropertyElementMain = 0 };

enum : AudioObjectPropertySelector {
  kAudioHardwarePropertyProcessObjectList = QP_FOUR('p', 'r', 's', '#'),
  kAudioHardwarePropertyDevices = QP_FOUR('d', 'e', 'v', '#'),
  kAudioProcessPropertyPID = QP_FOUR('p', 'p', 'i', 'd'),
  kAudioProcessPropertyBundleID = QP_FOUR('p', 'b', 'i', 'd'),
  kAudioProcessPropertyIsRunning = QP_FOUR('p', 'i', 'r', '?'),
  kAudioProcessPropertyIsRunningInput = QP_FOUR('p', 'i', 'r', 'i'),
  kAudioProcessPropertyIsRunningOutput = QP_FOUR('p', 'i', 'r', 'o'),
  kAudioDevicePropertyDeviceIsRunningSomewhere = QP_FOUR('g', 'o', 'n', 'e'),
  kAudioDevicePropertyStreams = QP_FOUR('s', 't', 'm', '#'),
};

// A block type, so any file that includes this header must be compiled with blocks enabled.
typedef void (^AudioObjectPropertyListenerBlock)(UInt32 inNumberAddresses,
                                                 const AudioObjectPropertyAddress* inAddresses);

extern "C" {

Boolean AudioObjectHasProperty(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress);
OSStatus AudioObjectGetPropertyDataSize(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
                                        UInt32 inQualifierDataSize, const void* inQualifierData,
                                        UInt32* outDataSize);
// ioDataSize goes both ways: the caller sets it to the room at outData, in bytes, and reads back
// how much was written.
OSStatus AudioObjectGetPropertyData(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
                                    UInt32 inQualifierDataSize, const void* inQualifierData, UInt32* ioDataSize,
                                    void* outData);
OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID inObjectID,
                                             const AudioObjectPropertyAddress* inAddress,
                                             dispatch_queue_t inDispatchQueue,
                                             AudioObjectPropertyListenerBlock inListener);
// Takes the same four arguments as the add call, so whoever registers a listener has to keep its
// queue and block for the removal.
OSStatus AudioObjectRemovePropertyListenerBlock(AudioObjectID inObjectID,
                                                const AudioObjectPropertyAddress* inAddress,
                                                dispatch_queue_t inDispatchQueue,
                                                AudioObjectPropertyListenerBlock inListener);

}  // extern "C"
