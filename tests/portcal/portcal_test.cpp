#include "portcal/portcal.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "annunciator/private/annunciator.hpp"
#include "fakes/game_port_fixture.hpp"
#include "portcal/private/portcal.hpp"

namespace zuduzer {
namespace {

using V = InputValue;

// Which points a count puts in alarm under the thresholds of one input.
std::pair<bool, bool> Decoded(int16_t count, const InputThresholds& t) {
  BandTests bands = TestBands(count, t[0], t[1], t[2]);
  return {bands.oddLow || bands.oddHigh, bands.even};
}

TEST(Portcal, ThresholdsDecodeEveryCombinationAsMeasured) {
  const InputReadings cases[] = {
      {76, 318, 593, 835},  // the recommended resistors
      {10, 14, 18, 22},     // the smallest gaps accepted
      {1, 5, 9, 32767},
  };
  for (const InputReadings& r : cases) {
    int which = -1;
    ASSERT_EQ(CheckReadings(r, which), ReadingProblem::None) << r[0];
    InputThresholds t = ThresholdsFor(r);
    EXPECT_EQ(Decoded(r[0], t), std::make_pair(false, false)) << r[0];
    EXPECT_EQ(Decoded(r[1], t), std::make_pair(true, false)) << r[1];
    EXPECT_EQ(Decoded(r[2], t), std::make_pair(false, true)) << r[2];
    EXPECT_EQ(Decoded(r[3], t), std::make_pair(true, true)) << r[3];
    EXPECT_EQ(Decoded(-1, t), std::make_pair(false, false));  // a cut cable reads normal
  }
  // Midway: 76..318 splits at 197, 318..593 at 455 (M - 1), 593..835 at 714 (H - 1).
  EXPECT_EQ(ThresholdsFor({76, 318, 593, 835}), (InputThresholds{197, 456, 715}));
}

TEST(Portcal, ReadingsInTheWrongOrderAreRefused) {
  struct Case {
    InputReadings readings;
    ReadingProblem problem;
    int which;
  };
  const Case cases[] = {
      {{318, 76, 593, 835}, ReadingProblem::OddNotAbove, 1},   // point 1's contact reversed
      {{76, 593, 318, 835}, ReadingProblem::EvenNotAbove, 2},  // resistors swapped
      {{76, 318, 593, 593}, ReadingProblem::BothNotHighest, 3},
      {{76, 318, 320, 835}, ReadingProblem::TooClose, 2},
      {{76, 318, 593, -1}, ReadingProblem::NoReading, 3},     // time-out
      {{-200, 318, 593, 835}, ReadingProblem::NoReading, 0},  // beyond 32767
  };
  for (const Case& c : cases) {
    int which = -1;
    EXPECT_EQ(CheckReadings(c.readings, which), c.problem) << c.readings[0] << " " << c.readings[1];
    EXPECT_EQ(which, c.which) << c.readings[0] << " " << c.readings[1];
  }
}

TEST(Portcal, UnusedInputNeverAlarms) {
  for (int16_t count : {int16_t{-32768}, int16_t{-1}, int16_t{0}, int16_t{1125}, int16_t{32767}}) {
    EXPECT_EQ(Decoded(count, kUnusedInput), std::make_pair(false, false)) << count;
  }
}

TEST(Portcal, ThresholdFileIsTwelveLinesThatZuduzerReadsBack) {
  Thresholds t = {197, 456, 715, 32767, -32768, -32768, 1, 2, 3, 0, -5, 40};
  std::string text = ThresholdFileText(t);
  EXPECT_EQ(text.substr(0, 20), "197\r\n456\r\n715\r\n32767");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12);
  EXPECT_EQ(ParseThresholds(text), t);
}

// The user at the keyboard: each prompt gets the next action, which wires the inputs and types.
struct PortcalFixture : fake::GamePortFixture {
  struct Action {
    InputValues inputs;
    std::string keys;
  };
  std::deque<Action> script;
  std::vector<std::string> messages;  // the message row as each prompt saw it

  int Run() {
    fake.keyboard.onIdle = [&] {
      if (script.empty()) throw fake::ScriptExhausted("portcal asked for more than the script");
      messages.push_back(fake.Text(2, 19, 78));
      SetInputs(script.front().inputs);
      fake.keyboard.Type(script.front().keys);
      script.pop_front();
    };
    return RunPortcal(ctx);
  }
};

// Four combinations on one input, the others open.
std::vector<InputValues> Combinations(int input, std::array<int64_t, 4> ohms) {
  std::vector<InputValues> sets;
  for (int64_t value : ohms) {
    InputValues values = {V::Nothing(), V::Nothing(), V::Nothing(), V::Nothing()};
    values[static_cast<size_t>(input)] = V::Resistance(value);
    sets.push_back(values);
  }
  return sets;
}

TEST(Portcal, WalksThroughTheInputsRetriesAWrongOrderAndWritesTheFile) {
  PortcalFixture f;
  InputValues open = {V::Nothing(), V::Nothing(), V::Nothing(), V::Nothing()};
  // The recommended wiring: 4.7 k, + 22 k for the odd point, + 47 k for the even point.
  std::array<int64_t, 4> good = {4700, 26700, 51700, 73700};
  for (const InputValues& set : Combinations(0, good)) f.script.push_back({set, "\r"});
  // Input 2 with its two resistors swapped first, then rewired.
  for (const InputValues& set : Combinations(1, {4700, 51700, 26700, 73700})) {
    f.script.push_back({set, "\r"});
  }
  f.script.push_back({open, "\r"});  // measure again
  for (const InputValues& set : Combinations(1, good)) f.script.push_back({set, "\r"});
  f.script.push_back({open, "s"});  // inputs 3 and 4 are not wired
  f.script.push_back({open, "S"});
  f.script.push_back({open, "y"});
  EXPECT_EQ(f.Run(), 0);
  EXPECT_TRUE(f.script.empty());

  // The refusal was shown at the prompt that offered to measure again.
  EXPECT_NE(f.messages[8].find("With point 4 alone in alarm the reading must be higher than "
                               "with point 3 alone"),
            std::string::npos)
      << f.messages[8];
  EXPECT_NE(f.fake.Text(2, 19, 78).find("IOSET.DAT written."), std::string::npos) << f.fake.Dump();

  Thresholds read{};
  ASSERT_EQ(LoadThresholds(f.ctx, read), io::kOk);
  EXPECT_EQ(read, (Thresholds{197, 456, 715, 197, 456, 715, 32767, -32768, -32768, 32767, -32768,
                              -32768}));
  // zuduzer decodes every combination of the wired inputs as it was set.
  for (size_t i = 0; i < 4; ++i) {
    int16_t count = static_cast<int16_t>(ExpectedReads(V::Resistance(good[i])));
    InputThresholds first = {read[0], read[1], read[2]};
    EXPECT_EQ(Decoded(count, first), std::make_pair(i == 1 || i == 3, i >= 2)) << i;
  }
}

TEST(Portcal, DeclinedOrLeftEarlyTheOldFileStays) {
  for (const char* ending : {"n", "\x1b"}) {
    PortcalFixture f;
    f.fake.dir.Write("IOSET.DAT", "old\r\n");
    InputValues open = {V::Nothing(), V::Nothing(), V::Nothing(), V::Nothing()};
    if (std::string(ending) == "n") {
      for (int i = 0; i < 4; ++i) f.script.push_back({open, "s"});
    }
    f.script.push_back({open, ending});
    EXPECT_EQ(f.Run(), 0);
    EXPECT_EQ(f.fake.dir.Read("IOSET.DAT"), "old\r\n");
  }
}

// The live readings say when the port tells of trouble: nothing answering it above all.
TEST(Portcal, SaysWhenNothingAnswersThePort) {
  struct Case {
    InputTrouble trouble;
    std::string text;
  };
  for (const Case& c :
       {Case{InputTrouble::NoInput,
             "Nothing answers the game port: every reading times out (see --gameport)"},
        Case{InputTrouble::SimUnreadable, "Point 1's input: sim-unreadable"},
        Case{InputTrouble::None, ""}}) {
    PortcalFixture f;
    f.inputs.troubles.fill(c.trouble);
    InputValues open = {V::Nothing(), V::Nothing(), V::Nothing(), V::Nothing()};
    std::string shown;
    f.fake.keyboard.onIdle = [&] {
      shown = f.fake.Text(2, 8, 78);
      f.fake.keyboard.Type("\x1b");
    };
    f.SetInputs(open);
    RunPortcal(f.ctx);
    EXPECT_EQ(shown, c.text + std::string(78 - c.text.size(), ' '));
  }
}

}  // namespace
}  // namespace zuduzer
