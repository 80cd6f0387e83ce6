// The real binary when its terminal changes under it: a resize in the middle of a run and a
// terminal that hangs up.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/flows.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer::e2e {
namespace {

// Settings with no sound styles, voice or recording, and eight legends: the shortest way to the
// scanning panel.
void WriteQuietFiles(const fake::TempDir& dir) {
  dir.Write("SETUP.DAT", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
  dir.Write("LEGEND.DAT", "ONE\r\nTWO\r\nTHREE\r\nFOUR\r\nFIVE\r\nSIX\r\nSEVEN\r\nEIGHT\r\n");
}

// The panel's text without the clock line, which changes by itself and holds the blinking DEMO.
std::string PanelText(const TerminalSession& term) {
  std::string text;
  for (int row = 1; row <= 25; ++row) {
    if (row != 21) text += term.Text(1, row, 80) + "\n";
  }
  return text;
}

TEST(TerminalE2E, AResizeMidRunShowsTheNoticeAndThenTheWholeScreenAgain) {
  fake::TempDir dir;
  WriteQuietFiles(dir);
  TerminalSession term({"--audio=none", "DEMO"}, dir.Path());
  ASSERT_TRUE(PressEnterAt(term, kStartPrompt)) << term.RawOutput();
  ASSERT_TRUE(PressEnterAt(term, kDemoReadyPrompt));
  ASSERT_TRUE(WaitForScan(term));
  const std::string panel = PanelText(term);

  term.Resize(70, 20);
  ASSERT_TRUE(term.WaitForText(1, 1, "This terminal is 70 x 20.", kGenerousMs)) << ScreenText(term);
  EXPECT_TRUE(Shows(term, 1, 2, "zuduzer needs 80 x 25 or more:"));

  size_t mark = term.RawOutput().size();
  term.Resize(80, 25);
  // The emulator lost every cell outside 70 x 20 and the notice cleared the rest: only a repaint
  // of the whole screen brings the panel back.
  EXPECT_TRUE(term.WaitFor([&] { return PanelText(term) == panel; }, kGenerousMs))
      << ScreenText(term);
  EXPECT_NE(term.RawOutput().find("\x1b[2J", mark), std::string::npos);

  ASSERT_TRUE(PressUntil(term, "Q", [&] { return Shows(term, 1, 1, "Thanks for Using"); }));
  EXPECT_EQ(term.WaitExit(kGenerousMs), 0);
}

// The answer to the start's check of the terminal, split by a slow link: ESC, and the rest a
// while later. It is no key, however late its rest comes.
TEST(TerminalE2E, ASplitAnswerToTheStartsCheckIsNotTyped) {
  fake::TempDir dir;
  TerminalSession term({"--audio=none", "DEMO"}, dir.Path());
  term.HoldAnswers();
  ASSERT_TRUE(term.WaitForText(1, 24, "<< Press ENTER >>", kGenerousMs)) << term.RawOutput();
  const std::string answer = term.TakeHeldAnswers();
  ASSERT_EQ(answer.rfind("\x1b[", 0), 0u) << "the check's answer";
  term.Send(answer.substr(0, 1));
  // The gap of a slow link, well over the time an ESC alone is given.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  term.Send(answer.substr(1) + "x");
  ASSERT_TRUE(term.WaitFor([&] { return term.Text(1, 24, 30).find('x') != std::string::npos; },
                           kGenerousMs));
  EXPECT_EQ(term.Text(1, 24, 19), "<< Press ENTER >>x ");
}

TEST(TerminalE2E, AHangUpEndsTheRun) {
  struct Case {
    const char* what;
    bool closeTerminal;  // else only SIGHUP, with the terminal still there to look at
  };
  for (const Case& c : {Case{"SIGHUP", false}, Case{"terminal closed", true}}) {
    SCOPED_TRACE(c.what);
    fake::TempDir dir;
    TerminalSession term({"--audio=none", "DEMO"}, dir.Path());
    // The prompt waits for a key with no time limit: only the hang-up can end the wait.
    ASSERT_TRUE(
        term.WaitForText(kStartPrompt.col, kStartPrompt.row, kStartPrompt.text, kGenerousMs));
    if (c.closeTerminal) {
      term.HangUp();
    } else {
      kill(term.Pid(), SIGHUP);
    }
    EXPECT_EQ(term.WaitExit(5000), 128 + SIGHUP);
    EXPECT_EQ(term.EndSignal(), SIGHUP);
    if (!c.closeTerminal) {
      EXPECT_TRUE(ModesAreCooked(term.TerminalModesNow()));
      EXPECT_NE(term.RawOutput().rfind("\x1b[?25h"), std::string::npos) << "cursor left hidden";
    }
  }
}

}  // namespace
}  // namespace zuduzer::e2e
