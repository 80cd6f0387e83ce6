#include "soak/soak_records.hpp"

#include <array>

#include "fakes/fake_platform.hpp"
#include "recorder/texts.hpp"

namespace zuduzer::soak {
namespace {

constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Status {
  EventKind kind;
  std::string_view file;
  std::string_view printed;
};
constexpr Status kStatuses[] = {
    {EventKind::Alarm, " Status: *ALARM ", "Status: ALARM STATE   "},
    {EventKind::Ack, " Status: *ACK** ", "Status: ACKNOWLEDGED  "},
    {EventKind::Return, " Status: RETURN ", "Status: RETURN NORMAL "},
};

// A number of the given digits, a leading space allowed; -1 when it is not one.
int Number(std::string_view text) {
  int value = 0;
  bool digits = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (ch == ' ' && !digits && i + 1 < text.size()) continue;
    if (ch < '0' || ch > '9') return -1;
    value = value * 10 + (ch - '0');
    digits = true;
  }
  return digits ? value : -1;
}

template <size_t N>
int IndexOf(const std::array<std::string_view, N>& names, std::string_view name) {
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// "Mon., Jan. 15, 1990" and " 9:05 am".
bool ParseStamp(std::string_view date, std::string_view time, int64_t& minute) {
  if (date.size() != 19 || time.size() != 8) return false;
  if (date.substr(3, 3) != "., " || date.substr(9, 2) != ". " || date.substr(13, 2) != ", ")
    return false;
  int weekday = IndexOf(kDays, date.substr(0, 3));
  int month = IndexOf(kMonths, date.substr(6, 3)) + 1;
  int day = Number(date.substr(11, 2));
  int year = Number(date.substr(15, 4));
  int hour = Number(time.substr(0, 2));
  int minutes = Number(time.substr(3, 2));
  bool pm = time.substr(5) == " pm";
  if (weekday < 0 || month < 1 || day < 1 || day > 31 || year < 0 || hour < 1 || hour > 12 ||
      time[2] != ':' || minutes < 0 || minutes > 59 || (!pm && time.substr(5) != " am"))
    return false;
  const int64_t days = fake::DaysFromCivil(year, month, day);
  if (((days + 4) % 7 + 7) % 7 != weekday) return false;  // 1 January 1970 was a Thursday
  int hour24 = hour % 12 + (pm ? 12 : 0);
  minute = MinuteOf(year, month, day, hour24, minutes);
  return true;
}

}  // namespace

int64_t MinuteOf(int year, int month, int day, int hour, int minute) {
  return fake::DaysFromCivil(year, month, day) * 1440 + hour * 60 + minute;
}

const char* KindName(EventKind kind) {
  switch (kind) {
    case EventKind::Alarm:
      return "ALARM";
    case EventKind::Ack:
      return "ACKNOWLEDGED";
    case EventKind::Return:
      return "RETURN";
    case EventKind::None:
      break;
  }
  return "nothing";
}

bool ParseRecord(std::string_view line, bool printed, const LegendTable& legends, Record& record,
                 std::string& error) {
  const size_t statusWidth = printed ? 22 : 16;
  if (line.size() != 21 + statusWidth + 34) {
    error = "a line of " + std::to_string(line.size()) + " characters";
    return false;
  }
  record = Record{};
  for (int k = 1; k <= 8; ++k) {
    if (line.substr(0, 21) == PadRight(legends[k], 21)) record.point = k;
  }
  std::string_view status = line.substr(21, statusWidth);
  for (const Status& s : kStatuses) {
    if (status == (printed ? s.printed : s.file)) record.kind = s.kind;
  }
  std::string_view stamp = line.substr(21 + statusWidth);
  if (record.point == 0 || record.kind == EventKind::None || stamp.substr(0, 3) != "on " ||
      stamp.substr(22, 4) != " at " ||
      !ParseStamp(stamp.substr(3, 19), stamp.substr(26), record.minute)) {
    error = "not a record";
    return false;
  }
  return true;
}

bool RecordOrder::Take(const Record& record, uint64_t gapCount, std::string& error) {
  const size_t i = static_cast<size_t>(record.point - 1);
  const EventKind last = last_[i];
  bool follows = false;
  switch (record.kind) {
    case EventKind::Alarm:
      follows = last == EventKind::None || last == EventKind::Return;
      break;
    case EventKind::Ack:
      follows = last == EventKind::Alarm;
      break;
    case EventKind::Return:
      follows = last == EventKind::Alarm || last == EventKind::Ack;
      break;
    case EventKind::None:
      break;
  }
  // Records lost while recording was off leave gaps; the order starts again from there.
  if (!follows && gapsAtLast_[i] == gapCount) {
    error = std::string(KindName(record.kind)) + " of point " + std::to_string(record.point) +
            " after its " + KindName(last);
    return false;
  }
  last_[i] = record.kind;
  gapsAtLast_[i] = gapCount;
  return true;
}

}  // namespace zuduzer::soak
