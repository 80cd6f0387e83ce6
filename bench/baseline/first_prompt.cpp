// The trivial program of the start-up figures: it shows the first prompt's line in its terminal
// and sleeps in a read of it until a key comes, with nothing but the C library.
#include <unistd.h>

int main() {
  static const char kPrompt[] = "\x1b[2J\x1b[24;1H\x1b[5;94m<< Press ENTER >>\x1b[0m";
  if (write(STDOUT_FILENO, kPrompt, sizeof kPrompt - 1) < 0) return 1;
  char key = 0;
  return read(STDIN_FILENO, &key, 1) == 1 ? 0 : 1;
}
