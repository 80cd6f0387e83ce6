// ALARM on the real platform with the field simulator file: the processor use of the live loop
// with every point at rest, and how long a change in the file takes to reach the terminal as
// the point's AL.
#include <thread>

#include "real_panel.hpp"

namespace zuduzer::bench {
namespace {

constexpr double kIdleSeconds = 5;
constexpr int kRounds = 5;  // each round opens the eight contacts in turn

void Drive(RealPanel& panel) {
  CapturedPty& pty = panel.pty;
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the loop's opening sounds
  double idle = IdleCpuPercent(panel, kIdleSeconds);
  std::printf(
      "ALARM live loop, every point at rest: %.2f %% of one core over %.0f s (goal under "
      "1 %%: %s)\n",
      idle, kIdleSeconds, idle < 1 ? "met" : "MISSED");

  Latencies toScreen;
  int lostSteps = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (int point = 1; point <= 8; ++point) {
      size_t mark = pty.Mark();
      auto start = Steady::now();
      panel.SetOpenPoint(point);
      if (!pty.WaitFor("AL", mark, 2000)) {
        ++toScreen.missed;
        panel.SetOpenPoint(0);
        continue;
      }
      toScreen.ms.push_back(MsSince(start));
      // Back to rest, at an operator's pace: acknowledge, close the contact, reset.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (PressUntil(pty, "a", "AA", 10) == 0) ++lostSteps;
      mark = pty.Mark();
      panel.SetOpenPoint(0);
      if (!pty.WaitFor("RN", mark, 2000)) ++lostSteps;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (PressUntil(pty, "r", "NO", 10) == 0) ++lostSteps;
    }
  }
  toScreen.Print("ALARM simulator file change to AL on the terminal", 50);
  if (lostSteps > 0) std::printf("  (%d steps back to rest never showed)\n", lostSteps);
  pty.Send("q");
}

}  // namespace
}  // namespace zuduzer::bench

int main() {
  return zuduzer::bench::RunLiveBench(zuduzer::bench::Drive);
}
