#pragma once

#include <time.h>

#include <cstdint>

namespace zuduzer {

// The machine's one monotonic time in microseconds: the wait loop's deadlines, the service
// manager's watchdog reports and the remote commands' ages are all read from it.
inline uint64_t MonotonicNowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

// The wall clock in microseconds since the Unix epoch, for local dates and the clock line's
// minutes.
inline uint64_t WallClockNowUs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

}  // namespace zuduzer
