// The machine's one monotonic time in microseconds: the wait loop's deadlines, the watchdog
// reports, the remote commands' ages, the real port's timed reads, the printer's line time-out,
// the web mirror's deadlines and blink phase and the broker contacts' silence are all read from
// it. Declared here so that the
// machine and the remote parts share it; the machine implements it
// (platform/linux/monotonic_time.cpp). The portable program has no use for it: its time is the
// clock's time cursor, which runs on this time.
#pragma once

#include <cstdint>

namespace zuduzer {

uint64_t MonotonicNowUs();

}  // namespace zuduzer
