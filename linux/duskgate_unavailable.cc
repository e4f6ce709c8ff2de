// duskgate on Linux: no screen lock yet. Says so and fails, as a lock call
// that failed would.
#include <cstdio>

int main() {
  std::fputs("duskgate: locking the screen is not available on this platform yet\n", stderr);
  return 1;
}
