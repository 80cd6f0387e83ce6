// DEMO on the real platform: the processor use of the demo loop with every point at rest, and
// how long a digit key takes to reach the terminal as the point's AL when no sound plays.
#include <thread>

#include "annunciator/demo_scan.hpp"
#include "real_panel.hpp"

namespace zuduzer::bench {
namespace {

constexpr double kIdleSeconds = 5;
constexpr int kRounds = 5;  // each round presses the eight digits in turn

void Drive(RealPanel& panel) {
  CapturedPty& pty = panel.pty;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  double idle = IdleCpuPercent(panel, kIdleSeconds);
  std::printf(
      "DEMO loop, every point at rest: %.2f %% of one core over %.0f s (goal under 1 %%: %s)\n",
      idle, kIdleSeconds, idle < 1 ? "met" : "MISSED");

  Latencies toScreen;
  int secondPresses = 0, lostSteps = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (char digit = '1'; digit <= '8'; ++digit) {
      std::string key(1, digit);
      size_t mark = pty.Mark();
      auto start = Steady::now();
      pty.Send(key);
      if (!pty.WaitFor("AL", mark, 300)) {
        // The previous release was keyed inside the point's display, and the loop disarmed the
        // digit again: this press only armed it, the next one sets the contact.
        ++secondPresses;
        mark = pty.Mark();
        start = Steady::now();
        pty.Send(key);
        if (!pty.WaitFor("AL", mark, 2000)) {
          ++toScreen.missed;
          continue;
        }
      }
      toScreen.ms.push_back(MsSince(start));
      // Back to rest, at an operator's pace: acknowledge, release the contact, reset.
      for (auto [press, shows] : {std::pair{"a", "AA"}, {key.c_str(), "RN"}, {"r", "NO"}}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (PressUntil(pty, press, shows, 10) == 0) ++lostSteps;
      }
    }
  }
  toScreen.Print("DEMO digit key to AL on the terminal", 20);
  std::printf(
      "  (%d of %d digits needed a second press after the previous release; %d steps "
      "back to rest never showed)\n",
      secondPresses, kRounds * 8, lostSteps);
  pty.Send("q");
}

}  // namespace
}  // namespace zuduzer::bench

int main() {
  using namespace zuduzer;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  bench::RealPanel panel(false);
  panel.PreparePanel(true);
  std::thread driver([&] { bench::Drive(panel); });
  RunDemoScan(*panel.ctx);
  driver.join();
  panel.terminal.Restore();
  return 0;
}
