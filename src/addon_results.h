// The module's results as JavaScript values: activity lists, running
// applications, windows and accessibility trees. Platform-neutral: every
// platform's readers give the same records, and these conversions give them
// the same shapes (property names, order and presence). Each returns the
// array, or nullptr with an exception pending when the host could not make
// a value. JavaScript thread only.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <vector>

#include "addon_shapes.h"
#include "audio_monitor.h"
#include "system_access.h"

napi_value ToJsActivities(napi_env env, const ResultShapes& shapes, const std::vector<ProcessAudioActivity>& list);
napi_value ToJsRunningApps(napi_env env, const ResultShapes& shapes, const std::vector<RunningApp>& apps);
napi_value ToJsWindows(napi_env env, const ResultShapes& shapes, const std::vector<AppWindow>& windows);
napi_value ToJsAccessibilityTree(napi_env env, const ResultShapes& shapes,
                                 const std::vector<AccessibilityWindow>& windows);

// Defines an own, writable, enumerable and configurable property of
// `target`: unlike an assignment, a setter or read-only value on
// Object.prototype or Array.prototype never sees it. False with an exception
// pending when it could not be defined.
bool DefineOwn(napi_env env, napi_value target, const char* name, napi_value value);
bool DefineElement(napi_env env, napi_value array, uint32_t index, napi_value value);
