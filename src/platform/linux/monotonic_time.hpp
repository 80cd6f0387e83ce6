// The machine's times: the one monotonic time (platform/monotonic_time.hpp, which the remote parts
// share) and the wall clock.
#pragma once

#include <time.h>

#include <cstdint>

#include "platform/monotonic_time.hpp"

namespace zuduzer {

// The wall clock in microseconds since the Unix epoch, for local dates and the clock line's
// minutes.
inline uint64_t WallClockNowUs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

}  // namespace zuduzer
