// ALARM on the real platform while 10,000 keys a second arrive on the terminal (a stuck key,
// a paste, a cat on the keyboard): the pace of the scan passes under the flood and the longest
// pause between two of them (the clock line is rewritten at every pass, so the pause bounds how
// far it can lag), the loop's processor use, and how long a field change and an acknowledgement
// take to reach the terminal meanwhile. Every key the panel takes empties the keyboard buffer,
// so many acknowledgements are lost among the flood's keys: the operator's presses are counted
// and the latency is that of the press that got through.
#include <atomic>
#include <thread>

#include "real_panel.hpp"

namespace zuduzer::bench {
namespace {

constexpr double kPaceSeconds = 5;
constexpr int kKeysPerSecond = 10000;
constexpr int kRounds = 20;

// Types keys the panel ignores at a steady rate, a few at a time each millisecond.
class Flood {
 public:
  explicit Flood(CapturedPty& pty) : pty_(pty) {}
  ~Flood() { Stop(); }
  void Start() {
    running_ = true;
    thread_ = std::thread([this] {
      constexpr int kPerMs = kKeysPerSecond / 1000;
      const std::string keys = "zyjkuwzyjk";  // no command, no digit
      static_assert(kPerMs == 10);
      auto next = Steady::now();
      while (running_) {
        pty_.Send(keys);
        sent_ += kPerMs;
        next += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(next);
      }
    });
  }
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  uint64_t Sent() const { return sent_; }

 private:
  CapturedPty& pty_;
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> sent_{0};
  std::thread thread_;
};

struct Pace {
  double passesPerSecond;
  double longestGapMs;
  double cpuPercent;
};

// Four triggers of the port make one pass.
Pace MeasurePace(RealPanel& panel) {
  panel.counted->TakeLongestGapMs();
  const uint64_t before = panel.counted->Triggers();
  const ThreadUsage start = UsageOfThread(panel.loopThread);
  const auto begin = Steady::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(kPaceSeconds));
  const ThreadUsage end = UsageOfThread(panel.loopThread);
  const double wall = std::chrono::duration<double>(Steady::now() - begin).count();
  const double passes = static_cast<double>(panel.counted->Triggers() - before) / 4;
  return {passes / wall, panel.counted->TakeLongestGapMs(),
          100 * (end.cpuSeconds - start.cpuSeconds) / wall};
}

void Drive(RealPanel& panel) {
  CapturedPty& pty = panel.pty;
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the loop's opening sounds
  Pace quiet = MeasurePace(panel);
  Flood flood(pty);
  flood.Start();
  Pace flooded = MeasurePace(panel);
  // At rest the loop sleeps until something can change; under the flood every key wakes it, and
  // each pass writes the clock line, so the longest pause is how stale the clock can get.
  std::printf(
      "ALARM scan passes: %.0f a second, %.1f %% of a core at rest without keys; %.0f a second, "
      "longest pause %.1f ms, %.1f %% of a core under %d keys a second (goal: pauses under "
      "50 ms: %s)\n",
      quiet.passesPerSecond, quiet.cpuPercent, flooded.passesPerSecond, flooded.longestGapMs,
      flooded.cpuPercent, kKeysPerSecond,
      flooded.passesPerSecond > 0 && flooded.longestGapMs < 50 ? "met" : "MISSED");

  Latencies fieldToScreen, keyToScreen;
  int presses = 0, lostSteps = 0;
  for (int round = 0; round < kRounds; ++round) {
    size_t mark = pty.Mark();
    auto start = Steady::now();
    panel.SetOpenPoint(1);
    if (!pty.WaitFor("AL", mark, 2000)) {
      ++fieldToScreen.missed;
      panel.SetOpenPoint(0);
      continue;
    }
    fieldToScreen.ms.push_back(MsSince(start));
    // The operator presses A every 100 ms until AA shows.
    bool shown = false;
    for (int press = 0; press < 50 && !shown; ++press) {
      ++presses;
      mark = pty.Mark();
      start = Steady::now();
      pty.Send("a");
      shown = pty.WaitFor("AA", mark, 100);
    }
    if (shown) {
      keyToScreen.ms.push_back(MsSince(start));
    } else {
      ++keyToScreen.missed;
    }
    mark = pty.Mark();
    panel.SetOpenPoint(0);
    if (!pty.WaitFor("RN", mark, 2000)) ++lostSteps;
    if (PressUntil(pty, "r", "NO", 50) == 0) ++lostSteps;
  }
  flood.Stop();
  fieldToScreen.Print("ALARM field change to AL on the terminal under the flood", 50);
  keyToScreen.Print("ALARM A to AA on the terminal under the flood (the press that got through)",
                    50);
  std::printf(
      "  (%d presses of A for %d acknowledgements; %llu flood keys sent; %d steps back to "
      "rest never showed)\n",
      presses, kRounds, static_cast<unsigned long long>(flood.Sent()), lostSteps);
  // Back to rest, then Q, which the panel takes only then.
  panel.SetOpenPoint(0);
  for (int tries = 0; tries < 50; ++tries) {
    for (const char* key : {"a", "r"}) {
      pty.Send(key);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (PressUntil(pty, "q", "Thanks for Using", 1) != 0) break;
  }
}

}  // namespace
}  // namespace zuduzer::bench

int main() {
  return zuduzer::bench::RunLiveBench(zuduzer::bench::Drive);
}
