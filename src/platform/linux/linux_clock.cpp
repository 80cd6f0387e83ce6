#include "platform/linux/linux_clock.hpp"

#include <algorithm>
#include <cmath>

namespace zuduzer {
namespace {

// How far real time may run past the cursor before the cursor follows it. Within this slack the
// cursor keeps the program's own schedule, so that a delay that follows closely on another
// starts where that one ended and the times of a sequence of delays and tones add up exactly,
// however late the machine wakes up.
constexpr uint64_t kSlackUs = 2000;
constexpr uint64_t kCatchUpLeadUs = 1000;

}  // namespace

uint64_t LinuxClock::NowUs() {
  uint64_t real = host_.MonotonicUs();
  if (real > cursorUs_ + kSlackUs) cursorUs_ = real;
  return cursorUs_;
}

void LinuxClock::CatchUp() {
  // A lead under a millisecond is left for the next real sleep to absorb (a delay, a key test
  // at rest): sleeping it off at every port trigger would wake the machine thousands of times a
  // second. The terminal is serviced all the same, and shows nothing before its moment.
  host_.MarkScreen(cursorUs_);
  uint64_t real = host_.MonotonicUs();
  host_.WaitUntilUs(cursorUs_ > real + kCatchUpLeadUs ? cursorUs_ : real,
                    ClockHost::WaitKind::CatchUp);
  NowUs();
}

void LinuxClock::DelayMs(int n) {
  CatchUp();
  if (n <= 0) return;
  uint64_t deadline = NowUs() + static_cast<uint64_t>(n) * 1000;
  host_.WaitUntilUs(deadline, ClockHost::WaitKind::Delay);
  cursorUs_ = deadline;
}

void LinuxClock::SpendUs(double us) {
  if (us <= 0) return;
  host_.MarkScreen(cursorUs_);
  spentFractionUs_ += us;
  double whole = std::floor(spentFractionUs_);
  spentFractionUs_ -= whole;
  // Busy work runs between waits, when the cursor is never far from real time: it moves on by
  // the work's cost alone, without asking the machine's clock (the speech and the game port
  // spend time thousands of times a second).
  cursorUs_ += static_cast<uint64_t>(whole);
}

uint32_t LinuxClock::BiosTicks() {
  CatchUp();
  LocalDateTime t = LocalNow();
  double seconds = t.hour * 3600.0 + t.minute * 60.0 + t.second + t.microsecond / 1e6;
  return TicksSinceMidnight(seconds);
}

LocalDateTime LinuxClock::LocalNow() {
  return host_.LocalAt(NowUs());
}

}  // namespace zuduzer
