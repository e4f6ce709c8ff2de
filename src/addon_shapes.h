// How results become JavaScript values fast. Node-API offers no call that
// makes an object with its properties at once, and setting them one call at
// a time costs several times what JSON.parse pays for the same result. So
// each result shape has a small JavaScript function, compiled once per
// environment, that builds its objects with literals from a flat run of
// values: native code makes each value once, passes a chunk of records per
// call, and the function stores each object into a list it made itself.
// Literals and a list whose elements already exist define properties rather
// than assign them, so setters and read-only properties on Object.prototype
// or Array.prototype never see a result being built.
#pragma once

#include <napi.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

enum class ResultShape {
  kActivity,     // processId, processName, inputActive, outputActive
  kRunningApp,   // processId, processName
  kAppWindow,    // processId, title, url (undefined: left out)
  kTreeWindow,   // title, x, y, width, height (x undefined: no frame), nodes
  kTreeNode,     // depth, role, name, title, value, identifier (undefined: left out), x, y, width, height
  kCount,
};

// The values each record of a shape passes, in the order listed above.
constexpr size_t ShapeStride(ResultShape shape) {
  switch (shape) {
    case ResultShape::kActivity: return 4;
    case ResultShape::kRunningApp: return 2;
    case ResultShape::kAppWindow: return 3;
    case ResultShape::kTreeWindow: return 6;
    case ResultShape::kTreeNode: return 10;
    case ResultShape::kCount: break;
  }
  return 0;
}

// The shaping functions of one environment. Owned by the module instance and
// used on its JavaScript thread only.
class ResultShapes {
 public:
  // Compiles the functions. On failure the result is empty and an exception
  // is pending.
  static ResultShapes Make(Napi::Env env);

  bool IsEmpty() const { return functions_[0].IsEmpty(); }
  napi_value Function(ResultShape shape) const { return functions_[static_cast<size_t>(shape)].Value(); }

 private:
  std::array<Napi::FunctionReference, static_cast<size_t>(ResultShape::kCount)> functions_;
};

// Builds one array of `length` records of one shape: Append each record's
// values in order, then Finish. Values are made as they are appended; every
// full chunk goes to the shaping function in one call.
class ShapedList {
 public:
  ShapedList(napi_env env, const ResultShapes& shapes, ResultShape shape, size_t length);
  ShapedList(const ShapedList&) = delete;
  ShapedList& operator=(const ShapedList&) = delete;

  void Text(const std::string& text);  // UTF-8, its full byte length
  void Number(double value);
  void Uint32(uint32_t value);
  void Int32(int32_t value);
  void Bool(bool value);
  void Undefined();
  void Value(napi_value value);

  // The array, or nullptr with an exception pending when a value or the
  // array could not be made.
  napi_value Finish();

 private:
  // Values per call: large runs cost little per record, and the arguments
  // stay far from the stack's limits.
  static constexpr size_t kMaxValuesPerCall = 1020;
  static constexpr size_t kLeadingArguments = 3;  // the list, its length, the first index

  // Takes a value made by a Node-API call that returned `status`.
  void Take(napi_status status, napi_value value);
  void Flush();

  napi_env env_;
  napi_value function_;
  size_t length_;
  size_t stride_;
  size_t valuesPerCall_;
  size_t nextRecord_ = 0;  // index of the first record not yet passed
  size_t count_ = 0;       // values waiting in the chunk
  napi_value undefined_ = nullptr;  // fetched once: absent values are common in trees
  bool failed_ = false;
  napi_value list_ = nullptr;
  std::array<napi_value, kLeadingArguments + kMaxValuesPerCall> arguments_;
};
