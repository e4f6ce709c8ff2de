// The CoreAudio hardware layer. The listener block is a C++ callable held by
// a shared pointer (AudioObjectPropertyListenerCallable): registration and
// removal name the same one, as they must name the same block.
#pragma once

#include <platform/choice.h>

#if defined(QUORVEL_APPLE_SDK)
#include <CoreAudio/CoreAudio.h>
#include <apple/core_audio_callables.h>
#else
#include <macsim/CoreAudio.h>
using AudioObjectPropertyListenerCallable = AudioObjectPropertyListenerBlock;
#endif
