// Event records as the soak reads them back from EVENT.DAT and the printer: which point, which
// event, and the minute of local time they were stamped with; and the order that every
// point's records must keep.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/legends.hpp"

namespace zuduzer::soak {

enum class EventKind : uint8_t { None, Alarm, Ack, Return };

struct Record {
  int point = 0;
  EventKind kind = EventKind::None;
  int64_t minute = 0;  // minutes since 1 January 1970, local time
};

// Minutes since 1 January 1970 of a local date and time.
int64_t MinuteOf(int year, int month, int day, int hour, int minute);

// One line without its CR LF: 71 characters from EVENT.DAT, 77 from the printer. The legend
// names the point (the soak's legends differ); the weekday must be the date's. False and the
// reason when the line is not a well-formed record.
bool ParseRecord(std::string_view line, bool printed, const LegendTable& legends, Record& record,
                 std::string& error);

// Every point's records go ALARM, then ACKNOWLEDGED when the alarm was acknowledged with its
// contact still in alarm, then RETURN, then the next ALARM. A record may be missing only where
// recording was off; the caller counts such stretches in gapCount.
class RecordOrder {
 public:
  bool Take(const Record& record, uint64_t gapCount, std::string& error);

 private:
  std::array<EventKind, 8> last_{};
  std::array<uint64_t, 8> gapsAtLast_{};
};

const char* KindName(EventKind kind);

}  // namespace zuduzer::soak
