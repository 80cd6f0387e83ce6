#include "platform/linux/terminal.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

#include "platform/log.hpp"
#include "platform/machine_time.hpp"
#include "platform/program_exit.hpp"

namespace zuduzer {
Terminal::Terminal(Console& console, int inputFd, int outputFd)
    : console_(console), inputFd_(inputFd), outputFd_(outputFd), timeline_(console) {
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
  loop_.Start();

  winsize size{};
  int rows = ioctl(outputFd_, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
  Write(renderer_.Start(rows));
  startedUs_ = MonotonicUs();
  UpdateSize();
  timeline_.Mark(MonotonicUs());
  Service(false);
  return true;
}

void Terminal::Restore() {
  if (!started_) return;
  started_ = false;
  // The console as the program left it, whatever was still waiting to be shown.
  Write(renderer_.Finish(ScreenFrame{&console_.AllCells(), console_.WhereX(), console_.WhereY(),
                                     console_.Shape().Visible(), true}));
  if (renderer_.AwaitsReport() && !hungUp_) AwaitReport();
  // A terminal that has hung up takes no modes any more.
  tcsetattr(inputFd_, TCSAFLUSH, &savedModes_);
  std::string error;
  if (!signals_.Uninstall(error)) LogLine(error, LogPriority::Warning);
}

void Terminal::AwaitReport() {
  // A run that ends right after its start (over a slow link) waits a moment for the terminal's
  // answer to the start's check, which would otherwise reach the shell as typed text.
  constexpr uint64_t kAnswerDueUs = 500000;
  uint64_t until = startedUs_ + kAnswerDueUs;
  for (uint64_t now = MonotonicUs(); now < until; now = MonotonicUs()) {
    pollfd in{inputFd_, POLLIN, 0};
    if (poll(&in, 1, static_cast<int>((until - now) / 1000) + 1) <= 0) return;
    char bytes[256];
    ssize_t n = read(inputFd_, bytes, sizeof bytes);
    if (n <= 0) return;
    decoder_.Feed(std::string_view(bytes, static_cast<size_t>(n)));
    if (decoder_.TakeCursorReport()) return;
  }
}

uint64_t Terminal::MonotonicUs() {
  return MonotonicNowUs();
}

LocalDateTime Terminal::LocalAt(uint64_t monotonicUs) {
  int64_t offset = static_cast<int64_t>(monotonicUs) - static_cast<int64_t>(MonotonicUs());
  return LocalDateTimeAt(static_cast<int64_t>(WallClockNowUs()) + offset);
}

void Terminal::WaitUntilUs(uint64_t deadlineUs, WaitKind kind) {
  if (kind == WaitKind::Delay) rest_.NoteBusy();
  Wait(deadlineUs, false, false);
}

bool Terminal::KeyTest() {
  uint64_t now = MonotonicUs();
  bool changed = timeline_.Frames() != keyTestFrames_;
  keyTestFrames_ = timeline_.Frames();
  RestRule::KeyTestWait wait =
      rest_.Judge({now, changed, loop_.ChangesTaken(), loop_.NextLookUs(now) <= now},
                  [this] { return ScreenHash(); });
  // Whatever the screen does, a key typed before this test is found by it.
  Service(true);
  if (!keys_.Empty() || wait == RestRule::KeyTestWait::None) return !keys_.Empty();
  // The loop stands still here meanwhile; a key that comes was typed after this test looked,
  // and the next one finds it, as on a machine that had gone on running the loop.
  bool oneFrame = wait == RestRule::KeyTestWait::OneFrame;
  Wait(oneFrame ? now + RestRule::kAnimationFrameUs : kForever, true, true);
  return false;
}

uint64_t Terminal::ScreenHash() const {
  const Console::Cells& cells = console_.AllCells();
  std::string_view bytes(reinterpret_cast<const char*>(cells.data()), sizeof cells);
  uint64_t cursor = static_cast<uint64_t>(console_.WhereX()) << 16 |
                    static_cast<uint64_t>(console_.WhereY()) << 1 |
                    (console_.Shape().Visible() ? 1 : 0);
  return std::hash<std::string_view>{}(bytes) ^ (cursor * 0x9E3779B97F4A7C15ULL);
}

void Terminal::WaitForKey() {
  Wait(kForever, true, false);
}

void Terminal::Wait(uint64_t untilUs, bool endOnKey, bool atRest) {
  for (;;) {
    Service(false);
    if (endOnKey && !keys_.Empty()) return;
    uint64_t now = MonotonicUs();
    if (now >= untilUs) return;
    uint64_t wake = std::min(untilUs, NextTimerUs(now));
    if (atRest) {
      uint64_t look = loop_.NextLookUs(now);
      if (look <= now) return;  // a source needs a pass now
      wake = std::min(wake, look);
    }
    if (Sleep(wake, atRest)) {
      Service(false);
      return;
    }
  }
}

void Terminal::Service(bool readInput) {
  CheckSignals();
  if (signals_.TakeResize()) UpdateSize();
  if (readInput || inputReady_) ReadInput();
  CheckSignals();
  // The start's check is answered at once by a terminal that answers at all: one that has not
  // answered after a while never will, and an Esc key then waits no longer than usual.
  constexpr uint64_t kAnswerAwaitedUs = 10000000;
  decoder_.AwaitCursorReport(renderer_.AwaitsReport() &&
                             MonotonicUs() - startedUs_ < kAnswerAwaitedUs);
  if (decoder_.Pending() && MonotonicUs() - lastInputUs_ >= uint64_t(decoder_.TimeoutMs()) * 1000) {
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
    if (auto report = decoder_.TakeCursorReport())
      renderer_.CursorReported(report->column, report->row);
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

uint64_t Terminal::NextTimerUs(uint64_t nowUs) const {
  uint64_t next = timeline_.NextDueUs();
  if (renderer_.ShowsBlinking()) {
    uint64_t intoPhase = (nowUs - startUs_) % kBlinkPhaseUs;
    next = std::min(next, nowUs + kBlinkPhaseUs - intoPhase);
  }
  if (decoder_.Pending()) {
    next = std::min(next, lastInputUs_ + uint64_t(decoder_.TimeoutMs()) * 1000);
  }
  return next;
}

void Terminal::Paint() {
  if (!started_) return;
  uint64_t now = MonotonicUs();
  const ScreenSnapshot& frame = timeline_.ShownAt(now);
  std::string bytes =
      renderer_.Render(ScreenFrame{&frame.cells, frame.cursorColumn, frame.cursorRow,
                                   frame.cursorVisible, BlinkVisible(now), frame.changedRows});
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

bool Terminal::Sleep(uint64_t wakeUs, bool atRest) {
  std::array<pollfd, 2> own{{{inputFd_, POLLIN, 0}, {signals_.WakeFd(), POLLIN, 0}}};
  bool news = loop_.Sleep(own, wakeUs, atRest);
  if (news) rest_.NoteNews();
  if (own[0].revents & (POLLIN | POLLHUP | POLLERR)) inputReady_ = true;
  if (own[1].revents & POLLIN) signals_.Drain();
  return news;
}

bool TerminalKeyboard::KeyPressed() {
  clock_.CatchUp();
  bool waiting = !terminal_.Keys().Empty() || terminal_.KeyTest();
  // What the program does with the key is its next work, not a loop at rest.
  if (waiting) terminal_.NoteBusy();
  return waiting;
}

uint8_t TerminalKeyboard::ReadKey() {
  clock_.CatchUp();
  while (terminal_.Keys().Empty()) terminal_.WaitForKey();
  terminal_.NoteBusy();
  return terminal_.Keys().Pop();
}

void TerminalKeyboard::Flush() {
  clock_.CatchUp();
  terminal_.Service(true);
  terminal_.Keys().Clear();
}

}  // namespace zuduzer
