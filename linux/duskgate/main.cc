// duskgate on Linux: asks the desktop to lock the screen at once. The
// session's screen-saver services come first (the freedesktop one, then
// GNOME's), then the login manager's lock of the caller's session. Reads no
// arguments and prints nothing; exit status 0 when one of them accepted,
// 1 when none did, or when one did not answer in time: it may still lock,
// so no other is asked for a second lock screen.
#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

// How long one service may take to answer. A screen saver answers Lock once
// its lock screen is up, which can take a few seconds (a fade, a slow
// machine); past this it counts as not having locked.
constexpr int kCallTimeoutMs = 10000;

enum class Answer { kAccepted, kRefused, kNone };

struct LockCall {
  DBusBusType bus;
  const char* service;
  const char* path;
  const char* interface;
  const char* method;
  const char* session;  // LockSession's argument, or null for no argument
};

// In this order. logind takes "auto" for the caller's session or, outside
// one, the user's display session; older versions know only "" for the
// caller's session.
const LockCall kLockCalls[] = {
    {DBUS_BUS_SESSION, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
     "Lock", nullptr},
    {DBUS_BUS_SESSION, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "Lock", nullptr},
    {DBUS_BUS_SYSTEM, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
     "LockSession", "auto"},
    {DBUS_BUS_SYSTEM, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
     "LockSession", ""},
};

// libdbus starts a new session bus (X11 autolaunch) when it finds none; a
// lock request has no use for a bus nobody else is on.
bool SessionBusKnown() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && address[0] != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat status;
  return runtime != nullptr && stat((std::string(runtime) + "/bus").c_str(), &status) == 0;
}

DBusConnection* OpenBus(DBusBusType type) {
  if (type == DBUS_BUS_SESSION && !SessionBusKnown()) return nullptr;
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_bus_get_private(type, &error);
  dbus_error_free(&error);
  if (bus != nullptr) dbus_connection_set_exit_on_disconnect(bus, FALSE);
  return bus;
}

void CloseBus(DBusConnection* bus) {
  if (bus == nullptr) return;
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
}

// A method return accepts; an error refuses; no answer within the time
// limit is kNone.
Answer Ask(DBusConnection* bus, const LockCall& call) {
  DBusMessage* message = dbus_message_new_method_call(call.service, call.path, call.interface, call.method);
  if (message == nullptr) return Answer::kRefused;
  if (call.session != nullptr &&
      !dbus_message_append_args(message, DBUS_TYPE_STRING, &call.session, DBUS_TYPE_INVALID)) {
    dbus_message_unref(message);
    return Answer::kRefused;
  }
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, message, kCallTimeoutMs, &error);
  dbus_message_unref(message);
  const bool unanswered = reply == nullptr && dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY);
  dbus_error_free(&error);
  if (reply == nullptr) return unanswered ? Answer::kNone : Answer::kRefused;
  dbus_message_unref(reply);
  return Answer::kAccepted;
}

}  // namespace

int main() {
  DBusConnection* sessionBus = nullptr;
  DBusConnection* systemBus = nullptr;
  bool sessionTried = false;
  bool systemTried = false;
  bool locked = false;
  for (const LockCall& call : kLockCalls) {
    const bool onSession = call.bus == DBUS_BUS_SESSION;
    DBusConnection*& bus = onSession ? sessionBus : systemBus;
    bool& tried = onSession ? sessionTried : systemTried;
    if (!tried) {
      tried = true;
      bus = OpenBus(call.bus);
    }
    if (bus == nullptr) continue;
    const Answer answer = Ask(bus, call);
    if (answer == Answer::kAccepted) locked = true;
    if (answer != Answer::kRefused) break;
  }
  CloseBus(sessionBus);
  CloseBus(systemBus);
  return locked ? 0 : 1;
}
