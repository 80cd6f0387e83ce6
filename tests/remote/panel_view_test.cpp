/*
 * Feeds reports one at a time into a PanelView and checks both the ViewChange that Apply returns,
 * which says what this report altered, and the state the view has built up so far. A point or
 * trouble report carries the state of every point, so one report can alter more than the point it
 * names. Order matters for records, which are matched to events already seen.
 */
#include "remote/panel_view.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zuduzer {
namespace {

template <typename What>
ViewChange Apply(PanelView& view, What what) {
  return view.Apply(Report{0, std::move(what)});
}

PointChanged Change(int point, PanelState from, PanelState to,
                    std::array<PanelState, kPointCount> all) {
  return PointChanged{point, from, to, "DOOR  ", {}, all};
}

PointEvent Event(uint64_t seq, int point, EventKind kind) {
  return PointEvent{seq, point, kind, KeySource::Auto, "DOOR  ", {}};
}

TEST(PanelView, TheRunsStagesAndWhatEachReportChanged) {
  PanelView view;
  EXPECT_EQ(view.Stage(), RunStage::Starting);
  ViewChange start = Apply(view, RunStarted{"MENU", {}, false});
  EXPECT_TRUE(start.stage);
  EXPECT_EQ(RunStageName(view.Stage()), "menu");
  EXPECT_TRUE(view.Running());

  PanelReady ready;
  ready.legends[0] = "FRONT D\x99OR  ";  // code page 437: Ö, padded
  ready.legends[1] = "          ";
  ViewChange scan = Apply(view, ready);
  EXPECT_TRUE(scan.scan && scan.stage);
  EXPECT_TRUE(view.Scanning());
  // All eight legends count as told, even the six left empty, but only point 1 has gained text.
  // Bit strings print the highest point first, so point 1 is the last digit.
  EXPECT_EQ(scan.legendsTold.count(), 8u);
  EXPECT_EQ(scan.legendTexts.to_string(), "00000001") << "a padded blank is no new text";
  EXPECT_EQ(view.Legend(1), "FRONT D\x99OR  ");
  EXPECT_EQ(view.LegendText(1), "FRONT DÖOR");
  EXPECT_FALSE(Apply(view, ready).stage) << "told again, the stage is the same";

  ViewChange ended = Apply(view, RunEnded{0});
  EXPECT_TRUE(ended.run && ended.scan && ended.stage);
  EXPECT_FALSE(view.Running() || view.Scanning());
  EXPECT_EQ(RunStageName(view.Stage()), "stopped");
}

// Every point's state from each change, so that a lost report is put right by the next; the
// facts and lights that remote parts act on.
TEST(PanelView, StatesLightsAndTheFactsDerivedFromThem) {
  PanelView view;
  EXPECT_FALSE(view.AnyNotNormal() || view.AnyUnacknowledged() || view.AnyReturned());
  using S = PanelState;
  ViewChange change = Apply(view, Change(3, S::Normal, S::Alarm,
                                         {S::Normal, S::Acknowledged, S::Alarm, S::Normal,
                                          S::Normal, S::Normal, S::Normal, S::Normal}));
  // The report names point 3 only, but its array also has point 2 acknowledged, which the view
  // held as normal, so both bits are set: points 2 and 3 give 00000110.
  EXPECT_EQ(change.states.to_string(), "00000110");
  EXPECT_TRUE(change.legendsTold[2]);
  EXPECT_TRUE(view.AnyUnacknowledged());
  EXPECT_FALSE(view.AnyReturned());
  EXPECT_EQ(view.LightOfPoint(1), Light::Off);
  EXPECT_EQ(view.LightOfPoint(2), Light::Steady);
  EXPECT_EQ(view.LightOfPoint(3), Light::Flashing);

  Apply(view, Change(3, S::Alarm, S::Returned,
                     {S::Normal, S::Normal, S::Returned, S::Normal, S::Normal, S::Normal, S::Normal,
                      S::Normal}));
  EXPECT_FALSE(view.AnyUnacknowledged());
  EXPECT_TRUE(view.AnyReturned() && view.AnyNotNormal());
  EXPECT_EQ(view.LightOfPoint(3), Light::Flashing);
  Apply(view, Change(3, S::Returned, S::Normal, {}));
  EXPECT_FALSE(view.AnyNotNormal());
}

TEST(PanelView, TroublesVoiceAndEventsWithTheirRecords) {
  PanelView view;
  TroubleChanged trouble{2, InputTrouble::SensorOffline, {}};
  trouble.all[1] = InputTrouble::SensorOffline;
  EXPECT_EQ(Apply(view, trouble).troubles.to_string(), "00000010");
  EXPECT_TRUE(view.AnyTrouble());
  EXPECT_EQ(view.Trouble(2), InputTrouble::SensorOffline);
  Apply(view, RunStarted{"ALARM", {}, true});
  EXPECT_FALSE(view.AnyTrouble()) << "a run starts without trouble";
  EXPECT_TRUE(view.NoInputs());

  // The panel's own problems: a change only when a part begins or ceases failing.
  EXPECT_TRUE(Apply(view, PanelProblem{RecorderPart::Printer, true, "LPT1: not ready", 1}).problem);
  // The last number went from 1 to 2, but the printer was failing already, so nothing began and no
  // change is told.
  EXPECT_FALSE(
      Apply(view, PanelProblem{RecorderPart::Printer, true, "LPT1: not ready", 2}).problem);
  EXPECT_TRUE(view.AnyProblem() && view.Problem(RecorderPart::Printer));
  EXPECT_EQ(view.ProblemCause(RecorderPart::Printer), "LPT1: not ready");
  EXPECT_FALSE(view.Problem(RecorderPart::EventFile));
  EXPECT_TRUE(Apply(view, PanelProblem{RecorderPart::Printer, false, "", 2}).problem);
  EXPECT_FALSE(view.AnyProblem());

  EXPECT_FALSE(view.Voice().has_value());
  EXPECT_TRUE(Apply(view, VoiceChanged{true, false}).voice);
  EXPECT_EQ(view.Voice(), true);
  EXPECT_FALSE(view.VoiceAvailable());

  // Two points acknowledged at once: the second point's record comes before its event.
  ViewChange first = Apply(view, Event(1, 3, EventKind::Acknowledged));
  ASSERT_NE(first.event, nullptr);
  EXPECT_EQ(first.event->seq, 1u);
  // This record is for point 5, whose event has not come yet. It must not mark point 3's event,
  // although the kind is the same, and it is not kept for the event that follows.
  RecordWritten record{5, RecordKind::Acknowledged, "", "", Delivery::Failed, Delivery::Off, {}};
  Apply(view, record);
  Apply(view, Event(2, 5, EventKind::Acknowledged));
  record.point = 3;
  Apply(view, record);
  ASSERT_EQ(view.Events().size(), 2u);
  // The newest event is at the front, so event 2 of point 5 is entry 0 and event 1 of point 3,
  // marked by the second record, is entry 1.
  EXPECT_EQ(view.Events()[0].event.point, 5);
  EXPECT_FALSE(view.Events()[0].recordFailed);
  EXPECT_TRUE(view.Events()[1].recordFailed);
  EXPECT_EQ(view.At(3).last->seq, 1u);

  // With N events kept, this adds numbers 3 to N + 2; they fill the list and push out 1 and 2, so
  // the oldest left is 3.
  for (uint64_t seq = 3; seq < 3 + PanelView::kEventsKept; ++seq)
    Apply(view, Event(seq, 1, EventKind::Alarm));
  EXPECT_EQ(view.Events().size(), PanelView::kEventsKept);
  EXPECT_EQ(view.Events().back().event.seq, 3u);
}

}  // namespace
}  // namespace zuduzer
