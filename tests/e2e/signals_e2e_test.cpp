// The ending signals in every run mode: the program ends with the signal's status, the
// terminal is back in its own modes, and the data files are whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "e2e/modes.hpp"

namespace zuduzer::e2e {
namespace {

struct SignalRow {
  Mode mode;
  int signal;
};

std::string EndBySignal(const SignalRow& row) {
  ModeRun run(row.mode);
  if (std::string problem = run.Start(); !problem.empty()) return problem + "\n" + run.Screen();
  TerminalSession& term = run.Term();
  kill(term.Pid(), row.signal);
  // Ended by the signal or exiting with 128 + its number: the harness reads both alike.
  const int status = term.WaitExit(5000);
  if (status != 128 + row.signal) return "exit status " + std::to_string(status);
  if (!ModesAreCooked(term.TerminalModesNow())) return "terminal modes not restored";
  return run.FilesProblem();
}

TEST(SignalsE2E, EachEndingSignalInEachModeRestoresTheTerminal) {
  std::vector<SignalRow> rows;
  for (Mode mode : kModes) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) rows.push_back({mode, signal});
  }
  std::vector<std::string> reports = RunSideBySide<SignalRow>(rows, EndBySignal);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(reports[i], "") << ModeName(rows[i].mode) << " " << strsignal(rows[i].signal);
  }
}

}  // namespace
}  // namespace zuduzer::e2e
