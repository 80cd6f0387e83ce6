// The machine's times. The one monotonic time in microseconds: the wait loop's deadlines, the
// watchdog reports, the remote commands' ages, the real port's timed reads, the printer's line
// time-out, the web mirror's deadlines and blink phase and the broker contacts' silence are all
// read from it. The wall clock, for local dates and the clock line's minutes. Declared here so
// that the machine and the remote parts share them; the machine implements them
// (platform/linux/base/, the library that the remote parts link). The portable program has no use
// for them: its time is the clock's time cursor, which runs on the monotonic time.
#pragma once

#include <cstdint>

#include "platform/clock.hpp"

namespace zuduzer {

uint64_t MonotonicNowUs();
// Microseconds since the Unix epoch.
uint64_t WallClockNowUs();
// The local date and time of a moment of the wall clock, as the system's time zone has it.
LocalDateTime LocalDateTimeAt(int64_t unixUs);

}  // namespace zuduzer
