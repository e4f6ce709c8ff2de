#include "addon_shapes.h"

#include "list_script_opening.h"

#include <algorithm>
#include <string>

namespace {

constexpr const char* kResultFailed = "Failed to create result";

// One shaping function. `record` sets `o` to the object of the record whose
// first value is `v[k]`; the function stores it at index `i` of the list.
// The list is the argument array itself when one call carries every record
// (a fresh array whose elements all exist; each record's values are read
// before its object is stored, at an index no greater than theirs), else an
// array made on the first call. Storing into either never reaches a
// prototype.
std::string Shaper(ResultShape shape, const std::string& record) {
  const std::string stride = std::to_string(ShapeStride(shape));
  return "function (list, length, start, ...v) {\n"
         "  const target = list !== undefined ? list : v.length === length * " + stride + " ? v : newList(length);\n"
         "  for (let k = 0, i = start; k < v.length; k += " + stride + ", i++) {\n"
         "    let o;\n" + record +
         "    target[i] = o;\n"
         "  }\n"
         "  if (target === v) v.length = length;\n"
         "  return target;\n"
         "},\n";
}

// `{ ... }` with the properties of a tree node whose optional texts are
// present as the bits of `mask` say (name, title, value, identifier), and
// the frame when `withFrame`.
std::string NodeLiteral(unsigned mask, bool withFrame) {
  static const char* const kOptionalTexts[] = {"name", "title", "value", "identifier"};
  std::string literal = "{ depth: v[k], role: v[k + 1]";
  for (unsigned bit = 0; bit < 4; ++bit) {
    if (mask & (1u << bit)) {
      literal += std::string(", ") + kOptionalTexts[bit] + ": v[k + " + std::to_string(bit + 2) + "]";
    }
  }
  if (withFrame) literal += ", frame: [v[k + 6], v[k + 7], v[k + 8], v[k + 9]]";
  return literal + " }";
}

// A node's optional properties are left out when absent, and a literal
// cannot leave one out: one literal per combination, chosen by a switch.
std::string NodeStore() {
  std::string store =
      "    const mask = (v[k + 2] !== undefined ? 1 : 0) | (v[k + 3] !== undefined ? 2 : 0) |\n"
      "                 (v[k + 4] !== undefined ? 4 : 0) | (v[k + 5] !== undefined ? 8 : 0) |\n"
      "                 (v[k + 6] !== undefined ? 16 : 0);\n"
      "    switch (mask) {\n";
  for (unsigned mask = 0; mask < 32; ++mask) {
    store += "      case " + std::to_string(mask) + ": o = " + NodeLiteral(mask & 15, (mask & 16) != 0) +
             "; break;\n";
  }
  return store + "    }\n";
}

// The script's value is an array of the shaping functions, in ResultShape
// order; lists made in several calls come from the opening's newList.
std::string ShapesSource() {
  std::string source = std::string(kListScriptOpening) + "return [\n";
  source += Shaper(ResultShape::kActivity,
                   "    o = { processId: v[k], processName: v[k + 1], inputActive: v[k + 2], outputActive: v[k + 3] };\n");
  source += Shaper(ResultShape::kRunningApp, "    o = { processId: v[k], processName: v[k + 1] };\n");
  source += Shaper(ResultShape::kAppWindow,
                   "    o = v[k + 2] === undefined ? { processId: v[k], title: v[k + 1] }\n"
                   "                               : { processId: v[k], title: v[k + 1], url: v[k + 2] };\n");
  source += Shaper(ResultShape::kTreeWindow,
                   "    o = v[k + 1] === undefined\n"
                   "        ? { title: v[k], nodes: v[k + 5] }\n"
                   "        : { title: v[k], frame: [v[k + 1], v[k + 2], v[k + 3], v[k + 4]], nodes: v[k + 5] };\n");
  source += Shaper(ResultShape::kTreeNode, NodeStore());
  return source + "];\n})()";
}

bool IsAscii(const std::string& text) {
  unsigned char any = 0;
  for (const char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// The error for a result that could not be made, unless one is pending.
void ThrowResultFailed(napi_env env) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && !pending) {
    Napi::Error::New(Napi::Env(env), kResultFailed).ThrowAsJavaScriptException();
  }
}

}  // namespace

ResultShapes ResultShapes::Make(Napi::Env env) {
  static const std::string source = ShapesSource();
  napi_value script = nullptr;
  napi_value functions = nullptr;
  if (napi_create_string_utf8(env, source.data(), source.size(), &script) != napi_ok ||
      napi_run_script(env, script, &functions) != napi_ok) {
    ThrowResultFailed(env);
    return ResultShapes();
  }
  ResultShapes shapes;
  for (size_t i = 0; i < shapes.functions_.size(); ++i) {
    napi_value function = nullptr;
    if (napi_get_element(env, functions, static_cast<uint32_t>(i), &function) != napi_ok) {
      ThrowResultFailed(env);
      return ResultShapes();
    }
    shapes.functions_[i] = Napi::Persistent(Napi::Function(env, function));
  }
  return shapes;
}

ShapedList::ShapedList(napi_env env, const ResultShapes& shapes, ResultShape shape, size_t length)
    : env_(env),
      function_(shapes.IsEmpty() ? nullptr : shapes.Function(shape)),
      length_(length),
      stride_(ShapeStride(shape)),
      valuesPerCall_(kMaxValuesPerCall / stride_ * stride_),
      failed_(function_ == nullptr || napi_get_undefined(env, &undefined_) != napi_ok) {}

void ShapedList::Take(napi_status status, napi_value value) {
  if (status != napi_ok) {
    failed_ = true;
    return;
  }
  arguments_[kLeadingArguments + count_++] = value;
  if (count_ == valuesPerCall_) Flush();
}

void ShapedList::Text(const std::string& text) {
  if (failed_) return;
  napi_value value = nullptr;
  // ASCII is the same text in Latin-1, which the host copies without decoding.
  const napi_status status = IsAscii(text) ? napi_create_string_latin1(env_, text.data(), text.size(), &value)
                                           : napi_create_string_utf8(env_, text.data(), text.size(), &value);
  Take(status, value);
}

void ShapedList::Number(double number) {
  if (failed_) return;
  napi_value value = nullptr;
  const napi_status status = napi_create_double(env_, number, &value);
  Take(status, value);
}

void ShapedList::Uint32(uint32_t number) {
  if (failed_) return;
  napi_value value = nullptr;
  const napi_status status = napi_create_uint32(env_, number, &value);
  Take(status, value);
}

void ShapedList::Int32(int32_t number) {
  if (failed_) return;
  napi_value value = nullptr;
  const napi_status status = napi_create_int32(env_, number, &value);
  Take(status, value);
}

void ShapedList::Bool(bool flag) {
  if (failed_) return;
  napi_value value = nullptr;
  const napi_status status = napi_get_boolean(env_, flag, &value);
  Take(status, value);
}

void ShapedList::Undefined() {
  if (failed_) return;
  Take(napi_ok, undefined_);
}

void ShapedList::Value(napi_value value) {
  if (failed_) return;
  Take(value != nullptr ? napi_ok : napi_invalid_arg, value);
}

void ShapedList::Flush() {
  arguments_[0] = list_ != nullptr ? list_ : undefined_;
  if (napi_create_uint32(env_, static_cast<uint32_t>(length_), &arguments_[1]) != napi_ok ||
      napi_create_uint32(env_, static_cast<uint32_t>(nextRecord_), &arguments_[2]) != napi_ok) {
    failed_ = true;
    return;
  }
  napi_value list = nullptr;
  if (napi_call_function(env_, undefined_, function_,
                         kLeadingArguments + count_, arguments_.data(), &list) != napi_ok) {
    failed_ = true;
    return;
  }
  list_ = list;
  nextRecord_ += count_ / stride_;
  count_ = 0;
}

napi_value ShapedList::Finish() {
  if (!failed_ && count_ > 0) Flush();
  if (!failed_ && list_ == nullptr) {
    // No records: an empty array has no element to define.
    if (napi_create_array(env_, &list_) != napi_ok) failed_ = true;
  }
  if (failed_ || nextRecord_ != length_) {
    ThrowResultFailed(env_);
    return nullptr;
  }
  return list_;
}
