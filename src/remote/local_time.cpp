#include "remote/local_time.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zuduzer {

std::string IsoLocalTime(const LocalDateTime& t, int utcOffsetSeconds) {
  int offsetMinutes = std::abs(utcOffsetSeconds) / 60;
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", t.year, t.month,
                t.day, t.hour, t.minute, t.second, t.microsecond / 1000,
                utcOffsetSeconds < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
  return text;
}

int UtcOffsetSeconds(const LocalDateTime& local) {
  std::tm tm{};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  tm.tm_isdst = -1;
  if (mktime(&tm) == static_cast<time_t>(-1)) return 0;
  return static_cast<int>(tm.tm_gmtoff);
}

std::string RunId(const LocalDateTime& started, int utcOffsetSeconds) {
  return IsoLocalTime(started, utcOffsetSeconds);
}

}  // namespace zuduzer
