// The broker client's cost to the panel and what it carries. DEMO alarm cycles on the real
// platform, recording to EVENT.DAT, with no broker client, then with one whose broker (mosquitto
// on a Unix socket) is up, down all along, and flapping (down and up again every second): for
// each, the loop's processor use with every point at rest, the whole process's over the same
// time, and the time from each key of the cycle to its code on the terminal. Then the events per
// second that the client delivers to a local broker, from the outbox to a subscriber.
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "annunciator/demo_scan.hpp"
#include "broker/test_broker.hpp"
#include "fakes/fake_platform.hpp"
#include "real_panel.hpp"
#include "remote/mqtt/mqtt_client.hpp"
#include "remote/outbox_hub.hpp"

namespace zuduzer::bench {
namespace {

constexpr double kIdleSeconds = 5;
constexpr int kRounds = 3;  // each round takes the eight points through the cycle in turn
constexpr int kThroughputEvents = 20000;

enum class Broker { None, Up, Down, Flapping };

void Drive(RealPanel& panel, const std::string& label) {
  CapturedPty& pty = panel.pty;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  double processStart = ProcessCpuSeconds();
  auto wallStart = Steady::now();
  double idle = IdleCpuPercent(panel, kIdleSeconds);
  double process = 100 * (ProcessCpuSeconds() - processStart) / (MsSince(wallStart) / 1000);
  std::printf("%s: DEMO loop at rest %.2f %% of one core, the whole process %.2f %%, over %.0f s\n",
              label.c_str(), idle, process, kIdleSeconds);
  Latencies toScreen = TimeAlarmCycles(pty, kRounds);
  toScreen.Print((label + ": key to code on the terminal").c_str(), 20);
  pty.Send("q");
}

void RunPanel(Broker mode, const char* label) {
  fake::TempDir dir;
  broker::TestBroker broker(dir.Path());
  if (mode == Broker::Up || mode == Broker::Flapping) broker.Start();
  OutboxHub hub;
  OutboxQueue* queue = mode != Broker::None ? &hub.Attach() : nullptr;
  RealPanel panel(false, queue != nullptr ? &hub : nullptr);
  panel.PreparePanel(true);
  panel.Write("EVENT.DAT", "");
  panel.ctx->settings.fileOn = 1;
  panel.ctx->run.recorderMode = FileMode;
  std::unique_ptr<MqttClient> client;
  if (queue != nullptr) {
    MqttSettings settings;
    settings.broker = broker.Url();
    settings.prefix = "bench/panel";
    settings.remoteKeys = true;
    client = std::make_unique<MqttClient>(settings, "zuduzer", queue);
    std::string error;
    if (!client->Configure(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    client->Start(&panel.reporting->Keys());
    panel.ctx->outbox->OnRunStart("DEMO");
    panel.ctx->outbox->OnPanelReady();
  }
  std::atomic<bool> done{false};
  std::thread flapper;
  if (mode == Broker::Flapping) {
    flapper = std::thread([&] {
      while (!done) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        broker.Stop();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        broker.Start();
      }
    });
  }
  std::thread driver([&] { Drive(panel, label); });
  RunDemoScan(*panel.ctx);
  driver.join();
  done = true;
  if (flapper.joinable()) flapper.join();
  if (client) {
    panel.ctx->outbox->OnRunEnd(0);
    client->Stop();
  }
  panel.terminal.Restore();
}

// Events from the outbox to a subscriber on a local broker, as fast as the client goes.
void Throughput() {
  fake::TempDir dir;
  broker::TestBroker broker(dir.Path());
  broker.Start();
  broker::TestSubscriber reader(broker.Socket(), "reader", {"bench/panel/event"});
  reader.WaitSubscribed(10000);
  OutboxHub hub;
  OutboxQueue& queue = hub.Attach(kThroughputEvents * 2);
  MqttSettings settings;
  settings.broker = broker.Url();
  settings.prefix = "bench/panel";
  settings.queue = kThroughputEvents;
  MqttClient client(settings, "zuduzer", &queue);
  std::string error;
  client.Configure(error);
  client.Start(nullptr);
  reader.WaitFor([](auto& m) { return broker::CountOn(m, "bench/panel/status") > 0; }, 10000);
  reader.WaitFor([](auto&) { return false; }, 200);

  auto start = Steady::now();
  for (int i = 0; i < kThroughputEvents; ++i) {
    RecordWritten record{1 + i % 8,     RecordKind::Alarm, "POINT",        "",
                         Delivery::Off, Delivery::Taken,   LocalDateTime{}};
    hub.Post(std::make_shared<const Report>(Report{0, std::move(record)}));
  }
  bool all = reader.WaitFor(
      [](auto& m) { return broker::CountOn(m, "bench/panel/event") >= kThroughputEvents; }, 120000);
  double seconds = MsSince(start) / 1000;
  size_t got = broker::CountOn(reader.Messages(), "bench/panel/event");
  std::printf(
      "outbox to a local broker: %zu of %d events in %.2f s: %.0f events per second%s "
      "(%llu dropped by the outbox queue)\n",
      got, kThroughputEvents, seconds, static_cast<double>(got) / seconds,
      all ? "" : ", INCOMPLETE", static_cast<unsigned long long>(queue.Dropped()));
  client.Stop();
}

}  // namespace
}  // namespace zuduzer::bench

int main() {
  using namespace zuduzer::bench;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The client's messages (connecting, connection lost) would mix with the figures.
  if (std::freopen("/dev/null", "w", stderr) == nullptr) return 1;
  RunPanel(Broker::None, "no broker client");
  RunPanel(Broker::Up, "broker connected");
  RunPanel(Broker::Down, "broker down");
  RunPanel(Broker::Flapping, "broker flapping every second");
  Throughput();
  return 0;
}
