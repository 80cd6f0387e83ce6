// The event recorder: one line per alarm, acknowledgement and return, on the printer and in
// EVENT.DAT, with the failure paths that switch a destination off.
#pragma once

namespace zuduzer {

struct Context;

void PrintRecorderHeader(Context& ctx);
void RecordAlarm(Context& ctx);
void RecordAcknowledged(Context& ctx);
void RecordReturn(Context& ctx);

}  // namespace zuduzer
