// The real binary with no command word or an unknown one: the usage screen, left on display
// with the shell's prompt to follow below it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/flows.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer::e2e {
namespace {

class UsageE2E : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageE2E, ShowsTheCommandWordsAndEndsBelowThem) {
  fake::TempDir dir;
  TerminalSession term(GetParam(), dir.Path());
  ASSERT_TRUE(PressEnterAt(term, kStartPrompt)) << term.RawOutput();
  ASSERT_TRUE(term.WaitForText(3, 11, "ZUDUZER ALARM", 60000)) << ScreenText(term);
  EXPECT_EQ(term.WaitExit(kGenerousMs), 0);

  // The last screen stays: the words are still there after the end.
  EXPECT_TRUE(Shows(term, 3, 7, "ZUDUZER MENU")) << ScreenText(term);
  EXPECT_TRUE(Shows(term, 3, 9, "ZUDUZER DEMO"));
  EXPECT_TRUE(Shows(term, 3, 11, "ZUDUZER ALARM"));
  EXPECT_TRUE(Shows(term, 3, 22, "  The X.E.B.  Ver.1.0  "));
  // The screen leaves the cursor at the start of row 24; the end adds a new line, so the
  // shell's prompt comes on row 25, under the notice box.
  EXPECT_EQ(term.Cursor(), std::make_pair(1, 25));
  EXPECT_TRUE(ModesAreCooked(term.TerminalModesNow()));
  EXPECT_NE(term.RawOutput().rfind("\x1b[?25h"), std::string::npos) << "cursor left hidden";
}

INSTANTIATE_TEST_SUITE_P(Words, UsageE2E,
                         ::testing::Values(std::vector<std::string>{"--audio=none"},
                                           std::vector<std::string>{"--audio=none", "HELP"}),
                         [](const auto& word) {
                           return word.param.size() == 1 ? "NoWord" : "Help";
                         });

}  // namespace
}  // namespace zuduzer::e2e
