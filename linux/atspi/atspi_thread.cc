// The AT-SPI thread: a GLib main loop on a context of its own, so the
// library's bus is served here and nowhere else, whatever else in the process
// runs GLib's default context (a GTK host, for one).
#include "atspi_thread.h"

#include <atspi/atspi.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "../x11/client_windows.h"

namespace atspi {
namespace {

struct PendingTask {
  std::function<void()> task;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;  // guarded by mutex
  bool ran = false;   // guarded by mutex
};

struct Service {
  GMainContext* context = nullptr;
  std::mutex mutex;
  std::condition_variable started;
  bool initialised = false;  // guarded by mutex
  bool available = false;    // guarded by mutex; final once initialised
};

bool HasText(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

// Whether libatspi can find a bus without D-Bus autolaunching a session bus
// of its own (which would leave a daemon behind): it looks in this order at
// its own variable, the display's root window, and the session bus.
bool BusDiscoverable() {
  if (HasText("AT_SPI_BUS_ADDRESS") || HasText("DBUS_SESSION_BUS_ADDRESS")) return true;
  if (HasText("XDG_RUNTIME_DIR")) {
    const std::string socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/bus";
    if (access(socket.c_str(), F_OK) == 0) return true;
  }
  return HasText("DISPLAY") && !HasText("WAYLAND_DISPLAY") && x11::RootHasProperty("AT_SPI_BUS");
}

// The registry (the desktop's list of applications) is started by the bus on
// first demand, which on a busy machine takes longer than one request's
// time-out; libatspi would then keep an empty desktop. So it is awaited
// once, longer, before the first task.
constexpr int kRegistryStartMilliseconds = 2000;

void AwaitRegistry() {
  DBusConnection* bus = atspi_get_a11y_bus();
  if (bus == nullptr) return;
  DBusMessage* ping =
      dbus_message_new_method_call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", DBUS_INTERFACE_PEER, "Ping");
  if (ping == nullptr) return;
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, ping, kRegistryStartMilliseconds, nullptr);
  dbus_message_unref(ping);
  if (reply != nullptr) dbus_message_unref(reply);
}

// libatspi reports its troubles (an application gone, a bus that cannot be
// reached) on standard error; the module answers with fewer records instead
// and writes nothing of its own.
void DropLibraryMessages(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// Applications keep the cached listing of their objects (Cache.GetItems),
// which lets a tree be read in one request, only while some client listens
// to their events. A listener to a rare event switches it on at little
// cost; its events are dropped (each is the listener's to free).
void DropEvent(const AtspiEvent* event) { g_boxed_free(ATSPI_TYPE_EVENT, const_cast<AtspiEvent*>(event)); }

void AskForListings() {
  GError* error = nullptr;
  if (!atspi_event_listener_register_no_data(DropEvent, nullptr, "window:activate", &error) && error != nullptr) {
    g_error_free(error);
  }
}

// Runs once, on the thread. atspi_init() answers 2 when no bus is reachable
// and then counts as done: any later use would end the process, so the
// answer is kept for good. An answer of 1 means someone else in the process
// started it, whose outcome cannot be checked: not used either.
bool StartLibrary(GMainContext* context) {
  if (!BusDiscoverable()) return false;
  g_log_set_handler("dbind", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
                    DropLibraryMessages, nullptr);
  atspi_set_timeout(static_cast<gint>(kRequestTimeout.count()), 0);
  if (atspi_init() != 0) return false;
  atspi_set_main_context(context);
  AwaitRegistry();
  AskForListings();
  return true;
}

void ThreadMain(Service* service) {
  g_main_context_push_thread_default(service->context);
  const bool available = StartLibrary(service->context);
  {
    std::lock_guard<std::mutex> lock(service->mutex);
    service->available = available;
    service->initialised = true;
  }
  service->started.notify_all();
  GMainLoop* loop = g_main_loop_new(service->context, FALSE);
  g_main_loop_run(loop);  // never quits: the thread lives as long as the process
}

// Started on first use and never torn down: libatspi cannot be started a
// second time, and a thread stopped at process exit would gain nothing.
// Tasks queued before the library has started wait on the loop, which runs
// only after it.
Service& TheService() {
  static Service* service = [] {
    auto* created = new Service;
    created->context = g_main_context_new();
    std::thread(ThreadMain, created).detach();
    return created;
  }();
  return *service;
}

// Runs on the AT-SPI thread, where availability is settled.
gboolean RunPending(gpointer data) {
  auto& pending = *static_cast<std::shared_ptr<PendingTask>*>(data);
  const bool available = IsAvailable();
  if (available) pending->task();
  {
    std::lock_guard<std::mutex> lock(pending->mutex);
    pending->ran = available;
    pending->done = true;
  }
  pending->finished.notify_all();
  return G_SOURCE_REMOVE;
}

void DeletePending(gpointer data) { delete static_cast<std::shared_ptr<PendingTask>*>(data); }

}  // namespace

bool IsAvailable() {
  Service& service = TheService();
  std::unique_lock<std::mutex> lock(service.mutex);
  service.started.wait(lock, [&service] { return service.initialised; });
  return service.available;
}

TaskOutcome RunTask(std::function<void()> task, Clock::time_point waitLimit) {
  Service& service = TheService();
  {
    std::lock_guard<std::mutex> lock(service.mutex);
    if (service.initialised && !service.available) return TaskOutcome::kUnavailable;
  }
  auto pending = std::make_shared<PendingTask>();
  pending->task = std::move(task);
  g_main_context_invoke_full(service.context, G_PRIORITY_DEFAULT, RunPending,
                             new std::shared_ptr<PendingTask>(pending), DeletePending);
  std::unique_lock<std::mutex> lock(pending->mutex);
  if (!pending->finished.wait_until(lock, waitLimit, [&pending] { return pending->done; })) return TaskOutcome::kLate;
  return pending->ran ? TaskOutcome::kDone : TaskOutcome::kUnavailable;
}

}  // namespace atspi
