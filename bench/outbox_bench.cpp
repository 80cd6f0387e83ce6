// The outbox's cost to the panel: DEMO alarm cycles on the real platform, first with no consumer,
// then with one attached that takes every report on its own thread. For each: the loop's
// processor use with every point at rest, and the time from each key of the cycle (digit, A,
// digit again, R) to its code on the terminal.
#include <cstdio>
#include <string>
#include <thread>
#include <variant>

#include "annunciator/demo_scan.hpp"
#include "real_panel.hpp"
#include "remote/outbox_hub.hpp"

namespace zuduzer::bench {
namespace {

constexpr double kIdleSeconds = 5;
constexpr int kRounds = 4;  // each round takes the eight points through the cycle in turn

void Drive(RealPanel& panel, const char* label) {
  CapturedPty& pty = panel.pty;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  double idle = IdleCpuPercent(panel, kIdleSeconds);
  std::printf("%s: DEMO loop at rest %.2f %% of one core over %.0f s\n", label, idle, kIdleSeconds);
  Latencies toScreen = TimeAlarmCycles(pty, kRounds);
  toScreen.Print((std::string(label) + ": key to code on the terminal").c_str(), 20);
  pty.Send("q");
}

void RunOnce(OutboxHub* hub, const char* label) {
  OutboxQueue* queue = hub != nullptr ? &hub->Attach() : nullptr;
  RealPanel panel(false, hub);
  panel.PreparePanel(true);
  // Each cycle files its three records.
  panel.Write("EVENT.DAT", "");
  panel.ctx->settings.fileOn = 1;
  panel.ctx->run.recorderMode = FileMode;
  int counts[5] = {};
  double consumerCpu = 0;
  std::thread consumer;
  if (queue != nullptr) {
    consumer = std::thread([&] {
      double start = ThreadCpuSeconds();
      for (bool ended = false; !ended;) {
        queue->Wait(-1);
        while (ReportPtr report = queue->Pop()) {
          ++counts[report->what.index()];
          ended = ended || std::holds_alternative<RunEnded>(report->what);
        }
      }
      consumerCpu = ThreadCpuSeconds() - start;
    });
    panel.ctx->outbox->OnRunStart("DEMO");
  }
  auto start = Steady::now();
  std::thread driver([&] { Drive(panel, label); });
  RunDemoScan(*panel.ctx);
  driver.join();
  if (queue != nullptr) {
    panel.ctx->outbox->OnRunEnd(0);
    consumer.join();
    double seconds = MsSince(start) / 1000;
    std::printf(
        "%s: the consumer took %d point changes, %d records, %d frames (%llu dropped), "
        "%.3f %% of one core over %.0f s\n",
        label, counts[1], counts[2], counts[3], static_cast<unsigned long long>(queue->Dropped()),
        100 * consumerCpu / seconds, seconds);
  }
  panel.terminal.Restore();
}

}  // namespace
}  // namespace zuduzer::bench

int main() {
  using namespace zuduzer;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  bench::RunOnce(nullptr, "no consumer");
  OutboxHub hub;
  bench::RunOnce(&hub, "one consumer");
  return 0;
}
