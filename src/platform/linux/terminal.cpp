#include "platform/linux/terminal.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

#include "platform/linux/monotonic_time.hpp"
#include "platform/log.hpp"
#include "platform/program_exit.hpp"

namespace zuduzer {
namespace {

uint64_t ReadClockUs(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

timespec TimespecOf(uint64_t us) {
  return timespec{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
}

// Sets an absolute timer; false when it cannot be set.
bool ArmAt(int timer, uint64_t us, int flags) {
  itimerspec spec{};
  spec.it_value = TimespecOf(us);
  return timer >= 0 && timerfd_settime(timer, TFD_TIMER_ABSTIME | flags, &spec, nullptr) == 0;
}

// Takes a timer's expiry count; false when the wall clock was set meanwhile.
bool TakeExpiry(int timer) {
  uint64_t count = 0;
  return read(timer, &count, sizeof count) == sizeof count;
}

}  // namespace

Terminal::Terminal(Console& console, int inputFd, int outputFd)
    : console_(console), inputFd_(inputFd), outputFd_(outputFd), timeline_(console) {
  startUs_ = MonotonicUs();
}

Terminal::~Terminal() {
  Restore();
  for (int timer : {wakeTimer_, minuteTimer_}) {
    if (timer >= 0) close(timer);
  }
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
  // Without the timers the sleeps fall back on poll's own time-out, which may end a long sleep
  // later by a thousandth of its length, and on a look at the clock line once a second.
  if (wakeTimer_ < 0) wakeTimer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (minuteTimer_ < 0) minuteTimer_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);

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
  if (!signals_.Uninstall(error)) LogLine(error);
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
  return LocalDateTimeAt(static_cast<int64_t>(ReadClockUs(CLOCK_REALTIME)) + offset);
}

void Terminal::WaitUntilUs(uint64_t deadlineUs, WaitKind kind) {
  if (kind == WaitKind::Delay) busy_ = true;
  Wait(deadlineUs, false, false);
}

bool Terminal::KeyTest() {
  uint64_t now = MonotonicUs();
  bool changed = timeline_.Frames() != keyTestFrames_;
  keyTestFrames_ = timeline_.Frames();
  uint64_t taken = ChangesTaken();
  bool busy = busy_ || news_ || taken != changesTaken_;
  busy_ = news_ = false;
  changesTaken_ = taken;
  // A change back to a state that a recent key test saw (a loop that paints the same states
  // again and again) is no progress.
  bool progress = busy || (changed && !SeenRecently(ScreenHash()));
  if (busy) {
    changingKeyTests_ = 0;
  } else if (changed) {
    ++changingKeyTests_;
    lastChangeUs_ = now;
  }
  ++passKeyTests_;
  if (progress) {
    quietKeyTests_ = 0;
    quietPasses_ = 0;
    passQuiet_ = false;
    quietRepaints_ = false;
  } else {
    ++quietKeyTests_;
    quietRepaints_ = quietRepaints_ || changed;
  }
  // An animation goes on through a pass that happened to leave the screen as it was.
  bool animating =
      changingKeyTests_ >= kAnimationKeyTests && now - lastChangeUs_ < 2 * kAnimationFrameUs;
  if (!animating && !changed) changingKeyTests_ = 0;
  // Whatever the screen does, a key typed before this test is found by it.
  Service(true);
  if (!keys_.Empty()) return true;
  // At rest: a whole pass of a scan loop brought nothing new, and this pass has reached the
  // test where that one ended; or, in a loop that marks no passes, enough key tests in a row
  // did. A loop at rest that still paints (the same states over and over) makes one pass a
  // frame; one that paints nothing sleeps until there is news.
  bool passesAtRest = quietPasses_ >= 1 && passKeyTests_ >= lastPassKeyTests_;
  bool atRest = passesAtRest || quietKeyTests_ >= kQuietKeyTests;
  // A look that a source needs is due: the loop goes on to the pass that makes it.
  bool lookDue = NextLookUs(now) <= now;
  if ((!animating && !atRest) || lookDue) return false;
  bool repainting = animating || quietRepaints_;
  // The loop stands still here meanwhile; a key that comes was typed after this test looked,
  // and the next one finds it, as on a machine that had gone on running the loop.
  Wait(repainting ? now + kAnimationFrameUs : kForever, true, true);
  return false;
}

void Terminal::NotePass() {
  quietPasses_ = passQuiet_ ? quietPasses_ + 1 : 0;
  lastPassKeyTests_ = passKeyTests_;
  passKeyTests_ = 0;
  passQuiet_ = true;
}

uint64_t Terminal::ScreenHash() const {
  const Console::Cells& cells = console_.AllCells();
  std::string_view bytes(reinterpret_cast<const char*>(cells.data()), sizeof cells);
  uint64_t cursor = static_cast<uint64_t>(console_.WhereX()) << 16 |
                    static_cast<uint64_t>(console_.WhereY()) << 1 |
                    (console_.Shape().Visible() ? 1 : 0);
  return std::hash<std::string_view>{}(bytes) ^ (cursor * 0x9E3779B97F4A7C15ULL);
}

bool Terminal::SeenRecently(uint64_t hash) {
  bool seen = std::find(recentScreens_.begin(), recentScreens_.end(), hash) != recentScreens_.end();
  recentScreens_[nextRecent_] = hash;
  nextRecent_ = (nextRecent_ + 1) % recentScreens_.size();
  return seen;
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
      uint64_t look = NextLookUs(now);
      if (look <= now) return;  // a source needs a pass now
      wake = std::min(wake, look);
    }
    if (Sleep(wake, atRest)) {
      news_ = true;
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

uint64_t Terminal::NextLookUs(uint64_t nowUs) const {
  uint64_t next = kForever;
  for (WakeSource* source : sources_) next = std::min(next, source->NextLookUs(nowUs));
  return next;
}

uint64_t Terminal::ChangesTaken() const {
  uint64_t sum = 0;
  for (WakeSource* source : sources_) sum += source->ChangesTaken();
  return sum;
}

uint64_t Terminal::NextTimerUs(uint64_t nowUs) const {
  uint64_t next = timeline_.NextDueUs();
  if (renderer_.ShowsBlinking()) {
    uint64_t intoPhase = (nowUs - startUs_) % kBlinkPhaseUs;
    next = std::min(next, nowUs + kBlinkPhaseUs - intoPhase);
  }
  if (decoder_.Pending()) {
    next = std::min(next, lastInputUs_ + uint64_t{KeyDecoder::kEscapeTimeoutMs} * 1000);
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

bool Terminal::ArmMinuteTimer() {
  if (minuteArmed_) return true;
  // The clock line shows minutes: the next whole minute of local time, on the wall clock, so
  // that a clock set meanwhile ends the sleep too.
  uint64_t wallUs = ReadClockUs(CLOCK_REALTIME);
  LocalDateTime local = LocalDateTimeAt(static_cast<int64_t>(wallUs));
  uint64_t intoMinuteUs =
      static_cast<uint64_t>(std::min(local.second, 59)) * 1000000 + local.microsecond;
  minuteArmed_ = ArmAt(minuteTimer_, wallUs - intoMinuteUs + 60000000, TFD_TIMER_CANCEL_ON_SET);
  return minuteArmed_;
}

bool Terminal::Sleep(uint64_t wakeUs, bool atRest) {
  constexpr uint64_t kLookAtClockUs = 1000000;
  constexpr size_t kMaxSources = 4;
  std::array<pollfd, 4 + kMaxSources> fds{};
  fds[0] = {inputFd_, POLLIN, 0};
  fds[1] = {signals_.WakeFd(), POLLIN, 0};
  nfds_t count = 2;
  nfds_t minuteAt = 0, sourcesAt = 0;
  std::array<WakeSource*, kMaxSources> polled{};
  size_t sources = 0;
  if (atRest) {
    if (ArmMinuteTimer()) {
      minuteAt = count;
      fds[count++] = {minuteTimer_, POLLIN, 0};
    } else {
      wakeUs = std::min(wakeUs, MonotonicUs() + kLookAtClockUs);
    }
    sourcesAt = count;
    for (WakeSource* source : sources_) {
      if (source->WakeFd() < 0 || sources == kMaxSources) continue;
      polled[sources++] = source;
      fds[count++] = {source->WakeFd(), POLLIN, 0};
    }
  }
  timespec timeout{};
  timespec* timeoutPtr = nullptr;
  if (wakeUs != kForever) {
    if (ArmAt(wakeTimer_, wakeUs, 0)) {
      fds[count++] = {wakeTimer_, POLLIN, 0};
    } else {
      uint64_t now = MonotonicUs();
      timeout = TimespecOf(wakeUs > now ? wakeUs - now : 0);
      timeoutPtr = &timeout;
    }
  }
  int n = ppoll(fds.data(), count, timeoutPtr, nullptr);
  if (n <= 0) return false;  // the time is up, or a signal, which the next look takes
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) inputReady_ = true;
  if (fds[1].revents & POLLIN) signals_.Drain();
  bool news = false;
  if (minuteAt != 0 && fds[minuteAt].revents != 0) {
    TakeExpiry(minuteTimer_);
    minuteArmed_ = false;
    news = true;
  }
  for (size_t i = 0; i < sources; ++i) {
    if (fds[sourcesAt + i].revents != 0 && polled[i]->Woken(MonotonicUs())) news = true;
  }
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
