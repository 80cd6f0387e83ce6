#include "annunciator/sequence.hpp"

#include "context.hpp"

namespace zuduzer {

void DispatchPoint(Context&, int) {}
void HandleAlarmInput(Context&, int) {}
void HandleNormalInput(Context&, int) {}
void ShowAlarm(Context&) {}
void ShowAcknowledged(Context&) {}
void ShowReturn(Context&) {}
void ShowNormal(Context&) {}
void PollKeys(Context&) {}
void AcknowledgeAll(Context&) {}
void ResetAll(Context&) {}
void RecordPendingAlarms(Context&) {}
void RecordPendingAcknowledged(Context&) {}
void RecordPendingReturns(Context&) {}

}  // namespace zuduzer
