// The process's side of the X clipboard (the CLIPBOARD selection): one
// thread with a connection of its own that owns the selection after a write
// and serves every format to whoever asks, for as long as the process runs,
// and counts every change of owner the server reports (XFixes). The other
// threads only hand it requests and wait for the answer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::linux_clipboard {

// One format's bytes, shared with transfers still under way.
using ClipboardBytes = std::shared_ptr<const std::string>;
// The formats of one write, in item order; a repeated format once, with the
// last item's bytes.
using ClipboardFormats = std::vector<std::pair<std::string, ClipboardBytes>>;

class ClipboardOwner {
 public:
  // The process's owner. Its thread starts on first use, and again on the
  // first use after the X server went away; while no X server with XFixes
  // answers there is nothing to own, and the count stays.
  static ClipboardOwner* Instance();

  // Takes the selection and serves `formats` from now on. False when the
  // server gave the selection to someone else, did not answer, or is not
  // there; whatever was on the clipboard then stays.
  bool Own(ClipboardFormats formats);
  // Leaves the selection without an owner. False when that could not be done.
  bool Clear();
  // The changes of owner seen since the owner started, up to the moment of
  // the call (a round trip to the server makes sure of it), each X server
  // that came back counted as one more.
  int64_t ChangeCount();
  // Whether an X server with XFixes answers now (the owner's thread runs, or
  // has just been started).
  bool Reachable() { return Running() != nullptr; }
  // At process exit: offers the contents to a clipboard manager, where one
  // runs, waits a little for it to take them, and ends the thread.
  void HandOverAndStop();

  struct Thread;

 private:
  ClipboardOwner() = default;
  // The thread serving now, connected anew when there is none or the last
  // one lost its server; null when no server answers.
  std::shared_ptr<Thread> Running();

  std::mutex mutex_;  // the fields below
  std::shared_ptr<Thread> thread_;
  int64_t countBefore_ = 0;  // the changes counted by threads before this one
  bool serverLost_ = false;
  bool atExitRegistered_ = false;
};

}  // namespace quorvel::linux_clipboard
