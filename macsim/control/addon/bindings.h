// The scripting API of the simulated machine, for JavaScript tests and the
// demo. Each service registers its functions from a file of its own.
#pragma once

#include <napi.h>

#include <cstdint>
#include <optional>
#include <string>

namespace macsim_addon {

void RegisterMachine(Napi::Env env, Napi::Object exports);
void RegisterClock(Napi::Env env, Napi::Object exports);
void RegisterAudio(Napi::Env env, Napi::Object exports);
void RegisterScreenLock(Napi::Env env, Napi::Object exports);
void RegisterAccessibilityTrust(Napi::Env env, Napi::Object exports);
void RegisterPasteboard(Napi::Env env, Napi::Object exports);
void RegisterConsent(Napi::Env env, Napi::Object exports);
void RegisterScreenCapture(Napi::Env env, Napi::Object exports);
void RegisterWorkspace(Napi::Env env, Napi::Object exports);
void RegisterProcesses(Napi::Env env, Napi::Object exports);
void RegisterAccessibility(Napi::Env env, Napi::Object exports);

// Argument readers: a value of the wrong kind throws a TypeError naming the
// argument and gives nothing; callers return at once.
std::optional<uint32_t> Uint32Arg(Napi::Env env, Napi::Value value, const char* name);
std::optional<double> NumberArg(Napi::Env env, Napi::Value value, const char* name);
std::optional<bool> BoolArg(Napi::Env env, Napi::Value value, const char* name);
std::optional<std::string> StringArg(Napi::Env env, Napi::Value value, const char* name);
std::optional<Napi::Object> ObjectArg(Napi::Env env, Napi::Value value, const char* name);
// A four-character code given as a four-character string ('prs#') or a number.
std::optional<uint32_t> FourCharCodeArg(Napi::Env env, Napi::Value value, const char* name);
std::string FourCharCodeText(uint32_t code);
// A process id: an integer from -2^31 to 2^32 - 1, taken as 32 bits.
std::optional<int32_t> PidArg(Napi::Env env, Napi::Value value, const char* name);

// Optional members of an options object: absent or undefined gives the fallback.
std::optional<bool> BoolOption(Napi::Object options, const char* name, bool fallback);
std::optional<uint32_t> Uint32Option(Napi::Object options, const char* name, uint32_t fallback);
std::optional<int32_t> Int32Option(Napi::Object options, const char* name, int32_t fallback);

void SetFunction(Napi::Env env, Napi::Object exports, const char* name, Napi::Function::Callback callback);

}  // namespace macsim_addon
