// The real clock: a time cursor over the machine's monotonic clock. NowUs is the cursor, which
// follows real time whenever real time has run more than a small slack past it; busy work (SpendUs)
// moves the cursor ahead without sleeping; every wait first lets real time catch up with the
// cursor; a delay ends with the cursor exactly on its deadline, so that the times of a sequence of
// delays add up exactly.
#pragma once

#include <cstdint>

#include "platform/clock.hpp"

namespace zuduzer {

// What the clock needs from the machine. The terminal front end provides it, since it must be
// serviced while the program waits and must show the screen in time with the cursor.
class ClockHost {
 public:
  // Whose wait it is: real time catching up with the cursor, or one of the program's delays.
  enum class WaitKind { CatchUp, Delay };

  virtual ~ClockHost() = default;
  // Real monotonic time in microseconds.
  virtual uint64_t MonotonicUs() = 0;
  // What the console shows was written by the cursor moment cursorUs: told before busy work
  // moves the cursor on and at the start of every wait.
  virtual void MarkScreen(uint64_t cursorUs) = 0;
  // Waits until MonotonicUs() >= deadline, servicing the terminal meanwhile (at least once,
  // even for a deadline already past). May throw ProgramExit.
  virtual void WaitUntilUs(uint64_t deadlineUs, WaitKind kind) = 0;
  // The local date and time at a moment of the monotonic clock.
  virtual LocalDateTime LocalAt(uint64_t monotonicUs) = 0;
};

class LinuxClock : public Clock {
 public:
  explicit LinuxClock(ClockHost& host) : host_(host), cursorUs_(host.MonotonicUs()) {}

  uint64_t NowUs() override;
  void DelayMs(int n) override;
  void SpendUs(double us) override;
  uint32_t BiosTicks() override;
  LocalDateTime LocalNow() override;

  // Lets real time catch up with the cursor (the start of every wait).
  void CatchUp();

 private:
  ClockHost& host_;
  uint64_t cursorUs_ = 0;
  double spentFractionUs_ = 0;
};

}  // namespace zuduzer
