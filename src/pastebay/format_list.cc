/*
 * Turns C strings into a JavaScript array through a script function that is compiled at install
 * and held by a strong reference in the environment's instance data. InstallFormatList has to
 * succeed before FormatListFunction can find that function, and ToJsFormatList then calls it once
 * per chunk of names. Failures come back as false or nullptr, and the source text is the one thing
 * shared between environments.
 */
#include "format_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "list_script_opening.h"

namespace pastebay {
namespace {

constexpr char kListFailed[] = "Failed to create result";
// Names per call: well within any stack's room for arguments.
constexpr size_t kNamesPerCall = 1024;

// The list is the argument array itself when one call carries every name,
// else newList's, made on the first call.
const std::string& ListSource() {
  // Built once per process. The opening leaves its outer function unclosed, so the last line here
  // has to close and call it; running the script then yields the inner function.
  static const std::string source = std::string(kListScriptOpening) +
                                    "return function (list, length, start, ...names) {\n"
                                    "  if (list === undefined && names.length === length) return names;\n"
                                    "  if (list === undefined) list = newList(length);\n"
                                    "  for (let k = 0; k < names.length; k++) list[start + k] = names[k];\n"
                                    "  return list;\n"
                                    "};\n"
                                    "})()";
  return source;
}

struct FormatList {
  napi_ref function = nullptr;
};

void DeleteFormatList(napi_env env, void* data, void*) {
  auto* list = static_cast<FormatList*>(data);
  if (list->function != nullptr) napi_delete_reference(env, list->function);
  delete list;
}

void ThrowListFailed(napi_env env) {
  bool pending = false;
  // An exception already pending, such as one the script threw, stays as the reason.
  if (napi_is_exception_pending(env, &pending) == napi_ok && !pending) napi_throw_error(env, nullptr, kListFailed);
}

bool IsAscii(const char* text, size_t length) {
  // One byte of 0x80 or more sets the top bit of the OR: "é" is C3 A9, giving EB, so the answer is
  // no.
  unsigned char any = 0;
  for (size_t i = 0; i < length; ++i) any |= static_cast<unsigned char>(text[i]);
  return any < 0x80;
}

}  // namespace

napi_value MakeFormatListFunction(napi_env env) {
  napi_value source = nullptr;
  napi_value function = nullptr;
  if (napi_create_string_utf8(env, ListSource().data(), ListSource().size(), &source) != napi_ok ||
      napi_run_script(env, source, &function) != napi_ok) {
    ThrowListFailed(env);
    return nullptr;
  }
  return function;
}

bool InstallFormatList(napi_env env) {
  const napi_value function = MakeFormatListFunction(env);
  if (function == nullptr) return false;
  auto* list = new FormatList();
  if (napi_create_reference(env, function, 1, &list->function) != napi_ok ||
      napi_set_instance_data(env, list, DeleteFormatList, nullptr) != napi_ok) {
    // The environment does not own the list yet, so it is freed here; a reference that was never
    // created is still null and is skipped.
    DeleteFormatList(env, list, nullptr);
    ThrowListFailed(env);
    return false;
  }
  return true;
}

napi_value FormatListFunction(napi_env env) {
  void* data = nullptr;
  napi_value function = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok || data == nullptr ||
      napi_get_reference_value(env, static_cast<FormatList*>(data)->function, &function) != napi_ok) {
    // Nothing is thrown here: ToJsFormatList throws when it gets a null function and has names to
    // store.
    return nullptr;
  }
  return function;
}

napi_value ToJsFormatList(napi_env env, napi_value function, const std::vector<const char*>& names) {
  napi_value result = nullptr;
  if (names.empty()) {
    // No element to define.
    if (napi_create_array(env, &result) != napi_ok) result = nullptr;
  } else if (function != nullptr) {
    // Slots: 0 the list so far, 1 the total length, 2 the chunk's start, 3 onwards its names.
    std::array<napi_value, 3 + kNamesPerCall> arguments;
    napi_value undefined = nullptr;
    bool ok = napi_get_undefined(env, &undefined) == napi_ok &&
              napi_create_uint32(env, static_cast<uint32_t>(names.size()), &arguments[1]) == napi_ok;
    arguments[0] = undefined;
    // 2500 names take three calls, starting at 0, 1024 and 2048, the last with 452 names.
    for (size_t start = 0; ok && start < names.size(); start += kNamesPerCall) {
      const size_t count = std::min(kNamesPerCall, names.size() - start);
      ok = napi_create_uint32(env, static_cast<uint32_t>(start), &arguments[2]) == napi_ok;
      for (size_t k = 0; ok && k < count; ++k) {
        const char* name = names[start + k];
        const size_t length = std::strlen(name);
        // ASCII bytes mean the same in Latin-1 and UTF-8, so such names need no UTF-8 decoding.
        ok = (IsAscii(name, length) ? napi_create_string_latin1(env, name, length, &arguments[3 + k])
                                    : napi_create_string_utf8(env, name, length, &arguments[3 + k])) == napi_ok;
      }
      // The returned list overwrites slot 0, so the next call fills the same array instead of
      // making another.
      ok = ok && napi_call_function(env, undefined, function, 3 + count, arguments.data(), &arguments[0]) == napi_ok;
    }
    if (ok) result = arguments[0];
  }
  if (result == nullptr) ThrowListFailed(env);
  return result;
}

}  // namespace pastebay
