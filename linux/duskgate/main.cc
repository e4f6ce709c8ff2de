// duskgate on Linux: asks the desktop to lock the screen at once. The
// session's screen-saver services come first (the freedesktop one, then
// GNOME's), then the login manager's lock of the caller's session. Reads no
// arguments and prints nothing; exit status 0 when one of them accepted,
// 1 when none did, or when one did not answer in time: it may still lock,
// so no other is asked for a second lock screen. Exit status 2, with one
// line on standard error, when the D-Bus library is not installed: nothing
// could be asked. With DUSKGATE_REPORT_FD, each attempt and its answer go
// there (src/duskgate_report.h).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dbus_library.h"
#include "duskgate_report.h"

namespace {

using duskgate::DBusLibrary;

// The exit status when libdbus is missing.
constexpr int kLibraryMissing = 2;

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

DBusConnection* OpenBus(const DBusLibrary& dbus, DBusBusType type) {
  if (type == DBUS_BUS_SESSION && !SessionBusKnown()) return nullptr;
  DBusError error;
  dbus.error_init(&error);
  DBusConnection* bus = dbus.bus_get_private(type, &error);
  dbus.error_free(&error);
  if (bus != nullptr) dbus.connection_set_exit_on_disconnect(bus, FALSE);
  return bus;
}

void CloseBus(const DBusLibrary& dbus, DBusConnection* bus) {
  if (bus == nullptr) return;
  dbus.connection_close(bus);
  dbus.connection_unref(bus);
}

// A method return accepts; an error refuses (its name into `refusal`); no
// answer within the time limit is kNone.
Answer Ask(const DBusLibrary& dbus, DBusConnection* bus, const LockCall& call, std::string& refusal) {
  DBusMessage* message = dbus.message_new_method_call(call.service, call.path, call.interface, call.method);
  if (message == nullptr) return Answer::kRefused;
  if (call.session != nullptr &&
      !dbus.message_append_args(message, DBUS_TYPE_STRING, &call.session, DBUS_TYPE_INVALID)) {
    dbus.message_unref(message);
    return Answer::kRefused;
  }
  DBusError error;
  dbus.error_init(&error);
  DBusMessage* reply = dbus.connection_send_with_reply_and_block(bus, message, kCallTimeoutMs, &error);
  dbus.message_unref(message);
  const bool unanswered = reply == nullptr && dbus.error_has_name(&error, DBUS_ERROR_NO_REPLY);
  if (reply == nullptr && error.name != nullptr) refusal = error.name;
  dbus.error_free(&error);
  if (reply == nullptr) return unanswered ? Answer::kNone : Answer::kRefused;
  dbus.message_unref(reply);
  return Answer::kAccepted;
}

// One line of the report: the call, then its answer.
void ReportAnswer(FILE* report, const LockCall& call, Answer answer, const std::string& refusal) {
  if (report == nullptr) return;
  std::fprintf(report, "%s %s%s%s: ", call.service, call.method, call.session != nullptr ? " " : "",
               call.session != nullptr ? (call.session[0] == '\0' ? "\"\"" : call.session) : "");
  switch (answer) {
    case Answer::kAccepted: std::fputs("accepted\n", report); break;
    case Answer::kRefused: std::fprintf(report, "refused (%s)\n", refusal.empty() ? "no reason given" : refusal.c_str()); break;
    case Answer::kNone: std::fprintf(report, "no answer within %d s\n", kCallTimeoutMs / 1000); break;
  }
}

}  // namespace

int main() {
  const char* why = nullptr;
  const DBusLibrary* library = duskgate::LoadDBusLibrary(&why);
  if (library == nullptr) {
    std::fprintf(stderr, "duskgate: the D-Bus library (%s, Debian's libdbus-1-3) cannot be loaded, so no lock service was asked: %s\n",
                 duskgate::kDBusLibraryName, why != nullptr ? why : "unknown reason");
    return kLibraryMissing;
  }
  const DBusLibrary& dbus = *library;
  FILE* report = duskgate::OpenReport();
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
      bus = OpenBus(dbus, call.bus);
      if (bus == nullptr && report != nullptr) {
        std::fprintf(report, "%s bus: not reachable\n", onSession ? "session" : "system");
      }
    }
    if (bus == nullptr) continue;
    std::string refusal;
    const Answer answer = Ask(dbus, bus, call, refusal);
    ReportAnswer(report, call, answer, refusal);
    if (answer == Answer::kAccepted) locked = true;
    if (answer != Answer::kRefused) break;
  }
  CloseBus(dbus, sessionBus);
  CloseBus(dbus, systemBus);
  if (report != nullptr) std::fclose(report);
  return locked ? 0 : 1;
}
