// The event recorder: one line per alarm, acknowledgement and return, on the printer and in
// EVENT.DAT, with the failure paths that switch a destination off.
#pragma once

#include <array>
#include <cstdint>

namespace zuduzer {

struct Context;

// What the recorder knows of its own failures in the run, per destination (the file, then the
// printer): each is told in the log once per cause and then only counted, and told again when a
// line reaches the destination after them.
struct RecorderFaults {
  struct Part {
    uint64_t failures = 0;
    int lastCode = 0;  // the I/O result of the last failure; 0 while the part works
  };
  std::array<Part, 2> parts;
};

void PrintRecorderHeader(Context& ctx);
void RecordAlarm(Context& ctx);
void RecordAcknowledged(Context& ctx);
void RecordReturn(Context& ctx);

}  // namespace zuduzer
