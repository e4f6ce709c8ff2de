// duskgate: locks the screen at once. Reads nothing, prints nothing; the
// exit status is the lock call's own result, as far as an exit status can
// carry it: the parent sees only the low eight bits, so a failure whose low
// eight bits are all zero (256, 512, -256, ...) exits 1 rather than reading
// as success.
#include <macsim/login.h>

int main() {
  const int status = SACLockScreenImmediate();
  if (status != 0 && (status & 0xff) == 0) return 1;
  return status;
}
