/*
 * Folds the panel's reports, one at a time, into a picture of the panel that a consumer can query
 * between them. Apply takes each kind of report it knows in a branch of its own, updates the
 * fields and returns a ViewChange that marks what moved. Outputs is worked out from those fields
 * on each call, so the common outputs need no upkeep of their own.
 */
#include "remote/panel_view.hpp"

#include <algorithm>
#include <variant>

#include "platform/terminal/cp437.hpp"
#include "text/text.hpp"

namespace zuduzer {

std::string_view RunStageName(RunStage stage) {
  static constexpr std::string_view kNames[] = {"starting", "menu", "scanning", "stopped"};
  return kNames[static_cast<size_t>(stage)];
}

// An unacknowledged alarm and a returned point that waits for its reset both flash, so the light
// alone does not tell them apart.
Light LightOf(PanelState state) {
  switch (state) {
    case PanelState::Normal:
      return Light::Off;
    case PanelState::Acknowledged:
      return Light::Steady;
    case PanelState::Alarm:
    case PanelState::Returned:
      break;
  }
  return Light::Flashing;
}

// Trailing spaces and NULs go before the conversion, so that padding does not end up in the text.
std::string Utf8Legend(std::string_view cp437) {
  cp437 = text::TrimBack(cp437, [](char ch) { return ch == ' ' || ch == '\0'; });
  return Cp437GlyphsToUtf8(cp437);
}

bool PanelView::Any(PanelState state) const {
  return std::any_of(points_.begin(), points_.end(),
                     [state](const Point& p) { return p.state == state; });
}

bool PanelView::AnyNotNormal() const {
  return std::any_of(points_.begin(), points_.end(),
                     [](const Point& p) { return p.state != PanelState::Normal; });
}

bool PanelView::AnyTrouble() const {
  return std::any_of(points_.begin(), points_.end(),
                     [](const Point& p) { return p.trouble != InputTrouble::None; });
}

bool PanelView::AnyProblem() const {
  return std::any_of(problems_.begin(), problems_.end(),
                     [](const PartProblem& p) { return p.failing; });
}

// Nothing is on outside a scan. An acknowledged point still counts as not normal: it no longer
// sounds the horn but keeps the common alarm on.
CommonOutputs PanelView::Outputs() const {
  if (!running_ || !scanning_) return {};
  return {AnyUnacknowledged(), AnyReturned(), AnyNotNormal(), AnyTrouble() || AnyProblem()};
}

// legendsTold marks that a legend came, even the same one; legendTexts marks that its readable
// text differs. "PUMP" becoming "PUMP " is stored but changes no text.
void PanelView::SetLegend(int point, const std::string& legend, ViewChange& change) {
  const auto bit = static_cast<size_t>(point - 1);
  Point& p = points_[bit];
  change.legendsTold.set(bit);
  if (legend == p.legend) return;
  p.legend = legend;
  std::string text = Utf8Legend(legend);
  if (text != p.legendText) change.legendTexts.set(bit);
  p.legendText = std::move(text);
}

void PanelView::SetStage(RunStage stage, ViewChange& change) {
  change.stage = change.stage || stage != stage_;
  stage_ = stage;
}

// The result holds pointers: event points into events_ and is good until that event is dropped
// from there, and command points into the report itself, so use it while the report lives.
ViewChange PanelView::Apply(const Report& report) {
  ViewChange change;
  auto setStates = [&](const std::array<PanelState, kPointCount>& all) {
    for (size_t i = 0; i < kPointCount; ++i) {
      if (points_[i].state != all[i]) change.states.set(i);
      points_[i].state = all[i];
    }
  };
  auto setTroubles = [&](const std::array<InputTrouble, kPointCount>& all) {
    for (size_t i = 0; i < kPointCount; ++i) {
      if (points_[i].trouble != all[i]) change.troubles.set(i);
      points_[i].trouble = all[i];
    }
  };
  if (const auto* pointChange = std::get_if<PointChanged>(&report.what)) {
    // The report carries every point's state, so the states are right again even after an earlier
    // report was lost from a full queue.
    setStates(pointChange->all);
    SetLegend(pointChange->point, pointChange->legend, change);
  } else if (const auto* event = std::get_if<PointEvent>(&report.what)) {
    SetLegend(event->point, event->legend, change);
    points_[static_cast<size_t>(event->point - 1)].last = *event;
    events_.push_front({*event});
    if (events_.size() > kEventsKept) events_.pop_back();
    change.event = &events_.front().event;
  } else if (const auto* record = std::get_if<RecordWritten>(&report.what)) {
    // A record follows the event it records, or (an acknowledgement of several points) comes
    // just before the later points' events: the newest event of its point and kind.
    bool failed = record->printer == Delivery::Failed || record->file == Delivery::Failed;
    auto kind = static_cast<EventKind>(record->kind);
    for (ViewEvent& e : events_) {
      if (e.event.point != record->point || e.event.kind != kind) continue;
      // Once failed stays failed: a later record of the same event that went well does not clear
      // the mark.
      e.recordFailed = e.recordFailed || failed;
      break;
    }
  } else if (const auto* ready = std::get_if<PanelReady>(&report.what)) {
    for (int k = 1; k <= kPointCount; ++k)
      SetLegend(k, ready->legends[static_cast<size_t>(k - 1)], change);
    scanning_ = true;
    legendsKnown_ = true;
    change.scan = true;
    SetStage(RunStage::Scanning, change);
  } else if (const auto* trouble = std::get_if<TroubleChanged>(&report.what)) {
    setTroubles(trouble->all);
    // Marked even when the trouble is the same as before, as the report names this point.
    change.troubles.set(static_cast<size_t>(trouble->point - 1));
  } else if (const auto* start = std::get_if<RunStarted>(&report.what)) {
    mode_ = start->mode;
    running_ = true;
    started_ = start->local;
    noInputs_ = start->noInputs;
    setTroubles({});
    problems_ = {};
    change.run = true;
    SetStage(start->mode == "MENU" ? RunStage::Menu : RunStage::Starting, change);
  } else if (std::holds_alternative<RunEnded>(report.what)) {
    running_ = false;
    scanning_ = false;
    change.run = true;
    change.scan = true;
    SetStage(RunStage::Stopped, change);
  } else if (const auto* voice = std::get_if<VoiceChanged>(&report.what)) {
    voice_ = voice->on;
    voiceAvailable_ = voice->available;
    change.voice = true;
  } else if (const auto* problem = std::get_if<PanelProblem>(&report.what)) {
    PartProblem& p = problems_[static_cast<size_t>(problem->part)];
    // Compared before p is overwritten. A new cause for a part that was already failing is kept
    // but not marked as a change.
    change.problem = p.failing != problem->failing;
    p = {problem->failing, problem->cause};
  } else if (const auto* done = std::get_if<CommandDone>(&report.what)) {
    change.command = done;
  }
  return change;
}

}  // namespace zuduzer
