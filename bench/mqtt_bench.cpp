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
#include <vector>

#include "annunciator/demo_scan.hpp"
#include "broker/test_broker.hpp"
#include "fakes/alarm_cycle.hpp"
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

// A local broker with a subscriber to topics, and the panel's broker client over an outbox
// queue: what the broker's own benchmarks share.
struct LocalBroker {
  explicit LocalBroker(std::vector<std::string> topics)
      : started(broker.Start()), reader(broker.Socket(), "reader", std::move(topics)) {
    reader.WaitSubscribed(10000);
  }
  // Started on queue, keeping up to kept events while the broker is away; once its status is
  // out.
  std::unique_ptr<MqttClient> StartClient(OutboxQueue& queue, int kept = MqttSettings{}.queue) {
    MqttSettings settings;
    settings.broker = broker.Url();
    settings.prefix = "bench/panel";
    settings.queue = kept;
    auto client = std::make_unique<MqttClient>(settings, "zuduzer", &queue);
    std::string error;
    client->Configure(error);
    client->Start(nullptr);
    reader.WaitFor([](auto& m) { return broker::CountOn(m, "bench/panel/status") > 0; }, 10000);
    return client;
  }

  fake::TempDir dir;
  broker::TestBroker broker{dir.Path()};
  bool started;  // before the reader subscribes
  broker::TestSubscriber reader;
  OutboxHub hub;
};

// Events from the outbox to a subscriber on a local broker, as fast as the client goes.
void Throughput() {
  LocalBroker local({"bench/panel/event"});
  broker::TestSubscriber& reader = local.reader;
  OutboxHub& hub = local.hub;
  OutboxQueue& queue = hub.Attach(kThroughputEvents * 2);
  std::unique_ptr<MqttClient> client = local.StartClient(queue, kThroughputEvents);
  reader.WaitFor([](auto&) { return false; }, 200);

  auto start = Steady::now();
  for (int i = 0; i < kThroughputEvents; ++i) {
    PointEvent event{static_cast<uint64_t>(i + 1),
                     1 + i % 8,
                     EventKind::Alarm,
                     KeySource::Auto,
                     "POINT",
                     LocalDateTime{}};
    hub.Post(std::make_shared<const Report>(Report{0, std::move(event)}));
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
  client->Stop();
}

// What one full alarm cycle of a point with a blank legend (AL, AA, RN, NO) puts on the broker,
// with nothing but the broker configured (discovery on, as by default), and whether the start's
// announcement is complete, and names the points by their legends, before the scan loop's first
// state.
void CycleTraffic() {
  LocalBroker local({"#"});
  broker::TestSubscriber& reader = local.reader;
  OutboxHub& hub = local.hub;
  std::unique_ptr<MqttClient> client = local.StartClient(hub.Attach());
  auto post = [&](auto what) { hub.Post(std::make_shared<const Report>(Report{0, what})); };
  PanelReady ready;
  for (size_t i = 1; i < kPointCount; ++i) ready.legends[i] = "POINT " + std::to_string(i + 1);
  post(RunStarted{"ALARM", LocalDateTime{2024, 5, 1, 3, 3, 10, 0, 0}, false});
  post(ready);
  PointChanged first{2, PanelState::Normal, PanelState::Alarm, ready.legends[1], {}, {}};
  first.all[1] = PanelState::Alarm;
  post(first);
  reader.WaitFor([](auto& m) { return broker::CountOn(m, "bench/panel/point/2/state") >= 2; },
                 10000);
  size_t configs = 0, named = 0;
  for (const broker::Message& m : reader.Messages()) {
    if (m.topic == "bench/panel/point/2/state" && m.payload == "AL") break;
    if (!m.topic.ends_with("/config")) continue;
    ++configs;
    named += m.payload.find("\"name\":\"POINT") != std::string::npos;
  }
  std::printf("start: %zu configs before the scan's first state, %zu of them named by a legend\n",
              configs, named);

  reader.WaitFor([](auto&) { return false; }, 500);  // the start's last messages, not counted
  const size_t before = reader.Messages().size();
  const size_t statesBefore = broker::CountOn(reader.Messages(), "bench/panel/point/1/state");
  PanelState from = PanelState::Normal;
  for (size_t i = 0; i < fake::kAlarmCycle.size(); ++i) {
    const fake::CycleStep step = fake::kAlarmCycle[i];
    PointChanged change{1, from, step.state, "", {}, {}};
    change.all = {step.state, PanelState::Alarm};
    post(change);
    post(PointEvent{i + 1, 1, step.kind, KeySource::Auto, "",
                    LocalDateTime{2024, 5, 1, 3, 4, 0, 0, 0}});
    // The recorder's record of it, as a panel that records sends it (a reset has none).
    if (step.kind != EventKind::Reset)
      post(RecordWritten{
          1, static_cast<RecordKind>(step.kind), "", "", Delivery::Off, Delivery::Taken, {}});
    from = step.state;
    // Each step on its own, as a panel's steps come seconds apart: nothing merges them.
    reader.WaitFor(
        [&](auto& m) { return broker::CountOn(m, "bench/panel/point/1/state") > statesBefore + i; },
        10000);
  }
  reader.WaitFor([](auto& m) { return broker::CountOn(m, "bench/panel/event") >= 4; }, 10000);
  reader.WaitFor([](auto&) { return false; }, 500);  // anything that would come after
  std::vector<broker::Message> seen = reader.Messages();
  size_t bytes = 0, discovery = 0;
  for (size_t i = before; i < seen.size(); ++i) {
    bytes += seen[i].topic.size() + seen[i].payload.size();
    discovery += seen[i].topic.ends_with("/config");
  }
  std::printf(
      "one alarm cycle (AL, AA, RN, NO) of a point with a blank legend: %zu messages, %zu bytes "
      "(topics and payloads), %zu of them configs\n",
      seen.size() - before, bytes, discovery);
  client->Stop();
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
  CycleTraffic();
  return 0;
}
