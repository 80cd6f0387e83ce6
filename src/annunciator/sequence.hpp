// The annunciator sequence of one point (DispatchPoint and its handlers), the four display
// steps, the key poll inside them, and the operations that act on all points at once.
#pragma once

namespace zuduzer {

struct Context;

void DispatchPoint(Context& ctx, int point);
void HandleAlarmInput(Context& ctx, int point);
void HandleNormalInput(Context& ctx, int point);
void ShowAlarm(Context& ctx);
void ShowAcknowledged(Context& ctx);
void ShowReturn(Context& ctx);
void ShowNormal(Context& ctx);
void PollKeys(Context& ctx);
void AcknowledgeAll(Context& ctx);
void ResetAll(Context& ctx);
void RecordPendingAlarms(Context& ctx);
void RecordPendingAcknowledged(Context& ctx);
void RecordPendingReturns(Context& ctx);

}  // namespace zuduzer
