// ALARM on the real platform with the field simulator file: the processor use of the live loop
// with every point at rest, and how long a change in the file takes to reach the terminal as
// the point's AL.
#include <filesystem>
#include <thread>

#include "annunciator/live_scan.hpp"
#include "real_panel.hpp"

namespace zuduzer::bench {
namespace {

constexpr double kIdleSeconds = 5;
constexpr int kRounds = 5;  // each round opens the eight contacts in turn

// The wiring of WIRING.md: RB 4.7 k always in circuit, RO 22 k and RE 47 k across the contacts.
constexpr int kOhms[4] = {4700, 26700, 51700, 73700};
constexpr const char* kThresholds = "197\r\n456\r\n715\r\n";

// The simulator file with one point's contact open (0: all closed), written through a rename.
void SetOpenPoint(const RealPanel& panel, int point) {
  std::string text;
  for (int input = 0; input < 4; ++input) {
    int combination = point == 2 * input + 1 ? 1 : point == 2 * input + 2 ? 2 : 0;
    text += std::to_string(kOhms[combination]) + "\n";
  }
  panel.Write("field.tmp", text);
  std::filesystem::rename(panel.directory / "field.tmp", panel.directory / "field.sim");
}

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
      SetOpenPoint(panel, point);
      if (!pty.WaitFor("AL", mark, 2000)) {
        ++toScreen.missed;
        SetOpenPoint(panel, 0);
        continue;
      }
      toScreen.ms.push_back(MsSince(start));
      // Back to rest, at an operator's pace: acknowledge, close the contact, reset.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (PressUntil(pty, "a", "AA", 10) == 0) ++lostSteps;
      mark = pty.Mark();
      SetOpenPoint(panel, 0);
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
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  using namespace zuduzer;
  bench::RealPanel panel(true);
  std::string thresholds;
  for (int input = 0; input < 4; ++input) thresholds += bench::kThresholds;
  panel.Write("IOSET.DAT", thresholds);
  panel.PreparePanel(false);
  std::thread driver([&] { bench::Drive(panel); });
  RunLiveScan(*panel.ctx);
  driver.join();
  panel.terminal.Restore();
  return 0;
}
