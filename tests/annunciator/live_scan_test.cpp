#include "annunciator/live_scan.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "annunciator/private/annunciator.hpp"
#include "fakes/game_port_fixture.hpp"
#include "portcal/private/portcal.hpp"
#include "recorder/texts.hpp"

namespace zuduzer {
namespace {

using V = InputValue;

TEST(LiveScanDecoding, BandsAndTheirEdges) {
  struct Case {
    int16_t count, low, middle, high;
    BandTests expected;  // oddLow, oddHigh, even
  };
  const Case cases[] = {
      // L = 100, M = 200, H = 300
      {-1, 100, 200, 300, {false, false, false}},   // time-out: both normal
      {100, 100, 200, 300, {false, false, false}},  // c = L
      {101, 100, 200, 300, {true, false, false}},   // odd alone
      {198, 100, 200, 300, {true, false, false}},
      {199, 100, 200, 300, {false, false, false}},  // c = M - 1: neither
      {200, 100, 200, 300, {false, false, true}},   // c = M: even alone
      {299, 100, 200, 300, {false, false, true}},
      {300, 100, 200, 300, {false, true, true}},   // c = H: both
      {-2, 100, 200, 300, {false, false, false}},  // a count above 32767 reads negative
      // H below M: the odd point meets both its tests and is dispatched twice.
      {250, 100, 300, 200, {true, true, false}},
      // A short file's zeros: every count of 0 or more puts both points in alarm.
      {0, 0, 0, 0, {false, true, true}},
      {-1, 0, 0, 0, {false, false, false}},
      // M - 1 and H - 1 wrap in 16 bits: -32768 - 1 is 32767, above every count.
      {32767, 32767, -32768, -32768, {false, false, false}},
      {-1, 32767, -32768, -32768, {false, false, false}},
  };
  for (const Case& c : cases) {
    BandTests got = TestBands(c.count, c.low, c.middle, c.high);
    EXPECT_EQ(got.oddLow, c.expected.oddLow)
        << c.count << " " << c.low << "/" << c.middle << "/" << c.high;
    EXPECT_EQ(got.oddHigh, c.expected.oddHigh)
        << c.count << " " << c.low << "/" << c.middle << "/" << c.high;
    EXPECT_EQ(got.even, c.expected.even)
        << c.count << " " << c.low << "/" << c.middle << "/" << c.high;
  }
}

TEST(LiveScanDecoding, ThresholdFileReading) {
  struct Case {
    const char* text;
    Thresholds expected;
    std::vector<std::string> logged;  // a short or damaged file is named in the log, not shown
  };
  const Case cases[] = {
      {"-10\r\n20\r\n30\r\n40\r\n50\r\n60\r\n70\r\n80\r\n90\r\n100\r\n110\r\n$7FFF\r\n",
       {-10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 32767},
       {}},
      // Out of range or out of order: named, and used as read.
      {"10\r\n20\r\n30\r\n40\r\n50\r\n70000\r\n70\r\n80\r\n90\r\n100\r\n110\r\n120\r\n",
       {10, 20, 30, 40, 50, 4464, 70, 80, 90, 100, 110, 120},
       {"IOSET.DAT: threshold 6 is out of range (-32768 to 32767); it reads as 4464"}},
      {"10\r\n20\r\n30\r\n40\r\n50\r\n60\r\n70\r\n80\r\n90\r\n-32768\r\n-32769\r\n0\r\n",
       {10, 20, 30, 40, 50, 60, 70, 80, 90, -32768, 32767, 0},
       {"IOSET.DAT: threshold 11 is out of range (-32768 to 32767); it reads as 32767"}},
      // An input not used, as the calibration tool marks it, is in order.
      {"32767\r\n-32768\r\n-32768\r\n40\r\n50\r\n60\r\n70\r\n80\r\n90\r\n100\r\n110\r\n120\r\n",
       {32767, -32768, -32768, 40, 50, 60, 70, 80, 90, 100, 110, 120},
       {}},
      {"10\r\n20\r\n30\r\n40\r\n50\r\n60\r\n80\r\n70\r\n90\r\n100\r\n100\r\n120\r\n",
       {10, 20, 30, 40, 50, 60, 80, 70, 90, 100, 100, 120},
       {"IOSET.DAT: the thresholds of input 3 (80, 70, 90) are out of order: low < middle < high "
        "expected; they are used as they stand"}},
      // Empty lines and blanks are passed over; the rest of a number's line is skipped.
      {"\r\n  10\r\n\r\n20 junk\r\n30",
       {10, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {"IOSET.DAT: the file ends after 3 of its 12 thresholds; the rest read as 0"}},
      // Short: the missing values read 0.
      {"5\r\n6\r\n",
       {5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {"IOSET.DAT: the file ends after 2 of its 12 thresholds; the rest read as 0"}},
      // Damaged: the bad value and every later one read 0.
      {"5\r\n6\r\n7x\r\n8\r\n9\r\n",
       {5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {"IOSET.DAT: threshold 3 is not a whole number (\"7x\"); it and the ones after it read as "
        "0"}},
      // A byte 26 ends the file.
      {"5\r\n\x1a"
       "6\r\n",
       {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {"IOSET.DAT: the file ends after 1 of its 12 thresholds; the rest read as 0"}},
  };
  for (const Case& c : cases) {
    fake::Fixture f;
    f.fake.dir.Write("IOSET.DAT", c.text);
    Thresholds thresholds{};
    ASSERT_EQ(LoadThresholds(f.ctx, thresholds), io::kOk);
    EXPECT_EQ(thresholds, c.expected) << c.text;
    EXPECT_EQ(f.fake.logged, c.logged) << c.text;
  }
}

TEST(LiveScan, MissingThresholdFileShowsTheMessageAndEnds) {
  fake::GamePortFixture f;
  f.fake.console.WriteAt(30, 12, "panel text");
  RunLiveScan(f.ctx);
  EXPECT_EQ(f.fake.Text(1, 1, 61),
            "Cant Find \"IOSET.DAT\" File, Run PORTCAL.EXE First to Create  ");
  EXPECT_EQ(f.fake.Attr(1, 1), 0x4F);  // white on red
  EXPECT_EQ(f.fake.Attr(61, 1), 0x0F);
  for (int row = 2; row <= Console::kRows; ++row) {
    EXPECT_EQ(f.fake.Text(1, row, Console::kColumns), std::string(80, ' ')) << row;
  }
  EXPECT_EQ(f.ctx.flags.stopRequested, 1);
}

// One pass as it ends (the last key poll of the pass).
struct PassView {
  std::string row2;
  std::string clockLine;
  uint8_t clockAttr = 0;
  uint8_t quietPass = 0;
  std::vector<int> active;  // points with inputActive set
  std::array<SequenceState, kPointCount> states{};
  size_t speakerChanges = 0;  // during the pass
};

// What a pass meets: the inputs, and keys typed as its measurement starts.
struct PassPlan {
  InputValues inputs;
  std::string keys;
};

// Counts the triggers of the port to tell the passes apart: four to a pass.
class PassCounter : public GamePort {
 public:
  explicit PassCounter(GamePort& port) : port_(port) {}
  uint8_t Read() override { return port_.Read(); }
  void Write(uint8_t value) override {
    if (writes_++ % 4 == 0) onPassStart();
    port_.Write(value);
  }
  std::function<void()> onPassStart;

 private:
  GamePort& port_;
  int writes_ = 0;
};

struct LiveFixture : fake::GamePortFixture {
  PassCounter counter{emulated};

  // Runs the loop through the plan; unless the plan quits by itself, it is stopped after the
  // last pass. A pass beyond the plan fails the test.
  std::vector<PassView> Run(const std::vector<PassPlan>& plan, bool stopAfterPlan = true) {
    std::vector<PassView> views;
    size_t speakerAtStart = 0;
    port.target = &counter;
    counter.onPassStart = [&] {
      if (views.size() == plan.size()) throw fake::ScriptExhausted("the loop ran past the plan");
      SetInputs(plan[views.size()].inputs);
      fake.keyboard.Type(plan[views.size()].keys);
      views.emplace_back();
      speakerAtStart = fake.speakerLog.events.size();
    };
    fake.keyboard.onIdle = [&] {
      if (views.empty()) return;
      PassView& view = views.back();
      view = {fake.Text(1, 2, 40),
              fake.Text(16, 21, 63),
              fake.Attr(16, 21),
              ctx.flags.quietPass,
              {},
              {}};
      for (int point = 1; point <= kPointCount; ++point) {
        if (ctx.points[point].inputActive == 1) view.active.push_back(point);
        view.states[static_cast<size_t>(point - 1)] = ctx.points[point].sequenceState;
      }
      view.speakerChanges = fake.speakerLog.events.size() - speakerAtStart;
      if (stopAfterPlan && views.size() == plan.size()) ctx.flags.stopRequested = 1;
    };
    RunLiveScan(ctx);
    return views;
  }
};

TEST(LiveScan, EachPassShowsTheCountsAndTheClockAndFindsTheContactsInAlarm) {
  LiveFixture f;
  // Input 1: 100/200/300; input 2: 1000/2000/3000; inputs 3 and 4 as one short file leaves them.
  f.fake.dir.Write("IOSET.DAT", "100\r\n200\r\n300\r\n1000\r\n2000\r\n3000\r\n");
  auto passes = f.Run({
      {{V::ExactCount(50), V::ExactCount(500), V::Nothing(), V::Nothing()}, ""},
      {{V::ExactCount(150), V::ExactCount(2500), V::Nothing(), V::ExactCount(7)}, ""},
      {{V::ExactCount(300), V::ExactCount(1999), V::Nothing(), V::Nothing()}, ""},
  });
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_EQ(f.fake.keyboard.passes, 3u) << "each pass tells the machine that it begins";

  EXPECT_EQ(passes[0].row2, PadRight("   50   500    -1    -1", 40));
  EXPECT_EQ(passes[0].quietPass, 1);
  EXPECT_TRUE(passes[0].active.empty());
  EXPECT_EQ(passes[0].clockLine, "Date: Mon., Jan. 15, 1990 Current Time is:  9:05 am            ");
  EXPECT_EQ(passes[0].clockAttr, 0x1E);  // yellow on blue

  // Odd point of input 1, even point of input 2; input 4 reads 7 against zeros: both points.
  EXPECT_EQ(passes[1].row2, PadRight("   150   2500    -1    7", 40));
  EXPECT_EQ(passes[1].quietPass, 0);
  EXPECT_EQ(passes[1].active, (std::vector<int>{1, 4, 7, 8}));

  // Exactly H on input 1: both points; exactly M - 1 on input 2: neither.
  EXPECT_EQ(passes[2].active, (std::vector<int>{1, 2}));
  EXPECT_EQ(passes[2].quietPass, 0);
}

TEST(LiveScan, ContactsDriveThePointSequenceAndQuitWaitsForAQuietPass) {
  LiveFixture f;
  f.ctx.settings.alarmStyle = 0;
  f.ctx.settings.resetStyle = 0;
  f.ctx.settings.voiceOn = 0;
  // Input 1 at 100/200/300; the other three unused.
  f.fake.dir.Write("IOSET.DAT", ThresholdFileText({100, 200, 300, 32767, -32768, -32768, 32767,
                                                   -32768, -32768, 32767, -32768, -32768}));
  auto inputs = [](int16_t first) {
    return InputValues{V::ExactCount(first), V::ExactCount(9), V::ExactCount(9), V::ExactCount(9)};
  };
  using S = SequenceState;
  auto passes = f.Run(
      {
          {inputs(150), ""},   // point 1 in alarm
          {inputs(150), "Q"},  // refused: a contact is in alarm
          {inputs(50), "a"},   // held alarm acknowledged: AL, AA and RN in one handling
          {inputs(50), "r"},   // reset while RN is shown: NO in the same handling
          {inputs(50), ""},    // at rest, not dispatched
          {inputs(50), "q"},   // every point at rest: accepted
      },
      false);
  ASSERT_EQ(passes.size(), 6u);
  EXPECT_EQ(passes[0].states[0], S::Alarm);
  EXPECT_EQ(passes[1].quietPass, 0);
  EXPECT_EQ(passes[1].states[0], S::Alarm);
  EXPECT_EQ(passes[2].quietPass, 1);
  EXPECT_EQ(passes[2].states[0], S::Returned);
  EXPECT_EQ(passes[3].states[0], S::Normal);
  EXPECT_EQ(passes[4].states[0], S::Normal);
  for (const PassView& pass : passes) {
    for (size_t point = 1; point < kPointCount; ++point) EXPECT_EQ(pass.states[point], S::Normal);
  }
  EXPECT_EQ(f.ctx.flags.stopRequested, 1);
  EXPECT_EQ(f.fake.Text(1, 1, 37), "Thanks for Using The X.E.B.  Ver. 1.0");
}

TEST(LiveScan, HighBelowMiddleDispatchesTheOddPointTwice) {
  // The same held alarm on point 1, once through one odd-point test and once through both.
  auto alarmSounds = [](const char* thresholds) {
    LiveFixture f;
    f.ctx.settings.voiceOn = 0;
    f.fake.dir.Write("IOSET.DAT", thresholds);
    InputValues inputs = {V::ExactCount(250), V::Nothing(), V::Nothing(), V::Nothing()};
    auto passes = f.Run({{inputs, ""}, {inputs, ""}});
    EXPECT_EQ(passes[1].active, std::vector<int>{1});
    return passes[1].speakerChanges;
  };
  size_t once = alarmSounds("100\r\n300\r\n400\r\n");
  size_t twice = alarmSounds("100\r\n300\r\n200\r\n");
  EXPECT_GT(once, 0u);
  EXPECT_EQ(twice, 2 * once);
}

// Each point's input trouble is kept beside its sequence and logged as it starts, changes and
// ends; a pass that finds nothing new says nothing.
TEST(LiveScanTrouble, StartAndEndAreLogged) {
  fake::GamePortFixture f;
  const std::vector<std::string>& notes = f.fake.supervisor.notes;
  f.inputs.troubles[1] = InputTrouble::SensorOffline;
  LookAtTroubles(f.ctx, f.inputs.troubles);
  LookAtTroubles(f.ctx, f.inputs.troubles);
  EXPECT_EQ(f.ctx.points[2].trouble, InputTrouble::SensorOffline);
  EXPECT_EQ(f.ctx.points[2].sequenceState, SequenceState::Normal);
  f.inputs.troubles[1] = InputTrouble::BrokerLost;
  LookAtTroubles(f.ctx, f.inputs.troubles);
  f.inputs.troubles[1] = InputTrouble::None;
  LookAtTroubles(f.ctx, f.inputs.troubles);
  EXPECT_EQ(notes, (std::vector<std::string>{"point 2: trouble: sensor-offline",
                                             "point 2: trouble: broker-lost",
                                             "point 2: the trouble is over (broker-lost)"}));
  EXPECT_EQ(f.fake.supervisor.priorities, std::vector<LogPriority>(3, LogPriority::Warning));
  EXPECT_EQ(f.ctx.points[2].trouble, InputTrouble::None);
}

// A cut cable on an input in use reads -1, which decodes as both points normal: it is trouble,
// input-open, for both points, unless the port already says what is wrong; an input skipped in
// the calibration reads -1 by design.
TEST(LiveScanTrouble, AnInputInUseThatReadsOpenIsTroubleForBothItsPoints) {
  Thresholds thresholds{};
  for (size_t i = 0; i < thresholds.size(); i += 3) {
    thresholds[i] = 100;
    thresholds[i + 1] = 200;
    thresholds[i + 2] = 300;
  }
  std::copy(kUnusedInputThresholds.begin(), kUnusedInputThresholds.end(), thresholds.begin() + 9);
  PointTroubles port{};
  port[2] = InputTrouble::SensorSilent;
  constexpr InputTrouble kNone = InputTrouble::None, kOpen = InputTrouble::InputOpen;
  EXPECT_EQ(
      PassTroubles(port, {-1, -1, 150, -1}, thresholds),
      (PointTroubles{kOpen, kOpen, InputTrouble::SensorSilent, kOpen, kNone, kNone, kNone, kNone}));
  EXPECT_EQ(PassTroubles({}, {0, 150, 32767, -1}, thresholds), PointTroubles{})
      << "every reading but -1 is the wire's";

  // Logged as it starts and as the wire is back, like any other trouble.
  fake::GamePortFixture f;
  LookAtTroubles(f.ctx, PassTroubles({}, {150, -1, 150, 150}, thresholds));
  LookAtTroubles(f.ctx, PassTroubles({}, {150, 150, 150, 150}, thresholds));
  EXPECT_EQ(
      f.fake.supervisor.notes,
      (std::vector<std::string>{"point 3: trouble: input-open", "point 4: trouble: input-open",
                                "point 3: the trouble is over (input-open)",
                                "point 4: the trouble is over (input-open)"}));
}

// A flapping bridge (600 messages in a few seconds): each point says its trouble and its end
// once, then counts them; the counts come within a minute, the latest state last.
TEST(LiveScanTrouble, AFlappingInputIsCountedNotLoggedEachTime) {
  fake::GamePortFixture f;
  const std::vector<std::string>& notes = f.fake.supervisor.notes;
  for (int i = 0; i < 300; ++i) {
    f.inputs.troubles.fill(InputTrouble::BridgeOffline);
    LookAtTroubles(f.ctx, f.inputs.troubles);
    f.inputs.troubles.fill(InputTrouble::None);
    LookAtTroubles(f.ctx, f.inputs.troubles);
    f.fake.clock.Advance(10'000);
  }
  f.inputs.troubles.fill(InputTrouble::BridgeOffline);
  LookAtTroubles(f.ctx, f.inputs.troubles);
  EXPECT_EQ(notes.size(), 2u * kPointCount);
  f.fake.clock.Advance(SaidOnce::kCountEveryUs);
  LookAtTroubles(f.ctx, f.inputs.troubles);
  ASSERT_EQ(notes.size(), 4u * kPointCount);
  EXPECT_EQ(notes.back(), "point 8: trouble: bridge-offline (again 300 times)");
  EXPECT_EQ(notes[notes.size() - 2],
            "point 8: the trouble is over (bridge-offline) (again 299 times)");
}

}  // namespace
}  // namespace zuduzer
