#include "config/setup_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_platform.hpp"
#include "platform/keyboard.hpp"

namespace zuduzer {
namespace {

constexpr uint32_t kHavicFirstDivisor = kTimerHz / 12000;

// Types one key each time the menu waits with nothing typed, and keeps what the screen showed
// at each of those waits.
struct MenuRun {
  fake::Fixture f;
  std::vector<std::string> keys;
  std::vector<std::string> screens;
  size_t next = 0;

  void Run() {
    f.fake.keyboard.onIdle = [this] {
      screens.push_back(f.fake.Text(1, 1, 80));
      if (next < keys.size()) f.fake.keyboard.Type(keys[next++]);
    };
    RunSetupMenu(f.ctx);
  }
  bool HavicPlayed() const {
    for (const fake::SpeakerEvent& e : f.fake.speakerLog.events) {
      if (e.state.divisor == kHavicFirstDivisor) return true;
    }
    return false;
  }
};

TEST(SetupMenu, AudioItemRunsThreeScreensAndHOnTheResetScreenSetsOnlyTheResetStyle) {
  MenuRun run;
  run.keys = {"a", "x", "?", "h", "q"};  // stray keys on the voice and alarm-style screens
  run.Run();
  EXPECT_EQ(run.f.ctx.settings.voiceOn, 1);
  EXPECT_EQ(run.f.ctx.settings.alarmStyle, 1);
  EXPECT_EQ(run.f.ctx.settings.resetStyle, 5);
  EXPECT_TRUE(run.HavicPlayed());
  ASSERT_GE(run.screens.size(), 4u);
  EXPECT_NE(run.screens[1].find("VOICE ALARM"), std::string::npos);
  EXPECT_NE(run.screens[2].find("ALARM SOUND STYLE"), std::string::npos);
  EXPECT_NE(run.screens[3].find("RESET SOUND STYLE"), std::string::npos);
}

TEST(SetupMenu, OptionLettersSetTheirFields) {
  struct Case {
    std::vector<std::string> keys;
    Settings expected;
  };
  Settings defaults;
  Settings statusOnly = defaults;
  statusOnly.autoAcknowledge = 1;
  statusOnly.autoReset = 1;
  Settings alarmFlash = defaults;
  alarmFlash.autoReset = 1;
  Settings combo = defaults;
  combo.printerOn = 1;
  combo.fileOn = 1;
  Settings quiet = defaults;
  quiet.voiceOn = 0;
  quiet.alarmStyle = 4;
  quiet.resetStyle = 0;
  const Case cases[] = {
      {{"S", "S", "Q"}, statusOnly},
      {{"s", "a", "Q"}, alarmFlash},
      {{"E", "c", "Q"}, combo},
      {{"A", "N", "M", "N", "Q"}, quiet},
  };
  for (const Case& c : cases) {
    MenuRun run;
    run.keys = c.keys;
    run.Run();
    const Settings& s = run.f.ctx.settings;
    std::string keys;
    for (const std::string& k : c.keys) keys += k;
    EXPECT_EQ(s.alarmStyle, c.expected.alarmStyle) << keys;
    EXPECT_EQ(s.resetStyle, c.expected.resetStyle) << keys;
    EXPECT_EQ(s.printerOn, c.expected.printerOn) << keys;
    EXPECT_EQ(s.fileOn, c.expected.fileOn) << keys;
    EXPECT_EQ(s.voiceOn, c.expected.voiceOn) << keys;
    EXPECT_EQ(s.autoAcknowledge, c.expected.autoAcknowledge) << keys;
    EXPECT_EQ(s.autoReset, c.expected.autoReset) << keys;
  }
}

TEST(SetupMenu, FOnlyBuzzes) {
  MenuRun run;
  run.keys = {"F", "Q"};
  run.Run();
  // Two low buzzes of two 50 Hz tones each, then the Q key's chirp.
  std::vector<uint32_t> divisors;
  for (const fake::SpeakerEvent& e : run.f.fake.speakerLog.events) {
    if (e.state.TimerGated()) divisors.push_back(e.state.divisor);
  }
  ASSERT_GE(divisors.size(), 5u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(divisors[i], kTimerHz / 50) << "tone " << i;
  EXPECT_EQ(divisors[4], kTimerHz / 900);
  EXPECT_EQ(run.f.ctx.settings.alarmStyle, 1);
}

TEST(SetupMenu, OptionScreensDiscardKeysTypedAhead) {
  MenuRun run;
  run.keys = {"SA", "S", "Q"};  // the A typed ahead of the sequence screen is dropped
  run.Run();
  EXPECT_EQ(run.f.ctx.settings.autoAcknowledge, 1);
  EXPECT_EQ(run.f.ctx.settings.autoReset, 1);
}

TEST(SetupMenu, KeysWithoutACharacterMatchNothing) {
  fake::Fixture f;
  int waits = 0;
  f.fake.keyboard.onIdle = [&] {
    ++waits;
    if (waits == 1) f.fake.keyboard.TypeScanAt(f.fake.clock.NowUs() / 1000, scan::kPgDn);
    if (waits == 2) f.fake.keyboard.Type("s");
    if (waits == 3) f.fake.keyboard.TypeScanAt(f.fake.clock.NowUs() / 1000, 31);  // scan of S
    if (waits == 4) f.fake.keyboard.Type("q");
  };
  RunSetupMenu(f.ctx);
  EXPECT_EQ(waits, 4) << "PgDn must not quit the menu";
  EXPECT_EQ(f.ctx.settings.autoAcknowledge, 0);
  EXPECT_EQ(f.ctx.settings.autoReset, 0);
}

TEST(SetupMenu, OptionScreenRowsAreFullWidthInTheirColours) {
  fake::Fixture f;
  std::vector<std::array<uint8_t, 3>> attrs;
  std::vector<std::string> rowTexts;
  int waits = 0;
  f.fake.keyboard.onIdle = [&] {
    ++waits;
    if (waits % 2 == 0) {
      attrs.push_back({f.fake.Attr(1, 1), f.fake.Attr(1, 2), f.fake.Attr(1, 14)});
      rowTexts.push_back(f.fake.Text(1, 14, 80));
    }
    const char* keys[] = {"S", "x", "E", "x", "Q"};
    if (waits <= 4) f.fake.keyboard.Type(keys[waits - 1]);
    if (waits == 5) f.fake.keyboard.Type("Q");
  };
  RunSetupMenu(f.ctx);
  ASSERT_EQ(attrs.size(), 2u);
  for (const auto& a : attrs) {
    EXPECT_EQ(a[0], 0x74);  // title red on light grey
    EXPECT_EQ(a[1], 0x71);  // body blue
    EXPECT_EQ(a[2], 0x70);  // prompt black
  }
  EXPECT_EQ(rowTexts[0],
            "     Please choose your Choice of SEQUENCE (F,A,or S)" + std::string(27, ' '));
  EXPECT_EQ(rowTexts[1],
            "     Please choose your Choice of MODE (P,F,C,or N)" + std::string(29, ' '));
}

TEST(SetupMenu, MenuScreenShowsTheItemsWithTheirHotLetters) {
  fake::Fixture f;
  std::string screen;
  f.fake.keyboard.onIdle = [&] {
    screen = f.fake.Dump();
    f.fake.keyboard.Type("Q");
  };
  RunSetupMenu(f.ctx);
  ASSERT_FALSE(screen.empty());
  f.ctx.windows.RestoreScreen(ScreenSlot::Menu,
                              Wipe::UpFromBottom);  // the menu as saved when it was drawn
  EXPECT_EQ(f.fake.Text(32, 8, 15), "\xBA SET-UP MENU \xBA");
  EXPECT_EQ(f.fake.Text(28, 11, 26), "(H) How To Set-up         ");
  EXPECT_EQ(f.fake.Text(28, 17, 26), "(Q) Quit Setup Menu       ");
  EXPECT_EQ(f.fake.Text(28, 19, 26), "  Choose(H,L,S,A,E,or Q)  ");
  EXPECT_EQ(f.fake.Attr(29, 11), 0x9E);  // blinking yellow H on blue
  EXPECT_EQ(f.fake.Attr(29, 12), 0x1E);
  EXPECT_EQ(f.fake.Attr(28, 12), 0x1F);
  EXPECT_EQ(f.fake.Text(1, 1, 1), "\xB1");
  EXPECT_EQ(f.fake.Text(2, 2, 1), "\xB0");
  EXPECT_EQ(f.fake.Text(2, 25, 78).size(), 78u);
  EXPECT_EQ(f.fake.Text(60, 25, 19), "The X.E.B. Ver. 1.0");
}

}  // namespace
}  // namespace zuduzer
