// The real binary in DEMO mode with no data files: every start-up window, one alarm of point 3
// through acknowledge, return and reset, and Q back to the shell.
#include <gtest/gtest.h>

#include <string>

#include "e2e/flows.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer::e2e {
namespace {

constexpr int kLightColumn = 10, kCodeColumn = 16, kPoint3Row = 12;

// Watches a cell for about a second and tells whether its text stayed on display throughout.
void ExpectSteady(TerminalSession& term, int col, int row, const std::string& text) {
  bool alwaysShown = true;
  term.WaitFor(
      [&] {
        alwaysShown = alwaysShown && Shows(term, col, row, text);
        return false;
      },
      1200);
  EXPECT_TRUE(alwaysShown) << "\"" << text << "\" not steady";
}

// The colour of a blinking cell, read while its text is shown.
int ShownColour(TerminalSession& term, int col, int row, const std::string& text) {
  if (!term.WaitFor([&] { return Shows(term, col, row, text); }, kGenerousMs)) return -1;
  return term.Cell(col, row).fg;
}

TEST(DemoE2E, OneAlarmFromTripToResetThenQuit) {
  fake::TempDir dir;
  TerminalSession term({"--audio=none", "DEMO"}, dir.Path());

  ASSERT_TRUE(StartDemoWithoutFiles(term));

  // With no SETUP.DAT neither recorder is on: both letters in light red.
  for (auto [col, letter] : {std::pair{34, 'P'}, std::pair{51, 'F'}}) {
    CellInfo cell = term.Cell(col, 1);
    EXPECT_EQ(cell.codepoint, static_cast<uint32_t>(letter));
    EXPECT_EQ(cell.fg, kAnsiLightRed) << letter;
  }

  const std::string alarmLight = "████", ackLight = "▓▓▓▓", returnLight = "▒▒▒▒",
                    normalLight = "░░░░";
  ASSERT_TRUE(PressUntil(term, "3", [&] { return Shows(term, kCodeColumn, kPoint3Row, "AL"); }));
  ExpectBlinking(term, kLightColumn, kPoint3Row, alarmLight);
  EXPECT_EQ(ShownColour(term, kLightColumn, kPoint3Row, alarmLight), kAnsiRed);
  EXPECT_TRUE(term.WaitForText(21, 23, "ALARM in PROGRESS", kGenerousMs));

  ASSERT_TRUE(PressUntil(term, "A", [&] { return Shows(term, kCodeColumn, kPoint3Row, "AA"); }));
  ExpectSteady(term, kLightColumn, kPoint3Row, ackLight);
  EXPECT_EQ(term.Cell(kLightColumn, kPoint3Row).fg, kAnsiRed);

  ASSERT_TRUE(PressUntil(term, "3", [&] { return Shows(term, kCodeColumn, kPoint3Row, "RN"); }));
  ExpectBlinking(term, kLightColumn, kPoint3Row, returnLight);
  EXPECT_EQ(ShownColour(term, kLightColumn, kPoint3Row, returnLight), kAnsiYellow);

  ASSERT_TRUE(PressUntil(term, "R", [&] { return Shows(term, kCodeColumn, kPoint3Row, "NO"); }));
  EXPECT_EQ(term.Cell(kCodeColumn, kPoint3Row).fg, kAnsiLightGreen);
  ExpectSteady(term, kLightColumn, kPoint3Row, normalLight);
  EXPECT_EQ(term.Cell(kLightColumn, kPoint3Row).fg, kAnsiLightGreen);

  ASSERT_TRUE(PressUntil(
      term, "Q", [&] { return Shows(term, 1, 1, "Thanks for Using The X.E.B.  Ver. 1.0"); }));
  EXPECT_EQ(term.WaitExit(kGenerousMs), 0);
  EXPECT_TRUE(ModesAreCooked(term.TerminalModesNow()));
  EXPECT_NE(term.RawOutput().rfind("\x1b[?25h"), std::string::npos) << "cursor left hidden";
  ExpectNoAlternateScreen(term.RawOutput());
}

}  // namespace
}  // namespace zuduzer::e2e
