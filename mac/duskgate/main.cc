// duskgate: locks the screen at once. Reads nothing, prints nothing; the
// exit status is the lock call's own result. Only its low eight bits reach
// the parent, so a failure whose low bits are all zero (256, -512 ...) would
// read as success: that one exits 1 instead.
#include <platform/login.h>

int main() {
  const int status = SACLockScreenImmediate();
  if (status != 0 && (status & 0xFF) == 0) return 1;
  return status;
}
