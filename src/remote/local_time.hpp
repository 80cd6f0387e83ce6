// The local time as the remote parts write it: one text for the broker's and the notify command's
// events, with the offset from UTC that the system's time zone gives that moment.
#pragma once

#include <string>

#include "platform/machine_time.hpp"

namespace zuduzer {

// "2024-05-01T12:00:00.123+02:00": the local time with its offset from UTC.
std::string IsoLocalTime(const LocalDateTime& local, int utcOffsetSeconds);

// The offset from UTC of a local time, as the system's time zone has it for that moment.
int UtcOffsetSeconds(const LocalDateTime& local);

// The run's name in its events: the local time it started.
std::string RunId(const LocalDateTime& started, int utcOffsetSeconds);

}  // namespace zuduzer
