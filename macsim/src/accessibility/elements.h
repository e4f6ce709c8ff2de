// The accessibility interface's objects: elements, which point into an
// application's described tree, and values (points, sizes, errors).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "macsim/ApplicationServices.h"
#include "macsim_control/accessibility.h"
#include "object.h"

namespace macsim::accessibility {

using control::accessibility::ElementSpec;

// One described application. Replacing or removing it marks it stale, which
// invalidates every element already handed out for it.
struct Application {
  Application(pid_t pid, ElementSpec root) : pid(pid), root(std::move(root)) {}
  const pid_t pid;
  const ElementSpec root;
  mutable std::atomic<bool> stale{false};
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
