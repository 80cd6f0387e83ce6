// The real binary while two points take turns at the information line (one acknowledged, one in
// alarm, no sound between them): every pass paints the line in two colours. A key typed
// meanwhile still acts, and the loop that repaints the same two states costs almost nothing,
// whatever the sequence settings, in DEMO and in ALARM.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "e2e/modes.hpp"

namespace zuduzer::e2e {
namespace {

// Processor seconds a process has used, user and system.
double CpuSecondsOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct SettingsRow {
  const char* name;
  const char* setup;  // SETUP.DAT
  Mode mode;
  bool quiet;  // no sound and no voice between the paintings
};

bool CodeShows(TerminalSession& term, int point, std::string_view code) {
  auto [col, row] = CodeCell(point);
  return Shows(term, col, row, code);
}

// The wiring of docs/WIRING.md with the given points' contacts open.
std::string SimWithOpen(std::initializer_list<int> points) {
  constexpr int kOhms[4] = {4700, 26700, 51700, 73700};
  std::string text;
  for (int input = 0; input < 4; ++input) {
    int combination = 0;
    for (int point : points) {
      if (point == 2 * input + 1) combination += 1;
      if (point == 2 * input + 2) combination += 2;
    }
    text += std::to_string(kOhms[combination]) + "\n";
  }
  return text;
}

void Trip(ModeRun& run, int point, std::initializer_list<int> open) {
  if (run.mode() == Mode::Demo) {
    run.Term().Send(std::string(1, static_cast<char>('0' + point)));
  } else {
    run.Dir().Write("field.tmp", SimWithOpen(open));
    std::filesystem::rename(run.Dir().Path() / "field.tmp", run.Dir().Path() / "field.sim");
  }
}

// Point 2 acknowledged, point 5 in alarm, then A: point 5 acknowledged too, and the loop at
// rest meanwhile. Empty when so, or what went wrong.
std::string TwoPointsTakeTurns(const SettingsRow& row) {
  ModeRun run(row.mode);
  run.Dir().Write("SETUP.DAT", row.setup);
  if (std::string problem = run.Start(); !problem.empty()) return problem + "\n" + run.Screen();
  TerminalSession& term = run.Term();
  auto shown = [&](int point, std::string_view code) {
    return [&term, point, code] { return CodeShows(term, point, code); };
  };
  auto alarmed = [&](int point) {
    return [&term, point] { return CodeShows(term, point, "AL") || CodeShows(term, point, "AA"); };
  };
  auto tripUntil = [&](int point, std::initializer_list<int> open) {
    for (int tries = 0; tries < 5; ++tries) {
      Trip(run, point, open);
      if (term.WaitFor(alarmed(point), 3000)) return true;
    }
    return false;
  };
  if (!tripUntil(2, {2})) return "point 2 never in alarm\n" + run.Screen();
  if (!PressUntil(term, "a", shown(2, "AA"))) return "point 2 never acknowledged\n" + run.Screen();
  if (!tripUntil(5, {2, 5})) return "point 5 never in alarm\n" + run.Screen();
  // Both points write the information line on every pass; the loop sleeps between frames.
  const double start = CpuSecondsOf(term.Pid());
  const auto begin = std::chrono::steady_clock::now();
  term.WaitFor([] { return false; }, 1500);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const double share = (CpuSecondsOf(term.Pid()) - start) / wall;
  std::string problems;
  if (row.quiet && share > 0.25) {
    problems = std::to_string(static_cast<int>(share * 100)) + " % of a core; ";
  }
  if (!PressUntil(term, "a", shown(5, "AA"))) {
    problems += "A does not acknowledge point 5\n" + run.Screen();
  }
  return problems;
}

TEST(BusyScreenE2E, AKeyActsWhileTwoPointsRepaintTheInformationLine) {
  std::vector<SettingsRow> rows;
  for (Mode mode : {Mode::Demo, Mode::Alarm}) {
    for (const SettingsRow& row : {
             SettingsRow{"no sound, no voice", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n", mode, true},
             {"only the file recorder", "0\r\n0\r\n0\r\n1\r\n0\r\n0\r\n0\r\n", mode, true},
             {"acknowledged and reset by themselves", "0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n1\r\n", mode,
              true},
             {"sounds and voice", "1\r\n2\r\n0\r\n1\r\n1\r\n0\r\n0\r\n", mode, false},
         }) {
      rows.push_back(row);
    }
  }
  std::vector<std::string> reports = RunSideBySide<SettingsRow>(rows, TwoPointsTakeTurns, 4);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(reports[i], "") << ModeName(rows[i].mode) << ", " << rows[i].name;
  }
}

}  // namespace
}  // namespace zuduzer::e2e
