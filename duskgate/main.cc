// duskgate: locks the screen at once. Reads nothing, prints nothing; the
// exit status is the lock call's own result.
#include <platform/login.h>

int main() { return SACLockScreenImmediate(); }
