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

}  // namespace zuduzer
