// The platform's sense of time: a monotonic time cursor in microseconds, millisecond waits,
// the BIOS tick count and the local date and time.
#pragma once

#include <cstdint>

namespace zuduzer {

struct LocalDateTime {
  int year = 1990;
  int month = 1;      // 1..12
  int day = 1;        // 1..31
  int dayOfWeek = 1;  // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;
};

// Timer ticks of the PC clock: 1193182 / 65536 per second (about 18.2).
inline constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

// BIOS tick count for a moment of the day given in seconds since local midnight.
uint32_t TicksSinceMidnight(double secondsSinceMidnight);

class Clock {
 public:
  virtual ~Clock() = default;

  // The platform's time cursor. Busy work (SpendUs) may move it ahead of the wall clock; every
  // wait of any kind lets real time catch up with it first.
  virtual uint64_t NowUs() = 0;

  // Waits n milliseconds from the time cursor (n <= 0 still lets real time catch up).
  virtual void DelayMs(int n) = 0;

  // The cost of busy work done without waiting (a pass of a busy-wait loop, a port access):
  // advances the time cursor only.
  virtual void SpendUs(double us) = 0;

  // The 32-bit BIOS tick count since local midnight, as of the time cursor.
  virtual uint32_t BiosTicks() = 0;

  // Local date and time as of the time cursor.
  virtual LocalDateTime LocalNow() = 0;
};

}  // namespace zuduzer
