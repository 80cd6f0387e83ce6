#include "platform/machine_time.hpp"

#include <time.h>

namespace zuduzer {
namespace {

uint64_t MicrosecondsOf(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

}  // namespace

uint64_t MonotonicNowUs() {
  return MicrosecondsOf(CLOCK_MONOTONIC);
}

uint64_t WallClockNowUs() {
  return MicrosecondsOf(CLOCK_REALTIME);
}

LocalDateTime LocalDateTimeAt(int64_t unixUs) {
  time_t seconds = static_cast<time_t>(unixUs / 1000000);
  int microsecond = static_cast<int>(unixUs % 1000000);
  if (microsecond < 0) {
    microsecond += 1000000;
    --seconds;
  }
  tm local{};
  localtime_r(&seconds, &local);
  return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                       local.tm_hour,        local.tm_min,     local.tm_sec,  microsecond};
}

}  // namespace zuduzer
