// The panel as a remote part sees it: one fold of the outbox's reports into the panel's state
// (each point's state, legend, trouble and last event, the run and its stage, the voice, the
// latest events), with the facts that remote parts derive from it. Each remote part keeps one on
// its own thread and applies every report it takes; Apply says what the report changed, so that
// a part sends only that.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "outbox/report.hpp"

namespace zuduzer {

// How far the run has come: "starting" on the way into the panel, "menu" in the set-up menu,
// "scanning" while the scan loop runs, "stopped" once the run has ended.
enum class RunStage : uint8_t { Starting, Menu, Scanning, Stopped };
std::string_view RunStageName(RunStage stage);

// A point's light as the panel shows it: off while normal, flashing in alarm (red) and once
// returned (yellow), steady red once acknowledged.
enum class Light : uint8_t { Off, Steady, Flashing };
Light LightOf(PanelState state);

// A legend as UTF-8, without the spaces (or NULs) that pad it.
std::string Utf8Legend(std::string_view cp437);

// The common outputs of an annunciator as the panel's facts give them: the horn while any point
// is in unacknowledged alarm, the ringback while any returned point waits for its reset, the
// common alarm while any point is not normal, the trouble while any input has trouble or the
// panel a problem. All off outside the scan loop.
struct CommonOutputs {
  bool horn = false;
  bool ringback = false;
  bool alarm = false;
  bool trouble = false;
  bool operator==(const CommonOutputs&) const = default;
};

// One event and what became of its record: the printer or EVENT.DAT failed to take it.
struct ViewEvent {
  PointEvent event;
  bool recordFailed = false;
};

// What one report changed in the view, each point's bit from point 1 on.
struct ViewChange {
  std::bitset<kPointCount> states;       // the point's state differs from before
  std::bitset<kPointCount> legendsTold;  // the report carried the point's legend
  std::bitset<kPointCount> legendTexts;  // the legend's text (LegendText) differs from before
  std::bitset<kPointCount> troubles;     // the point's trouble was reported or differs
  bool run = false;                      // a run started or ended
  bool scan = false;                     // the scan began (every time it is told) or ended
  bool stage = false;                    // the stage differs from before
  bool voice = false;                    // the voice was reported
  bool problem = false;                  // a part of the panel began or ceased failing
  const PointEvent* event = nullptr;     // a new event (the view's own copy)
  const CommandDone* command = nullptr;  // what became of a remote command (the report's)
};

class PanelView {
 public:
  // Events kept, newest first.
  static constexpr size_t kEventsKept = 50;

  struct Point {
    PanelState state = PanelState::Normal;
    std::string legend;      // code-page-437 bytes, as the panel shows it (padded)
    std::string legendText;  // UTF-8, without the spaces that pad it
    InputTrouble trouble = InputTrouble::None;
    std::optional<PointEvent> last;  // its latest event in this run
  };

  ViewChange Apply(const Report& report);

  // Points from 1 to 8.
  const Point& At(int point) const { return points_[static_cast<size_t>(point - 1)]; }
  PanelState State(int point) const { return At(point).state; }
  const std::string& Legend(int point) const { return At(point).legend; }
  const std::string& LegendText(int point) const { return At(point).legendText; }
  InputTrouble Trouble(int point) const { return At(point).trouble; }
  Light LightOfPoint(int point) const { return LightOf(State(point)); }

  // The facts remote parts act on.
  bool AnyUnacknowledged() const { return Any(PanelState::Alarm); }
  bool AnyReturned() const { return Any(PanelState::Returned); }  // awaiting a reset
  bool AnyNotNormal() const;
  bool AnyTrouble() const;
  // A part of the recorder fails to write (the last PanelProblem said so); its cause.
  bool Problem(RecorderPart part) const { return problems_[static_cast<size_t>(part)].failing; }
  const std::string& ProblemCause(RecorderPart part) const {
    return problems_[static_cast<size_t>(part)].cause;
  }
  bool AnyProblem() const;
  CommonOutputs Outputs() const;

  // The run: its mode word ("DEMO", "ALARM", "MENU"; empty before a start), whether it runs and
  // its scan loop does, when it started, and whether nothing answers its game port.
  const std::string& Mode() const { return mode_; }
  bool Running() const { return running_; }
  bool Scanning() const { return scanning_; }
  // The legends of the run are known: its scan has begun.
  bool LegendsKnown() const { return legendsKnown_; }
  const std::optional<LocalDateTime>& Started() const { return started_; }
  bool NoInputs() const { return noInputs_; }
  RunStage Stage() const { return stage_; }

  // The voice: none before the scan reports it.
  const std::optional<bool>& Voice() const { return voice_; }
  bool VoiceAvailable() const { return voiceAvailable_; }

  const std::deque<ViewEvent>& Events() const { return events_; }  // newest first

 private:
  bool Any(PanelState state) const;
  void SetLegend(int point, const std::string& legend, ViewChange& change);
  void SetStage(RunStage stage, ViewChange& change);

  std::array<Point, kPointCount> points_{};
  std::string mode_;
  bool running_ = false;
  bool scanning_ = false;
  bool legendsKnown_ = false;
  std::optional<LocalDateTime> started_;
  bool noInputs_ = false;
  RunStage stage_ = RunStage::Starting;
  std::optional<bool> voice_;
  bool voiceAvailable_ = false;
  std::deque<ViewEvent> events_;
  struct PartProblem {
    bool failing = false;
    std::string cause;
  };
  std::array<PartProblem, 2> problems_{};  // by RecorderPart
};

}  // namespace zuduzer
