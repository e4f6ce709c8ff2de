// Small readers of audio hardware properties shared by the monitor's sources
// and the permission checks.
#pragma once

#include <platform/CoreAudio.h>

#include <cstdint>

namespace audio_properties {

inline AudioObjectPropertyAddress GlobalAddress(AudioObjectPropertySelector selector) {
  return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

// Whether the system has process objects (macOS 14.2 and later): without
// them there is no activity to read and no system-audio consent to ask for.
inline bool HasProcessObjectList() {
  const AudioObjectPropertyAddress address = GlobalAddress(kAudioHardwarePropertyProcessObjectList);
  return AudioObjectHasProperty(kAudioObjectSystemObject, &address);
}

// A 4-byte property into a zero-initialised value; the returned size is not
// looked at.
inline OSStatus ReadUInt32(AudioObjectID object, AudioObjectPropertySelector selector, uint32_t& value) {
  const AudioObjectPropertyAddress address = GlobalAddress(selector);
  value = 0;
  UInt32 size = sizeof(value);
  return AudioObjectGetPropertyData(object, &address, 0, nullptr, &size, &value);
}

}  // namespace audio_properties
