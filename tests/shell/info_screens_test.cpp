#include "shell/private/shell.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fakes/fake_platform.hpp"
#include "sound/effects.hpp"
#include "sound/music.hpp"

namespace zuduzer {
namespace {

using Effect = void (*)(Context&);

// The speaker states that a list of effects produces, played alone on a fresh machine.
std::vector<SpeakerState> StatesOf(const std::vector<Effect>& effects) {
  fake::Fixture f;
  for (Effect e : effects) e(f.ctx);
  std::vector<SpeakerState> states;
  for (const fake::SpeakerEvent& e : f.fake.speakerLog.events) states.push_back(e.state);
  return states;
}

std::vector<SpeakerState> StatesOf(const fake::FakePlatform& fake) {
  std::vector<SpeakerState> states;
  for (const fake::SpeakerEvent& e : fake.speakerLog.events) states.push_back(e.state);
  return states;
}

TEST(TitleScreen, BlockWordMatchesTheGlyphTable) {
  // Each glyph's rows as code-page-437 codes, 0 for a space, in the order of the word.
  const std::vector<std::vector<std::vector<int>>> glyphs = {
      {{219, 223, 223, 219}, {219, 223, 223, 219}, {219, 0, 0, 219}},     // A
      {{219, 223, 221, 219}, {219, 0, 221, 219}, {219, 0, 219, 219}},     // N
      {{219, 223, 221, 219}, {219, 0, 221, 219}, {219, 0, 219, 219}},     // N
      {{219, 0, 0, 219}, {219, 0, 0, 219}, {219, 220, 220, 219}},         // U
      {{219, 223, 221, 219}, {219, 0, 221, 219}, {219, 0, 219, 219}},     // N
      {{219, 223, 223, 223}, {219, 0, 0, 0}, {219, 220, 220, 220}},       // C
      {{223, 219, 223}, {0, 219, 0}, {220, 219, 220}},                    // I
      {{219, 223, 223, 219}, {219, 223, 223, 219}, {219, 0, 0, 219}},     // A
      {{223, 223, 219, 223, 223}, {0, 0, 219, 0, 0}, {0, 0, 219, 0, 0}},  // T
      {{219, 223, 223, 219}, {219, 0, 0, 219}, {219, 220, 220, 219}},     // O
      {{219, 223, 223, 219}, {219, 223, 223, 221}, {219, 0, 0, 219}},     // R
  };
  std::array<std::string, 3> rows = BlockWordRows("ANNUNCIATOR");
  for (size_t r = 0; r < 3; ++r) {
    std::string expected;
    for (size_t g = 0; g < glyphs.size(); ++g) {
      if (g > 0) expected += ' ';
      for (int code : glyphs[g][r]) expected += static_cast<char>(code == 0 ? ' ' : code);
    }
    EXPECT_EQ(expected.size(), 54u);
    EXPECT_EQ(rows[r], expected) << "row " << r;
  }
}

TEST(TitleScreen, DrawsTheWordAndEndsOnAWaitingKeyLeftInTheBuffer) {
  fake::Fixture f;
  f.fake.keyboard.TypeAt(600000, "\r");
  ShowTitleScreen(f.ctx);
  EXPECT_EQ(f.ctx.windows.GrowthDelay(), 100);
  std::array<std::string, 3> rows = BlockWordRows("ANNUNCIATOR");
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(f.fake.Text(15, 12 + r, 54), rows[static_cast<size_t>(r)]) << "row " << 12 + r;
    EXPECT_EQ(f.fake.Attr(15, 12 + r) & 0x0F, 4);
  }
  EXPECT_EQ(f.fake.Text(29, 1, 24), "> X.E.B. Labs PRESENTS <");
  EXPECT_EQ(f.fake.Attr(43, 1) & 0x0F, 12);
  EXPECT_EQ(f.fake.Text(15, 18, 35), "                 Please Press Enter");
  EXPECT_EQ(f.fake.Text(15, 3, 3), "The");
  EXPECT_TRUE(f.fake.keyboard.KeyPressed());
  EXPECT_EQ(f.fake.keyboard.ReadKey(), '\r');
}

// The title's tunes start after its fixed pauses and speech; this finds when on the fake.
uint64_t FirstTuneNoteUs() {
  fake::Fixture f;
  InitMusic(f.ctx);
  f.fake.keyboard.TypeAt(600000, "\r");
  ShowTitleScreen(f.ctx);
  // The tune's first note is the first 82 Hz tone (o1e).
  for (const fake::SpeakerEvent& e : f.fake.speakerLog.events) {
    if (e.state.TimerGated() && e.state.divisor == kTimerHz / 82) return e.timeUs;
  }
  return 0;
}

TEST(TitleScreen, KeysDuringTheTunesAreConsumedAndCtrlCEndsTheProgram) {
  uint64_t tuneUs = FirstTuneNoteUs();
  ASSERT_GT(tuneUs, 6660000u) << "the title holds 6.66 s of pauses before its tunes";
  {
    fake::Fixture f;
    InitMusic(f.ctx);
    f.fake.keyboard.TypeAt(3000, "y");  // before the tunes: waits, eaten by the first note
    f.fake.keyboard.TypeAt(tuneUs / 1000 + 100, "x");  // during the first tune: eaten
    f.fake.keyboard.TypeAt(600000, "\r");
    ShowTitleScreen(f.ctx);
    EXPECT_EQ(f.fake.keyboard.ReadKey(), '\r');
    // "o1e" opens two of the four figures, each played four times a pass: three passes.
    int lowE = 0;
    for (const fake::SpeakerEvent& e : f.fake.speakerLog.events) {
      lowE += e.state.TimerGated() && e.state.divisor == kTimerHz / 82;
    }
    EXPECT_EQ(lowE, 3 * 8);
  }
  {
    fake::Fixture f;
    InitMusic(f.ctx);
    f.fake.keyboard.TypeAt(tuneUs / 1000 + 100, "\x03");
    EXPECT_EQ(fake::RunUntilExit([&] { ShowTitleScreen(f.ctx); }), 0);
    EXPECT_FALSE(f.ctx.platform.speaker.State().TimerGated());
    EXPECT_LT(f.fake.clock.NowUs(), tuneUs + 1000000);
  }
}

TEST(CautionScreen, WritesItsRowsWithTheirPausesAndReadsNoKey) {
  fake::Fixture f;
  f.ctx.windows.SetGrowthDelay(100);  // as the title screen leaves it
  f.ctx.windows.DrawBox({1, 1, 80, 25}, {.fore = Colour::White, .back = kLightGreyBackground},
                        Frame::Blank);
  f.fake.keyboard.TypeAt(0, "x");
  uint64_t before = f.fake.clock.totalDelayMs;
  ShowCautionScreen(f.ctx);
  EXPECT_EQ(f.fake.clock.totalDelayMs - before, 27400u);
  EXPECT_EQ(f.fake.Text(1, 1, 80),
            "     ***************** The  X.E.B  Ver. 1.0 **DISCLAIMER ******************     ");
  EXPECT_EQ(f.fake.Attr(1, 1), 0x74);
  EXPECT_EQ(f.fake.Attr(1, 2), 0x71);
  EXPECT_EQ(f.fake.Text(1, 7, 5), "     ");
  EXPECT_EQ(f.fake.Text(80, 7, 1), " ");
  EXPECT_EQ(f.fake.Attr(6, 18), 0x76);
  EXPECT_EQ(f.fake.Text(55, 25, 20), "The  X.E.B. Ver. 1.0");
  EXPECT_EQ(f.fake.Text(75, 25, 5), "     ");
  EXPECT_EQ(f.fake.Text(22, 22, 36), " PRESS <ENTER>  When You are READY! ");
  EXPECT_EQ(f.fake.Attr(22, 22), 0x4E);
  EXPECT_EQ(f.ctx.console.At(21, 21).ch, 218);
  EXPECT_TRUE(f.fake.keyboard.KeyPressed()) << "the typed key is left for the caller";
}

TEST(UsageScreen, DrawsItsLinesPlaysItsSoundsInOrderAndLeavesTheCursorOnRow24) {
  fake::Fixture f;
  ShowUsageScreen(f.ctx);
  EXPECT_EQ(f.fake.Text(3, 2, 53), "<<<<< The  X.E.B. is Command line Tail Software >>>>>");
  EXPECT_EQ(f.fake.Text(3, 7, 52), "ZUDUZER MENU       (Do this FIRST to SET-UP Options)");
  EXPECT_EQ(f.fake.Text(3, 11, 13), "ZUDUZER ALARM");
  EXPECT_EQ(f.fake.Text(22, 11, 33), "(Do this to ACTIVATE Annunciator)");
  EXPECT_EQ(f.fake.Attr(3, 11) & 0x0F, 12);
  EXPECT_EQ(f.fake.Text(3, 22, 23), "  The X.E.B.  Ver.1.0  ");
  for (int row = 19; row <= 22; ++row) EXPECT_EQ(f.fake.Attr(3, row), 0x4E) << "row " << row;
  EXPECT_EQ(f.ctx.console.WhereX(), 1);
  EXPECT_EQ(f.ctx.console.WhereY(), 24);
  EXPECT_EQ(
      StatesOf(f.fake),
      StatesOf({ExtraSound, DrillSound, MachSound,  Chirp,      Chirp,       Warble,    LowBuzz,
                LowBuzz,    MachSound,  DrillSound, Chirp,      Chirp,       Chirp,     Warble,
                HavicSound, HavicSound, MachSound,  ExtraSound, ConLowSound, DrillSound}));
}

}  // namespace
}  // namespace zuduzer
