// The accessibility interface's objects: elements, which point into an
// application's described tree, and values (points, sizes, errors).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "macsim/ApplicationServices.h"
#include "macsim_control/accessibility.h"
#include "object.h"

namespace macsim::accessibility {

using control::accessibility::AttributeValue;
using control::accessibility::ElementSpec;

// One described application. Replacing or removing it marks it stale, which
// invalidates every element already handed out for it. The values callers
// set live here, beside the described tree; those of the application element
// outlive a replacement, and go with the process (removal or reset).
struct Application {
  Application(pid_t pid, ElementSpec root) : pid(pid), root(std::move(root)) {}
  const pid_t pid;
  const ElementSpec root;
  mutable std::atomic<bool> stale{false};

  void Store(const ElementSpec* node, const std::string& name, AttributeValue value) const;
  std::optional<AttributeValue> Stored(const ElementSpec* node, const std::string& name) const;
  // Whether the tree is readable: always, unless it is built on request and
  // nobody has asked yet.
  bool TreeOpen() const;
  // Keeps what was set on the replaced application's own element: the same
  // process, with other windows.
  void KeepApplicationSettings(const Application& replaced) const;

 private:
  mutable std::mutex mutex_;
  // Guarded by mutex_.
  mutable std::map<std::pair<const ElementSpec*, std::string>, AttributeValue> stored_;
};

struct Lookup {
  std::shared_ptr<const Application> application;  // null: the process has none
  bool creatable = true;
};
Lookup FindApplication(pid_t pid);

void LogCreation(pid_t pid);
void LogRequest(control::accessibility::Request request);

}  // namespace macsim::accessibility

struct __AXUIElement : macsim::Object {
  static constexpr macsim::TypeId kType = macsim::TypeId::kAxElement;
  __AXUIElement(std::shared_ptr<const macsim::accessibility::Application> application,
                const macsim::accessibility::ElementSpec* node)
      : Object(kType), application(std::move(application)), node(node) {}
  // Null for a process without an application; then node is null too.
  const std::shared_ptr<const macsim::accessibility::Application> application;
  const macsim::accessibility::ElementSpec* const node;  // inside application->root
  std::atomic<float> timeoutSeconds{0};                  // 0: the default
};

struct __AXValue : macsim::Object {
  static constexpr macsim::TypeId kType = macsim::TypeId::kAxValue;
  explicit __AXValue(AXValueType valueType) : Object(kType), valueType(valueType) {}
  const AXValueType valueType;
  CGPoint point{};
  CGSize size{};
  AXError error = kAXErrorSuccess;
};
