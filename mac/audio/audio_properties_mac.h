// Small readers of audio hardware properties shared by the monitor's sources.
#pragma once

#include <platform/CoreAudio.h>

#include <cstdint>

namespace audio_properties {

inline AudioObjectPropertyAddress GlobalAddress(AudioObjectPropertySelector selector) {
  return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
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
