// The process's side of the X clipboard (the CLIPBOARD selection): one
// thread with a connection of its own that owns the selection after a write
// and serves every format to whoever asks, for as long as the process runs,
// and counts every change of owner the server reports (XFixes). The other
// threads only hand it requests and wait for the answer.
#pragma once

#include <cstdint>
#include <memory>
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
  // The process's owner, started on first use; null when no X server with
  // XFixes answers (then there is nothing to own or count).
  static ClipboardOwner* Instance();

  // Takes the selection and serves `formats` from now on. False when the
  // server gave the selection to someone else or did not answer; whatever
  // was on the clipboard then stays.
  bool Own(ClipboardFormats formats);
  // Leaves the selection without an owner. False when that could not be done.
  bool Clear();
  // The changes of owner seen since the owner started, up to the moment of
  // the call (a round trip to the server makes sure of it).
  int64_t ChangeCount();
  // At process exit: offers the contents to a clipboard manager, where one
  // runs, waits a little for it to take them, and ends the thread.
  void HandOverAndStop();

  struct Thread;

 private:
  explicit ClipboardOwner(std::unique_ptr<Thread> thread);
  std::unique_ptr<Thread> thread_;
};

}  // namespace quorvel::linux_clipboard
