#include "recorder/event_recorder.hpp"

#include "context.hpp"

namespace zuduzer {

void PrintRecorderHeader(Context&) {}
void RecordAlarm(Context&) {}
void RecordAcknowledged(Context&) {}
void RecordReturn(Context&) {}

}  // namespace zuduzer
