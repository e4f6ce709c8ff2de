#include "addon_results.h"

#include <string>

namespace {

// An empty text stands for a property that is left out.
void OptionalText(ShapedList& list, const std::string& text) {
  if (text.empty()) {
    list.Undefined();
  } else {
    list.Text(text);
  }
}

// x, y, width, height; x undefined when there is no frame.
void OptionalFrame(ShapedList& list, const std::optional<AccessibilityFrame>& frame) {
  if (!frame) {
    for (int i = 0; i < 4; ++i) list.Undefined();
    return;
  }
  list.Number(frame->x);
  list.Number(frame->y);
  list.Number(frame->width);
  list.Number(frame->height);
}

napi_value ToJsNodes(napi_env env, const ResultShapes& shapes, const std::vector<AccessibilityNode>& nodes) {
  ShapedList list(env, shapes, ResultShape::kTreeNode, nodes.size());
  for (const AccessibilityNode& node : nodes) {
    list.Int32(node.depth);
    list.Text(node.role);
    OptionalText(list, node.name);
    OptionalText(list, node.title);
    OptionalText(list, node.value);
    OptionalText(list, node.identifier);
    OptionalFrame(list, node.frame);
  }
  return list.Finish();
}

}  // namespace

napi_value ToJsActivities(napi_env env, const ResultShapes& shapes, const std::vector<ProcessAudioActivity>& list) {
  ShapedList result(env, shapes, ResultShape::kActivity, list.size());
  for (const ProcessAudioActivity& activity : list) {
    result.Uint32(activity.processId);
    result.Text(activity.processName);
    result.Bool(activity.inputActive);
    result.Bool(activity.outputActive);
  }
  return result.Finish();
}

napi_value ToJsRunningApps(napi_env env, const ResultShapes& shapes, const std::vector<RunningApp>& apps) {
  ShapedList result(env, shapes, ResultShape::kRunningApp, apps.size());
  for (const RunningApp& app : apps) {
    result.Uint32(static_cast<uint32_t>(app.processId));
    result.Text(app.processName);
  }
  return result.Finish();
}

napi_value ToJsWindows(napi_env env, const ResultShapes& shapes, const std::vector<AppWindow>& windows) {
  ShapedList result(env, shapes, ResultShape::kAppWindow, windows.size());
  for (const AppWindow& window : windows) {
    result.Uint32(window.processId);
    result.Text(window.title);
    OptionalText(result, window.url);
  }
  return result.Finish();
}

napi_value ToJsAccessibilityTree(napi_env env, const ResultShapes& shapes,
                                 const std::vector<AccessibilityWindow>& windows) {
  ShapedList result(env, shapes, ResultShape::kTreeWindow, windows.size());
  for (const AccessibilityWindow& window : windows) {
    result.Text(window.title);
    OptionalFrame(result, window.frame);
    result.Value(ToJsNodes(env, shapes, window.nodes));
  }
  return result.Finish();
}

namespace {

bool DefineNamed(napi_env env, napi_value target, napi_value name, napi_value value) {
  napi_property_descriptor property{};
  property.name = name;
  property.value = value;
  property.attributes = static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
  return napi_define_properties(env, target, 1, &property) == napi_ok;
}

}  // namespace

bool DefineOwn(napi_env env, napi_value target, const char* name, napi_value value) {
  napi_value key = nullptr;
  return napi_create_string_utf8(env, name, NAPI_AUTO_LENGTH, &key) == napi_ok && DefineNamed(env, target, key, value);
}

bool DefineElement(napi_env env, napi_value array, uint32_t index, napi_value value) {
  // An index as a property name: napi_set_element would assign it.
  const std::string text = std::to_string(index);
  napi_value key = nullptr;
  return napi_create_string_utf8(env, text.data(), text.size(), &key) == napi_ok && DefineNamed(env, array, key, value);
}
