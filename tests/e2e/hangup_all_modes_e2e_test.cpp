// The terminal goes away (its master side closed) in every run mode, and while the program is
// busy in a sound or in the legend editor: the program ends within a second, with the status
// of a hang-up, and leaves its data files whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/modes.hpp"

namespace zuduzer::e2e {
namespace {

struct HangUpRow {
  const char* name;
  Mode mode;
  const char* keys;  // typed before the hang-up
};

std::string HangUpIn(const HangUpRow& row) {
  ModeRun run(row.mode);
  if (std::string problem = run.Start(); !problem.empty()) return problem + "\n" + run.Screen();
  TerminalSession& term = run.Term();
  if (*row.keys != '\0') {
    term.Send(row.keys);
    term.WaitFor([] { return false; }, 800);  // into the alarm's sounds, or the editor
  }
  const auto closed = std::chrono::steady_clock::now();
  term.HangUp();
  const int status = term.WaitExit(3000);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - closed)
                      .count();
  if (status != 128 + SIGHUP) return "exit status " + std::to_string(status);
  if (ms > 1000) return "ended " + std::to_string(ms) + " ms after the hang-up";
  return run.FilesProblem();
}

TEST(HangUpAllModesE2E, EveryModeEndsWithinASecond) {
  const std::vector<HangUpRow> rows = {
      {"DEMO scanning", Mode::Demo, ""},
      {"DEMO in an alarm's sounds", Mode::Demo, "1"},
      {"ALARM scanning", Mode::Alarm, ""},
      {"MENU at the set-up menu", Mode::Menu, ""},
      {"MENU in the legend editor", Mode::Menu, "L"},
  };
  std::vector<std::string> reports = RunSideBySide<HangUpRow>(rows, HangUpIn);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(reports[i], "") << rows[i].name;
}

}  // namespace
}  // namespace zuduzer::e2e
