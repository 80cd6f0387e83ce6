// The real binary in MENU mode: the title and caution screens, one option chosen and saved,
// and a DEMO run in the same directory that works by the saved choice.
#include <gtest/gtest.h>

#include <string>

#include "e2e/flows.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer::e2e {
namespace {

constexpr int kCodeColumn = 16, kPoint1Row = 8;

bool MenuShown(const TerminalSession& term) {
  return Shows(term, 34, 8, "SET-UP MENU");
}

bool RowHas(const TerminalSession& term, int row, std::string_view text) {
  return term.Text(1, row, 80).find(text) != std::string::npos;
}

// Runs MENU and chooses the sequence A (alarm flash, automatic reset), then quits with a save.
void ChooseAlarmFlashInMenu(const fake::TempDir& dir) {
  TerminalSession term({"--audio=none", "MENU"}, dir.Path());
  ASSERT_TRUE(PressEnterAt(term, kStartPrompt)) << term.RawOutput();

  // The title screen's tune takes the keys typed while it plays, so Enter goes again until one
  // is left waiting when a tune ends. That Enter also answers the caution screen.
  ASSERT_TRUE(term.WaitForText(29, 1, "> X.E.B. Labs", kStartUpMs)) << ScreenText(term);
  bool caution = false;
  for (int tries = 0; !caution && tries < 100; ++tries) {
    term.Send("\r");
    caution = term.WaitFor([&] { return RowHas(term, 1, "DISCLAIMER"); }, 700);
  }
  ASSERT_TRUE(caution) << ScreenText(term);
  ASSERT_TRUE(term.WaitFor([&] { return MenuShown(term); }, 60000)) << ScreenText(term);

  auto sequenceScreen = [&] { return RowHas(term, 1, "SEQUENCE OF ALARM"); };
  ASSERT_TRUE(PressUntil(term, "S", sequenceScreen)) << ScreenText(term);
  ASSERT_TRUE(PressUntil(term, "A", [&] { return !sequenceScreen() && MenuShown(term); }))
      << ScreenText(term);
  ASSERT_TRUE(PressUntil(term, "Q", [&] { return Shows(term, 1, 3, "All Options Set and Saved"); }))
      << ScreenText(term);
  EXPECT_EQ(term.WaitExit(kGenerousMs), 0);
  EXPECT_TRUE(ModesAreCooked(term.TerminalModesNow()));
}

TEST(MenuE2E, ChosenSequenceIsSavedAndTakesEffectInDemo) {
  fake::TempDir dir;
  ChooseAlarmFlashInMenu(dir);
  if (HasFatalFailure()) return;
  // Styles 1 and 2, no recorder, voice on, then the two sequence flags: no automatic
  // acknowledgement, automatic reset.
  EXPECT_EQ(dir.Read("SETUP.DAT"), "1\r\n2\r\n0\r\n0\r\n1\r\n0\r\n1\r\n");

  TerminalSession term({"--audio=none", "DEMO"}, dir.Path());
  ASSERT_TRUE(PressEnterAt(term, kStartPrompt)) << term.RawOutput();
  ASSERT_TRUE(PressEnterAt(term, kLegendErrorPrompt));  // the menu saved no legends
  ASSERT_TRUE(PressEnterAt(term, kDemoReadyPrompt)) << ScreenText(term);
  ASSERT_TRUE(WaitForScan(term));

  auto code = [&](std::string_view text) {
    return [&term, text] { return Shows(term, kCodeColumn, kPoint1Row, text); };
  };
  ASSERT_TRUE(PressUntil(term, "1", code("AL")));
  ASSERT_TRUE(PressUntil(term, "A", code("AA")));
  // Released, the point resets by itself: no R.
  ASSERT_TRUE(PressUntil(term, "1", code("NO"))) << ScreenText(term);
  ASSERT_TRUE(PressUntil(term, "Q", [&] { return Shows(term, 1, 1, "Thanks for Using"); }));
  EXPECT_EQ(term.WaitExit(kGenerousMs), 0);
}

}  // namespace
}  // namespace zuduzer::e2e
