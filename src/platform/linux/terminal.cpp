#include "platform/linux/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/program_exit.hpp"

namespace zuduzer {
namespace {

constexpr int64_t kShortSleepUs = 2000;
// The kernel lets a sleep end late by a thousandth of its length: long waits sleep in slices.
constexpr int64_t kLongestSleepUs = 20000;

uint64_t ReadClockUs(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

}  // namespace

Terminal::Terminal(Console& console, int inputFd, int outputFd)
    : console_(console), inputFd_(inputFd), outputFd_(outputFd) {
  startUs_ = MonotonicUs();
}

Terminal::~Terminal() {
  Restore();
}

bool Terminal::Start(std::string& error) {
  if (tcgetattr(inputFd_, &savedModes_) != 0) {
    error = std::string("cannot read the terminal modes: ") + std::strerror(errno);
    return false;
  }
  if (!signals_.Install(error)) return false;

  termios raw = savedModes_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(inputFd_, TCSAFLUSH, &raw) != 0) {
    error = std::string("cannot set the terminal modes: ") + std::strerror(errno);
    signals_.Uninstall();
    return false;
  }
  started_ = true;
  // Delays end within microseconds of their deadlines, not the default 50. Without it they
  // only end a little later.
  (void)prctl(PR_SET_TIMERSLACK, 1000UL);

  winsize size{};
  int rows = ioctl(outputFd_, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
  Write(renderer_.Start(rows));
  UpdateSize();
  Service(false);
  return true;
}

void Terminal::Restore() {
  if (!started_) return;
  started_ = false;
  Write(renderer_.Finish(Frame(true)));
  // A terminal that has hung up takes no modes any more.
  tcsetattr(inputFd_, TCSAFLUSH, &savedModes_);
  std::string error;
  if (!signals_.Uninstall(error)) std::fprintf(stderr, "%s\n", error.c_str());
}

uint64_t Terminal::MonotonicUs() {
  return ReadClockUs(CLOCK_MONOTONIC);
}

LocalDateTime Terminal::LocalAt(uint64_t monotonicUs) {
  int64_t offset = static_cast<int64_t>(monotonicUs) - static_cast<int64_t>(MonotonicUs());
  return LocalDateTimeAt(static_cast<int64_t>(ReadClockUs(CLOCK_REALTIME)) + offset);
}

void Terminal::WaitUntilUs(uint64_t deadlineUs) {
  for (;;) {
    Service(false);
    uint64_t now = MonotonicUs();
    if (now >= deadlineUs) return;
    int64_t wait = static_cast<int64_t>(deadlineUs - now);
    int64_t timer = NextTimerUs(now);
    if (timer >= 0) wait = std::min(wait, timer);
    Sleep(std::min(wait, kLongestSleepUs));
  }
}

void Terminal::WaitForInput(int64_t maxWaitUs) {
  if (!keys_.Empty()) return;
  uint64_t start = MonotonicUs();
  for (;;) {
    uint64_t now = MonotonicUs();
    int64_t wait = -1;
    if (maxWaitUs >= 0) {
      int64_t left = maxWaitUs - static_cast<int64_t>(now - start);
      if (left <= 0) return;
      wait = left;
    }
    int64_t timer = NextTimerUs(now);
    if (timer >= 0) wait = wait < 0 ? timer : std::min(wait, timer);
    Sleep(wait);
    Service(false);
    if (!keys_.Empty()) return;
  }
}

void Terminal::Service(bool readInput) {
  CheckSignals();
  if (signals_.TakeResize()) UpdateSize();
  if (readInput || inputReady_) ReadInput();
  CheckSignals();
  if (decoder_.Pending() &&
      MonotonicUs() - lastInputUs_ >= uint64_t{KeyDecoder::kEscapeTimeoutMs} * 1000) {
    decoder_.Timeout();
  }
  Paint();
}

void Terminal::CheckSignals() {
  if (int sig = signals_.EndSignal(); sig != 0) throw ProgramExit{128 + sig};
  if (hungUp_) throw ProgramExit{128 + SIGHUP};
}

void Terminal::ReadInput() {
  bool ready = inputReady_;
  inputReady_ = false;
  char bytes[256];
  for (;;) {
    ssize_t n = read(inputFd_, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    // Readable yet nothing to read, or an I/O error: the terminal has hung up.
    if ((n == 0 && ready) || (n < 0 && errno == EIO)) hungUp_ = true;
    if (n <= 0) return;
    ready = false;
    decoder_.Feed(std::string_view(bytes, static_cast<size_t>(n)));
    lastInputUs_ = MonotonicUs();
    if (n < static_cast<ssize_t>(sizeof bytes)) return;
  }
}

void Terminal::UpdateSize() {
  winsize size{};
  if (ioctl(outputFd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    // A terminal that does not tell its size is taken to be large enough.
    size.ws_col = Console::kColumns;
    size.ws_row = Console::kRows;
  }
  renderer_.Resize(size.ws_col, size.ws_row);
}

bool Terminal::BlinkVisible(uint64_t nowUs) const {
  return ((nowUs - startUs_) / kBlinkPhaseUs) % 2 == 0;
}

int64_t Terminal::NextTimerUs(uint64_t nowUs) const {
  int64_t next = -1;
  if (renderer_.ShowsBlinking()) {
    uint64_t intoPhase = (nowUs - startUs_) % kBlinkPhaseUs;
    next = static_cast<int64_t>(kBlinkPhaseUs - intoPhase);
  }
  if (decoder_.Pending()) {
    uint64_t due = lastInputUs_ + uint64_t{KeyDecoder::kEscapeTimeoutMs} * 1000;
    int64_t left = due > nowUs ? static_cast<int64_t>(due - nowUs) : 0;
    next = next < 0 ? left : std::min(next, left);
  }
  return next;
}

ScreenFrame Terminal::Frame(bool blinkVisible) const {
  return ScreenFrame{&console_.AllCells(), console_.WhereX(), console_.WhereY(),
                     console_.Shape().Visible(), blinkVisible};
}

void Terminal::Paint() {
  if (!started_) return;
  std::string bytes = renderer_.Render(Frame(BlinkVisible(MonotonicUs())));
  if (!bytes.empty()) Write(bytes);
}

void Terminal::Write(const std::string& bytes) {
  size_t done = 0;
  while (!outputBroken_ && done < bytes.size()) {
    ssize_t n = write(outputFd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{outputFd_, POLLOUT, 0};
      poll(&out, 1, 100);
    } else {
      outputBroken_ = true;  // the terminal is gone
      hungUp_ = true;
    }
  }
}

void Terminal::Sleep(int64_t timeoutUs) {
  pollfd fds[2] = {{inputFd_, POLLIN, 0}, {signals_.WakeFd(), POLLIN, 0}};
  timespec timeout{};
  timespec* timeoutPtr = nullptr;
  if (timeoutUs >= 0) {
    timeout.tv_sec = static_cast<time_t>(timeoutUs / 1000000);
    timeout.tv_nsec = static_cast<long>(timeoutUs % 1000000) * 1000;
    timeoutPtr = &timeout;
  }
  // A signal interrupts the sleep; the pipe only closes the gap between the last look at the
  // signal flags and the sleep, which matters for long sleeps alone (and costs in the key
  // test's short ones, which run a thousand times a second).
  bool withPipe = timeoutUs < 0 || timeoutUs > kShortSleepUs;
  int n = ppoll(fds, withPipe ? 2 : 1, timeoutPtr, nullptr);
  if (n <= 0) return;
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) inputReady_ = true;
  if (withPipe && (fds[1].revents & POLLIN)) signals_.Drain();
}

bool TerminalKeyboard::KeyPressed() {
  clock_.CatchUp();
  if (terminal_.Keys().Empty()) terminal_.WaitForInput(1000);
  return !terminal_.Keys().Empty();
}

uint8_t TerminalKeyboard::ReadKey() {
  clock_.CatchUp();
  while (terminal_.Keys().Empty()) terminal_.WaitForInput(-1);
  return terminal_.Keys().Pop();
}

void TerminalKeyboard::Flush() {
  clock_.CatchUp();
  terminal_.Service(true);
  terminal_.Keys().Clear();
}

}  // namespace zuduzer
