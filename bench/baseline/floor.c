/* The floors that the panel's waits are measured against: the least a program in a terminal
 * must do to answer each kind of news, with nothing but the C library. One loop serves them all:
 * it sleeps in a read of its one source, or in one ppoll when it has two, and answers each piece
 * of news with a write of the same cell.
 *   floor_baseline echo       the terminal in raw mode; each key shows AL (x clears the line,
 *                             q ends)
 *   floor_baseline blink      a label blinking with a 250 ms timerfd, the terminal watched for q
 *   floor_baseline sim FILE   FILE watched with inotify (its directory, as an editor saves by a
 *                             rename); each save is read and shows AL
 */
#define _GNU_SOURCE /* ppoll */
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

enum { kMaxSources = 2 };

struct Source {
  int fd;
  /* Takes the news waiting on fd; 0 ends the program. */
  int (*take)(int fd);
};

static const char* watchedName;
static int blinkOn;

static void Show(const char* bytes) {
  if (write(STDOUT_FILENO, bytes, strlen(bytes)) < 0) _exit(1);
}

static int TakeKey(int fd) {
  char key = 0;
  if (read(fd, &key, 1) != 1 || key == 'q') return 0;
  Show(key == 'x' ? "\r\x1b[K" : "\rAL");
  return 1;
}

static int TakeTick(int fd) {
  uint64_t expiries = 0;
  if (read(fd, &expiries, sizeof expiries) != sizeof expiries) return 0;
  blinkOn = !blinkOn;
  Show(blinkOn ? "\x1b[1;1HDEMO MODE" : "\x1b[1;1H         ");
  return 1;
}

static int TakeSave(int fd) {
  char events[4096] __attribute__((aligned(__alignof__(struct inotify_event))));
  ssize_t n = read(fd, events, sizeof events);
  if (n <= 0) return 0;
  int saved = 0;
  for (char* at = events; at < events + n;) {
    const struct inotify_event* event = (const struct inotify_event*)at;
    if (event->len > 0 && strcmp(event->name, watchedName) == 0) saved = 1;
    at += sizeof *event + event->len;
  }
  if (!saved) return 1;
  char text[256];
  int file = open(watchedName, O_RDONLY | O_CLOEXEC);
  if (file >= 0) {
    ssize_t ignored = read(file, text, sizeof text);
    (void)ignored;
    close(file);
  }
  Show("\rAL");
  return 1;
}

/* Sleeps until one of the sources has news and takes it, until a source says to end. */
static int Serve(const struct Source* sources, int count) {
  if (count == 1) {
    while (sources[0].take(sources[0].fd)) {
    }
    return 0;
  }
  struct pollfd fds[kMaxSources];
  for (int i = 0; i < count; ++i) {
    fds[i].fd = sources[i].fd;
    fds[i].events = POLLIN;
  }
  for (;;) {
    if (ppoll(fds, (nfds_t)count, NULL, NULL) < 0) return 1;
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents != 0 && !sources[i].take(fds[i].fd)) return 0;
    }
  }
}

int main(int argc, char** argv) {
  struct termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    cfmakeraw(&modes);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
  const char* mode = argc > 1 ? argv[1] : "echo";
  if (strcmp(mode, "echo") == 0) {
    const struct Source sources[] = {{STDIN_FILENO, TakeKey}};
    return Serve(sources, 1);
  }
  if (strcmp(mode, "blink") == 0) {
    int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    struct itimerspec every = {{0, 250000000}, {0, 250000000}};
    if (timer < 0 || timerfd_settime(timer, 0, &every, NULL) != 0) return 1;
    const struct Source sources[] = {{timer, TakeTick}, {STDIN_FILENO, TakeKey}};
    return Serve(sources, 2);
  }
  if (strcmp(mode, "sim") == 0 && argc > 2) {
    watchedName = argv[2];
    int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, ".", IN_CLOSE_WRITE | IN_MOVED_TO) < 0) return 1;
    const struct Source sources[] = {{watch, TakeSave}};
    return Serve(sources, 1);
  }
  Show("usage: floor_baseline echo | blink | sim FILE\r\n");
  return 2;
}
