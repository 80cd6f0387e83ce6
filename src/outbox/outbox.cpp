#include "outbox/outbox.hpp"

#include <cstring>
#include <utility>

#include "context.hpp"

namespace zuduzer {

namespace {

// The sequence state each panel state is shown for.
constexpr std::array<SequenceState, 4> kShownFor = {SequenceState::Normal, SequenceState::Alarm,
                                                    SequenceState::Acknowledged,
                                                    SequenceState::Returned};

PanelState PanelStateOf(SequenceState state) {
  for (size_t i = 0; i < kShownFor.size(); ++i) {
    if (kShownFor[i] == state) return static_cast<PanelState>(i);
  }
  return PanelState::Normal;  // a cleared point shows NO until it is normal again
}

}  // namespace

std::string_view StateCode(PanelState state) {
  return ShownCode(kShownFor[static_cast<size_t>(state)]);
}

std::string_view RecordKindName(RecordKind kind) {
  static constexpr std::string_view kNames[] = {"ALARM", "ACKNOWLEDGED", "RETURN"};
  return kNames[static_cast<size_t>(kind)];
}

std::string_view EventKindName(EventKind kind) {
  static constexpr std::string_view kNames[] = {"ALARM", "ACKNOWLEDGED", "RETURN", "RESET"};
  return kNames[static_cast<size_t>(kind)];
}

std::string_view RecorderPartName(RecorderPart part) {
  static constexpr std::string_view kNames[] = {"event-file", "printer"};
  return kNames[static_cast<size_t>(part)];
}

Outbox::Outbox(Context& ctx, OutboxSink& sink) : ctx_(ctx), sink_(sink) {
  ackSource_.fill(KeySource::Auto);
  resetSource_.fill(KeySource::Auto);
}

template <typename What>
void Outbox::Post(uint64_t timeUs, What what) {
  sink_.Post(std::make_shared<const Report>(Report{timeUs, std::move(what)}));
}

void Outbox::OnRunStart(std::string_view mode, bool noInputs) {
  Clock& clock = ctx_.platform.clock;
  blinkEpochUs_ = clock.NowUs();
  Post(blinkEpochUs_, RunStarted{std::string(mode), clock.LocalNow(), noInputs});
}

void Outbox::OnRunEnd(int exitCode) {
  OnWait();
  scanning_ = false;
  Post(ctx_.platform.clock.NowUs(), RunEnded{exitCode});
}

void Outbox::OnWait() {
  PostScreenIfChanged();
  if (scanning_) PostVoiceIfChanged();
}

void Outbox::PostVoiceIfChanged() {
  int on = ctx_.settings.voiceOn == 1 ? 1 : 0;
  if (on == voiceShown_) return;
  voiceShown_ = on;
  Post(ctx_.platform.clock.NowUs(), VoiceChanged{on == 1, ctx_.run.voiceAvailable == 1});
}

void Outbox::OnAcknowledged(int point) {
  ackSource_[static_cast<size_t>(point - 1)] = keySource_;
}

void Outbox::OnCleared(int point) {
  resetSource_[static_cast<size_t>(point - 1)] = keySource_;
}

void Outbox::OnKeyRead(KeySource source) {
  keySource_ = source;
}

void Outbox::OnKeysFlushed() {
  keySource_ = KeySource::Auto;
}

void Outbox::OnCommand(const RemoteKey& key, CommandOutcome outcome, std::string reason) {
  Clock& clock = ctx_.platform.clock;
  Post(clock.NowUs(), CommandDone{key, outcome, std::move(reason), clock.LocalNow()});
}

void Outbox::PostEvent(int point, EventKind kind, KeySource source) {
  Clock& clock = ctx_.platform.clock;
  Post(clock.NowUs(),
       PointEvent{++eventSeq_, point, kind, source, ctx_.legends[point], clock.LocalNow()});
}

void Outbox::OnRecord(RecordWritten record) {
  Post(ctx_.platform.clock.NowUs(), std::move(record));
}

void Outbox::OnPanelProblem(PanelProblem problem) {
  Post(ctx_.platform.clock.NowUs(), std::move(problem));
}

void Outbox::OnPanelReady() {
  PanelReady ready;
  for (int k = 1; k <= kPointCount; ++k)
    ready.legends[static_cast<size_t>(k - 1)] = ctx_.legends[k];
  Post(ctx_.platform.clock.NowUs(), std::move(ready));
  scanning_ = true;
  PostVoiceIfChanged();
}

void Outbox::OnPointShown(int point, SequenceState shown) {
  PanelState& known = states_[static_cast<size_t>(point - 1)];
  PanelState now = PanelStateOf(shown);
  if (now == known) return;  // the alarm display repeats every pass
  PanelState from = known;
  PointChanged change{point, from, now, ctx_.legends[point], ctx_.platform.clock.LocalNow(), {}};
  known = now;
  change.all = states_;
  Post(ctx_.platform.clock.NowUs(), std::move(change));
  // The events of the change. An alarm acknowledged while its contact was already normal goes
  // from AL to RN at once: it was acknowledged all the same.
  switch (now) {
    case PanelState::Alarm:
      posted_[static_cast<size_t>(point - 1)] = 0;
      PostOnce(point, EventKind::Alarm);
      break;
    case PanelState::Acknowledged:
      PostDueOnce(point, EventState::AckDue, EventKind::Acknowledged);
      break;
    case PanelState::Returned:
      if (from == PanelState::Alarm) PostOnce(point, EventKind::Acknowledged);
      PostDueOnce(point, EventState::ReturnDue, EventKind::Return);
      break;
    case PanelState::Normal:
      PostOnce(point, EventKind::Reset);
      break;
  }
}

// The display step that shows a point whose record is due goes on to record every point due, in
// point order, before anything else happens: the events come in that order too, so that they
// follow the recorder's lines whether or not it writes.
void Outbox::PostDueOnce(int point, EventState due, EventKind kind) {
  if (ctx_.points[point].eventState == due) {
    for (int k = 1; k <= kPointCount; ++k) {
      if (ctx_.points[k].eventState == due) PostOnce(k, kind);
    }
  }
  PostOnce(point, kind);
}

void Outbox::PostOnce(int point, EventKind kind) {
  size_t i = static_cast<size_t>(point - 1);
  unsigned bit = 1U << static_cast<unsigned>(kind);
  if ((posted_[i] & bit) != 0) return;
  posted_[i] |= bit;
  KeySource source = KeySource::Auto;
  if (kind == EventKind::Acknowledged) source = ackSource_[i];
  if (kind == EventKind::Reset) source = resetSource_[i];
  PostEvent(point, kind, source);
}

void Outbox::OnTrouble(int point, InputTrouble trouble) {
  TroubleChanged change{point, trouble, {}};
  for (int k = 1; k <= kPointCount; ++k)
    change.all[static_cast<size_t>(k - 1)] = ctx_.points[k].trouble;
  Post(ctx_.platform.clock.NowUs(), change);
}

void Outbox::PostScreenIfChanged() {
  const Console& con = ctx_.console;
  const uint64_t changes = con.Changes();
  if (lastFrame_ && changes == framedChanges_) return;  // the console shows what was framed
  bool cursorVisible = con.Shape().Visible();
  if (lastFrame_) {
    const auto& last = std::get<ScreenChanged>(lastFrame_->what);
    // A hidden cursor's moves show nothing, as on the terminal.
    bool cursorSame =
        cursorVisible == last.cursorVisible &&
        (!cursorVisible || (con.WhereX() == last.cursorColumn && con.WhereY() == last.cursorRow));
    // Only the rows written since the last look can differ from the frame; a write undone
    // before this wait shows nothing new.
    bool cellsSame = true;
    for (int row = 1; row <= Console::kRows && cellsSame; ++row) {
      if (con.RowChangedAt(row) <= framedChanges_) continue;
      size_t at = Console::RowStart(row);
      cellsSame = std::memcmp(con.AllCells().data() + at, last.cells.data() + at,
                              sizeof(Cell) * Console::kColumns) == 0;
    }
    if (cursorSame && cellsSame) {
      framedChanges_ = changes;
      return;
    }
  }
  framedChanges_ = changes;
  uint64_t now = ctx_.platform.clock.NowUs();
  bool blinkVisible = ((now - blinkEpochUs_) / kBlinkPhaseUs) % 2 == 0;
  lastFrame_ = std::make_shared<const Report>(
      Report{now, ScreenChanged{con.AllCells(), con.WhereX(), con.WhereY(), cursorVisible,
                                blinkVisible, blinkEpochUs_}});
  sink_.Post(lastFrame_);
}

RecordReport::RecordReport(Context& ctx, RecordKind kind) : ctx_(ctx) {
  if (ctx_.outbox == nullptr) return;
  record_.point = ctx_.recordedPoint;
  record_.kind = kind;
  record_.legend = ctx_.currentLegend;
  record_.local = ctx_.platform.clock.LocalNow();
}

void RecordReport::Post(std::string fileLine, Delivery printer, Delivery file) {
  if (ctx_.outbox == nullptr) return;
  record_.line = std::move(fileLine);
  record_.printer = printer;
  record_.file = file;
  ctx_.outbox->OnRecord(std::move(record_));
}

}  // namespace zuduzer
