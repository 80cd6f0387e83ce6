/*
 * Runs the alarm sequence of a panel point: DispatchPoint picks a handler from the point's input
 * and sequence state, and the handler calls the display steps. Two states advance side by side in
 * ctx.points: sequenceState decides what is shown, and eventState which record is due, going Idle,
 * AlarmDue, AlarmRecorded, AckDue, AckRecorded, ReturnDue and back to Idle. The alarm,
 * acknowledged and return steps also write records and poll the keys, which can change the states
 * of other points too, so the handlers test the states again after a step.
 */
#include <string>

#include "annunciator/private/annunciator.hpp"
#include "context.hpp"
#include "outbox/outbox.hpp"
#include "recorder/event_recorder.hpp"
#include "sound/effects.hpp"
#include "sound/speech/speech.hpp"

namespace zuduzer {
namespace {

constexpr char kAlarmBlock = '\xDB';   // 219
constexpr char kAckBlock = '\xB2';     // 178
constexpr char kReturnBlock = '\xB1';  // 177
constexpr char kNormalBlock = '\xB0';  // 176

constexpr int kInfoRow = 23;
constexpr int kAlarmTextColumn = 21;
constexpr int kReturnTextColumn = 39;

// Must run before a display step: the Write helpers take no point and find theirs in handledPoint
// and currentLegend.
void TakePoint(Context& ctx, int point) {
  ctx.handledPoint = point;
  ctx.currentLegend = ctx.legends[point];
}

AlarmPoint& Handled(Context& ctx) {
  return ctx.points[ctx.handledPoint];
}

void WriteLight(Context& ctx, char block) {
  const PointInfo& info = InfoOf(ctx.handledPoint);
  ctx.console.WriteAt(info.lightColumn, info.row, std::string(4, block));
}

// Writes the code of the state the display step shows, which the point's own state may reach
// only after the step (a return is shown while the point is still acknowledged).
void WriteCode(Context& ctx, SequenceState shown) {
  const PointInfo& info = InfoOf(ctx.handledPoint);
  ctx.console.WriteAt(info.codeColumn, info.row, ShownCode(shown));
  // Reported on each display, so the outbox hears the same state again on later passes; it may be
  // null.
  if (ctx.outbox != nullptr) ctx.outbox->OnPointShown(ctx.handledPoint, shown);
}

// The offset of 5 is also in LegendColumn of the legend editor; change both together, or the two
// would write a legend at different columns.
void WriteLegend(Context& ctx) {
  const PointInfo& info = InfoOf(ctx.handledPoint);
  ctx.console.WriteAt(info.codeColumn + 5, info.row, ctx.currentLegend);
}

// When this is false the record loops are skipped, and the handlers advance the event states
// themselves so that the cycle still closes.
bool Recording(const Context& ctx) {
  return ctx.run.recorderMode > NoMode;
}

// One pending-record pass: every point whose event state is `due` gets the record, in point
// order; `after` equal to `due` leaves the state for the caller to advance.
struct PendingRecord {
  EventState due;
  void (*record)(Context&);
  EventState after;
};

// Leaves the points at AlarmDue; ShowAlarm then advances the handled point alone.
constexpr PendingRecord kPendingAlarms{EventState::AlarmDue, RecordAlarm, EventState::AlarmDue};
constexpr PendingRecord kPendingAcknowledged{EventState::AckDue, RecordAcknowledged,
                                             EventState::AckRecorded};
constexpr PendingRecord kPendingReturns{EventState::ReturnDue, RecordReturn, EventState::Idle};

// Overwrites currentLegend with that of each point recorded but leaves handledPoint alone, so
// Handled still finds the point on display afterwards.
void RecordPending(Context& ctx, const PendingRecord& pending) {
  for (int k = 1; k <= kPointCount; ++k) {
    if (ctx.points[k].eventState != pending.due) continue;
    ctx.currentLegend = ctx.legends[k];
    ctx.recordedPoint = k;
    pending.record(ctx);
    ctx.points[k].eventState = pending.after;
  }
}

void RecordPendingAlarms(Context& ctx) {
  RecordPending(ctx, kPendingAlarms);
}
void RecordPendingReturns(Context& ctx) {
  RecordPending(ctx, kPendingReturns);
}

// The handlers of a point and the four display steps, defined below DispatchPoint.
void HandleAlarmInput(Context& ctx, int point);
void HandleNormalInput(Context& ctx, int point);
void ShowAlarm(Context& ctx);
void ShowAcknowledged(Context& ctx);
void ShowReturn(Context& ctx);
void ShowNormal(Context& ctx);
void PollKeys(Context& ctx);

}  // namespace

// The tests run one after another on the live point, not as alternatives: a handler may change the
// state that the next test reads. The last one relies on the enumerator order of SequenceState.
void DispatchPoint(Context& ctx, int point) {
  AlarmPoint& p = ctx.points[point];
  if (p.inputActive == 1 &&
      (p.sequenceState == SequenceState::Returned || p.sequenceState == SequenceState::Cleared)) {
    // The input came back after a return: starting from Normal and Idle makes it a new alarm with
    // its own record. A point still Acknowledged is not restarted and stays acknowledged.
    p.sequenceState = SequenceState::Normal;
    p.eventState = EventState::Idle;
  }
  if (p.inputActive == 1) HandleAlarmInput(ctx, point);
  // An alarm whose input has already gone stays on display until it is acknowledged.
  if (p.inputActive == 0 && p.sequenceState == SequenceState::Alarm) HandleAlarmInput(ctx, point);
  // After the held-alarm test, so that an acknowledgement keyed during that display goes on to
  // show the return in the same call.
  if (p.inputActive == 0 && p.sequenceState > SequenceState::Alarm) HandleNormalInput(ctx, point);
}

namespace {

// A new alarm can pass through two displays in one call: ShowAlarm may acknowledge it, by setting
// or by key, and the test after it then shows the acknowledged state.
void HandleAlarmInput(Context& ctx, int point) {
  AlarmPoint& p = ctx.points[point];
  TakePoint(ctx, point);
  if (p.eventState == EventState::Idle) p.eventState = EventState::AlarmDue;
  if (p.sequenceState == SequenceState::Normal) p.sequenceState = SequenceState::Alarm;
  if (p.sequenceState == SequenceState::Alarm) {
    ctx.currentVoiceWord = InfoOf(point).voiceWord;
    ShowAlarm(ctx);
  }
  // ShowAlarm has normally done this already; AcknowledgeAll passes over a point still at
  // AlarmDue.
  if (p.eventState == EventState::AlarmDue) p.eventState = EventState::AlarmRecorded;
  ctx.currentLegend = ctx.legends[point];  // the record loops may have changed it
  if (p.sequenceState == SequenceState::Acknowledged) ShowAcknowledged(ctx);
  // Does without a recorder what the record loop does with one.
  if (p.eventState == EventState::AckDue) p.eventState = EventState::AckRecorded;
}

// Takes an acknowledged point through its return to normal, over more than one call unless a reset
// comes in between.
void HandleNormalInput(Context& ctx, int point) {
  AlarmPoint& p = ctx.points[point];
  TakePoint(ctx, point);
  if (p.eventState == EventState::AckDue || p.eventState == EventState::AckRecorded) {
    p.eventState = EventState::ReturnDue;
  }
  if (p.sequenceState == SequenceState::Acknowledged ||
      p.sequenceState == SequenceState::Returned) {
    ShowReturn(ctx);
  }
  // Set after ShowReturn, so the automatic reset inside it misses the point the first time, as
  // ResetAll wants Returned. The next call shows the return again, ResetAll makes the point
  // Cleared, and ShowNormal follows in that same call.
  if (p.sequenceState == SequenceState::Acknowledged) p.sequenceState = SequenceState::Returned;
  // ShowNormal writes currentLegend: had the record loop last recorded point 7 while point 3 is
  // handled, point 3 would get the legend of point 7.
  ctx.currentLegend = ctx.legends[point];
  if (p.sequenceState == SequenceState::Cleared) ShowNormal(ctx);
  // Ends the event when no recorder did; a new alarm becomes due only from Idle.
  if (p.eventState == EventState::ReturnDue) p.eventState = EventState::Idle;
  if (p.sequenceState == SequenceState::Cleared) p.sequenceState = SequenceState::Normal;
}

void ShowAlarm(Context& ctx) {
  Console& con = ctx.console;
  con.TextColor(Blinking(Colour::Red));
  con.TextBackground(Colour::Black);
  WriteLight(ctx, kAlarmBlock);
  con.TextColor(Colour::Brown);
  WriteCode(ctx, SequenceState::Alarm);
  con.TextColor(Colour::LightRed);
  WriteLegend(ctx);
  PlaySoundStyle(ctx, ctx.settings.alarmStyle);
  if (ctx.settings.voiceOn == 1) {
    Speak(ctx, ctx.currentVoiceWord);
    ctx.platform.clock.DelayMs(50);
  }
  con.TextColor(Blinking(Colour::Red));
  con.TextBackground(kLightGreyBackground);
  con.WriteAt(kAlarmTextColumn, kInfoRow, "ALARM in PROGRESS");
  if (Recording(ctx)) RecordPendingAlarms(ctx);
  // Has to come before AcknowledgeAll, which moves only AlarmRecorded on to AckDue; otherwise an
  // automatic acknowledgement would never become due for its record.
  if (Handled(ctx).eventState == EventState::AlarmDue) {
    Handled(ctx).eventState = EventState::AlarmRecorded;
  }
  if (ctx.settings.autoAcknowledge == 1) AcknowledgeAll(ctx);
  PollKeys(ctx);
}

// Runs on every pass while the point stays acknowledged with its input active; the legend is left
// as ShowAlarm drew it.
void ShowAcknowledged(Context& ctx) {
  Console& con = ctx.console;
  con.TextColor(Colour::Red);
  con.TextBackground(Colour::Black);
  WriteLight(ctx, kAckBlock);
  con.TextColor(Colour::LightRed);
  WriteCode(ctx, SequenceState::Acknowledged);
  con.TextBackground(kLightGreyBackground);
  con.WriteAt(kAlarmTextColumn, kInfoRow, "ALARM in PROGRESS");
  if (Recording(ctx)) RecordPendingAcknowledged(ctx);
  PollKeys(ctx);
}

void ShowReturn(Context& ctx) {
  Console& con = ctx.console;
  con.TextColor(Blinking16(Colour::Yellow));
  con.TextBackground(Colour::Black);
  WriteLight(ctx, kReturnBlock);
  con.TextColor(Colour::Yellow);
  WriteCode(ctx, SequenceState::Returned);
  WriteLegend(ctx);
  PlaySoundStyle(ctx, ctx.settings.resetStyle);
  con.TextColor(Blinking(Colour::Black));
  con.TextBackground(kLightGreyBackground);
  con.WriteAt(kReturnTextColumn, kInfoRow, "RETURN ");
  // Before ResetAll, which drops a return still due without recording it.
  if (Recording(ctx)) RecordPendingReturns(ctx);
  if (ctx.settings.autoReset == 1) ResetAll(ctx);
  PollKeys(ctx);
}

void ShowNormal(Context& ctx) {
  Console& con = ctx.console;
  con.TextColor(Colour::LightGreen);
  con.TextBackground(Colour::Black);
  WriteLight(ctx, kNormalBlock);
  WriteCode(ctx, SequenceState::Cleared);
  con.TextColor(Colour::LightBlue);
  WriteLegend(ctx);
  // Blanks the alarm texts whatever other points still show; their next display writes them.
  con.TextBackground(kLightGreyBackground);
  // The 28 spaces cover columns 21 to 48, and so both texts: the alarm text at 21 to 37 and the
  // return text at 39 to 45.
  con.WriteAt(kAlarmTextColumn, kInfoRow, std::string(28, ' '));
}

// Empties the keyboard before the scan goes on; HandleOperatorKey must take a key on each call, or
// the loop would not end.
void PollKeys(Context& ctx) {
  while (ctx.platform.keyboard.KeyPressed()) {
    HandleOperatorKey(ctx);
    if (ctx.flags.demoMode == 1) ToggleDemoContacts(ctx);
  }
}

}  // namespace

// Changes states only; the new state is drawn when each point is next handled. Points already
// acknowledged are passed over, so the outbox is told once per alarm.
void AcknowledgeAll(Context& ctx) {
  for (int k = 1; k <= kPointCount; ++k) {
    if (ctx.points[k].sequenceState == SequenceState::Alarm) {
      ctx.points[k].sequenceState = SequenceState::Acknowledged;
      if (ctx.outbox != nullptr) ctx.outbox->OnAcknowledged(k);
    }
  }
  for (int k = 1; k <= kPointCount; ++k) {
    if (ctx.points[k].eventState == EventState::AlarmRecorded) {
      ctx.points[k].eventState = EventState::AckDue;
    }
  }
}

// Clears points that have returned and whose input is still inactive; alarms and acknowledged
// points keep their state. ShowNormal is left to each point's own handler.
void ResetAll(Context& ctx) {
  for (int k = 1; k <= kPointCount; ++k) {
    AlarmPoint& p = ctx.points[k];
    if (p.inputActive == 0 && p.sequenceState == SequenceState::Returned) {
      p.sequenceState = SequenceState::Cleared;
      if (ctx.outbox != nullptr) ctx.outbox->OnCleared(k);
    }
  }
  for (int k = 1; k <= kPointCount; ++k) {
    if (ctx.points[k].eventState == EventState::ReturnDue) {
      ctx.points[k].eventState = EventState::Idle;
    }
  }
}

void RecordPendingAcknowledged(Context& ctx) {
  RecordPending(ctx, kPendingAcknowledged);
}

}  // namespace zuduzer
