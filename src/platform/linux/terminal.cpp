#include "platform/linux/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/program_exit.hpp"

namespace zuduzer {
namespace {

// Signal handlers can only reach plain globals: they note the signal and wake the front end
// through a pipe; the front end acts on it at its next service.
volatile sig_atomic_t gEndSignal = 0;
volatile sig_atomic_t gResized = 0;
int gWakeRead = -1;
int gWakeWrite = -1;

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int64_t kShortSleepUs = 2000;
// The kernel lets a sleep end late by a thousandth of its length: long waits sleep in slices.
constexpr int64_t kLongestSleepUs = 20000;

void OnEndSignal(int sig) {
  if (gEndSignal == 0) gEndSignal = sig;
  int saved = errno;
  if (gWakeWrite >= 0) [[maybe_unused]]
    ssize_t n = write(gWakeWrite, "e", 1);
  errno = saved;
}

void OnResize(int) {
  gResized = 1;
  int saved = errno;
  if (gWakeWrite >= 0) [[maybe_unused]]
    ssize_t n = write(gWakeWrite, "w", 1);
  errno = saved;
}

void SetHandler(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}

uint64_t ReadClockUs(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

std::string SizeNotice(int columns, int rows) {
  return "\x1b[0m\x1b[H\x1b[2J"
         "This terminal is " +
         std::to_string(columns) + " x " + std::to_string(rows) +
         ".\r\nzuduzer needs 80 x 25 or more:\r\n"
         "please make the window larger.\r\n"
         "The program goes on meanwhile.\r\n";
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
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  gWakeRead = pipeFds[0];
  gWakeWrite = pipeFds[1];
  gEndSignal = 0;
  gResized = 0;
  for (int sig : kEndSignals) SetHandler(sig, OnEndSignal);
  SetHandler(SIGWINCH, OnResize);
  signal(SIGPIPE, SIG_IGN);

  termios raw = savedModes_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(inputFd_, TCSAFLUSH, &raw) != 0) {
    error = std::string("cannot set the terminal modes: ") + std::strerror(errno);
    for (int sig : kEndSignals) signal(sig, SIG_DFL);
    signal(SIGWINCH, SIG_DFL);
    return false;
  }
  started_ = true;
  // Delays end within microseconds of their deadlines, not the default 50.
  prctl(PR_SET_TIMERSLACK, 1000UL);

  // The screen the program takes over scrolls up into the terminal's history.
  winsize size{};
  int rows = ioctl(outputFd_, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
  std::string start = "\x1b[0m\x1b[?25l";
  if (rows > 0) start += "\x1b[" + std::to_string(rows) + "H" + std::string(rows, '\n');
  Write(start + "\x1b[H");
  UpdateSize();
  Service(false);
  return true;
}

void Terminal::Restore() {
  if (!started_) return;
  started_ = false;
  std::string out;
  if (sizeOk_) {
    out = renderer_.Render(
        ScreenFrame{&console_.AllCells(), console_.WhereX(), console_.WhereY(), true, true});
  }
  out += "\x1b[0m\x1b[?25h\r\n";
  Write(out);
  tcsetattr(inputFd_, TCSAFLUSH, &savedModes_);
  for (int sig : kEndSignals) signal(sig, SIG_DFL);
  signal(SIGWINCH, SIG_DFL);
  int wakeRead = gWakeRead, wakeWrite = gWakeWrite;
  gWakeRead = gWakeWrite = -1;
  close(wakeRead);
  close(wakeWrite);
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
  if (gResized) UpdateSize();
  if (readInput || inputReady_) ReadInput();
  CheckSignals();
  if (decoder_.Pending() &&
      MonotonicUs() - lastInputUs_ >= uint64_t{KeyDecoder::kEscapeTimeoutMs} * 1000) {
    decoder_.Timeout();
  }
  Paint();
}

void Terminal::CheckSignals() {
  if (gEndSignal != 0) throw ProgramExit{128 + gEndSignal};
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
  gResized = 0;
  winsize size{};
  if (ioctl(outputFd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    // A terminal that does not tell its size is taken to be large enough.
    size.ws_col = kMinColumns;
    size.ws_row = kMinRows;
  }
  bool changed = size.ws_col != columns_ || size.ws_row != rows_;
  columns_ = size.ws_col;
  rows_ = size.ws_row;
  bool ok = columns_ >= kMinColumns && rows_ >= kMinRows;
  if (!started_) {
    sizeOk_ = ok;
    return;
  }
  if (!ok && (changed || sizeOk_)) Write(SizeNotice(columns_, rows_));
  // Any resize may have reflowed or cut the screen: paint it all again.
  renderer_.Invalidate();
  painted_ = false;
  sizeOk_ = ok;
}

bool Terminal::BlinkVisible(uint64_t nowUs) const {
  return ((nowUs - startUs_) / kBlinkPhaseUs) % 2 == 0;
}

int64_t Terminal::NextTimerUs(uint64_t nowUs) const {
  int64_t next = -1;
  if (sizeOk_ && blinking_) {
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

void Terminal::Paint() {
  if (!started_ || !sizeOk_) return;
  const Console::Cells& cells = console_.AllCells();
  bool cursorVisible = console_.Shape().Visible();
  bool blink = BlinkVisible(MonotonicUs());
  // A hidden cursor's moves show nothing: the scan loops move it twice a pass.
  bool cursorSame =
      cursorVisible == paintedCursor_ &&
      (!cursorVisible || (console_.WhereX() == paintedColumn_ && console_.WhereY() == paintedRow_));
  bool blinkSame = blink == paintedBlink_ || !blinking_;
  if (painted_ && cursorSame && blinkSame &&
      std::memcmp(cells.data(), paintedCells_.data(), sizeof(Cell) * cells.size()) == 0) {
    return;
  }
  Write(renderer_.Render(
      ScreenFrame{&cells, console_.WhereX(), console_.WhereY(), cursorVisible, blink}));
  paintedCells_ = cells;
  paintedColumn_ = console_.WhereX();
  paintedRow_ = console_.WhereY();
  paintedCursor_ = cursorVisible;
  paintedBlink_ = blink;
  painted_ = true;
  blinking_ = ScreenRenderer::HasBlinking(cells);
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
  pollfd fds[2] = {{inputFd_, POLLIN, 0}, {gWakeRead, POLLIN, 0}};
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
  bool withPipe = gWakeRead >= 0 && (timeoutUs < 0 || timeoutUs > kShortSleepUs);
  int n = ppoll(fds, withPipe ? 2 : 1, timeoutPtr, nullptr);
  if (n <= 0) return;
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) inputReady_ = true;
  if (withPipe && (fds[1].revents & POLLIN)) {
    char drain[64];
    while (read(gWakeRead, drain, sizeof drain) > 0) {
    }
  }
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
