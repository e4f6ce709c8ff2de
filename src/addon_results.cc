#include "addon_results.h"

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
