// Stand-in for the SDK's CoreFoundation when the Apple block adaptors are
// built off a Mac: only the types they name, declared from the documented C
// interface.
#pragma once

extern "C" {

typedef unsigned char Boolean;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFDictionary* CFDictionaryRef;

}  // extern "C"
