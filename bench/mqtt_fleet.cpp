// Many panels on one broker: N headless panels in one process, each the fake platform's DEMO
// program paced to real time with its own outbox, broker client and client id, raising,
// acknowledging, clearing and resetting random alarms, against one local mosquitto. A monitoring
// subscriber takes every panel's events; each event's delay runs from the moment its record was
// written to its arrival, and the events are checked for loss and order.
//
// Usage: mqtt_fleet [--seconds=S] [N...]   (default: 60 s for each of N = 1, 10, 100, 1000)
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "annunciator/demo_scan.hpp"
#include "annunciator/panel.hpp"
#include "broker/test_broker.hpp"
#include "context.hpp"
#include "fakes/fake_platform.hpp"
#include "outbox/outbox.hpp"
#include "real_panel.hpp"
#include "remote/mqtt/mqtt_client.hpp"
#include "remote/outbox_hub.hpp"

namespace zuduzer::bench {
namespace {

constexpr uint64_t kStepUs =
    50000;                        // the panels' virtual time moves on by this at each idle key test
constexpr double kMeanGapS = 10;  // between one panel's alarm cycles, on average

struct StopPanel {};

double Seconds(Steady::duration d) {
  return std::chrono::duration<double>(d).count();
}

// One panel: its fake machine, its outbox (stamping each record as it is written) and its
// client, run on a thread of its own.
class FleetPanel : public OutboxSink {
 public:
  FleetPanel(int index, const std::string& brokerUrl, Steady::time_point start)
      : index_(index), start_(start), random_(static_cast<unsigned>(index) * 7919u + 1) {
    MqttSettings settings;
    settings.broker = brokerUrl;
    settings.prefix = "fleet/" + std::to_string(index);
    settings.clientId = "fleet-" + std::to_string(index);
    settings.queue = 100000;
    client_ = std::make_unique<MqttClient>(settings, "zuduzer", &queue_);
    std::string error;
    if (!client_->Configure(error)) {
      std::fprintf(stdout, "panel %d: %s\n", index, error.c_str());
      std::exit(1);
    }
    reporting_.Attach(ctx_, *this);
    for (int k = 1; k <= kPointCount; ++k) ctx_.legends[k] = "POINT " + std::to_string(k);
    ctx_.settings.alarmStyle = NoSound;
    ctx_.settings.resetStyle = NoSound;
    ctx_.settings.voiceOn = 0;
    ctx_.settings.printerOn = 1;
    ctx_.run.recorderMode = PrinterMode;
    ctx_.run.printerAvailable = 1;
    ctx_.flags.demoMode = 1;
    fake_.keyboard.onIdle = [this] { Pace(); };
  }

  void Post(ReportPtr report) override {
    if (std::holds_alternative<RecordWritten>(report->what)) recordTimes_.push_back(Steady::now());
    hub_.Post(std::move(report));
  }

  void Start() {
    client_->Start(nullptr);
    thread_ = std::thread([this] { Run(); });
  }
  // From the driver: alarms begin, each panel's first within a gap from now.
  void StartAlarms() { alarmsFrom_ = Steady::now(); }
  void StopAlarms() { generating_ = false; }
  void End() { ending_ = true; }
  void Join() { thread_.join(); }
  // After Join: when each record was written, by its number from 1.
  const std::vector<Steady::time_point>& RecordTimes() const { return recordTimes_; }

 private:
  static uint64_t Us(double seconds) { return static_cast<uint64_t>(seconds * 1e6); }

  void Run() {
    DrawPanelFrame(ctx_);
    ctx_.outbox->OnRunStart("DEMO");
    ctx_.outbox->OnPanelReady();
    try {
      RunDemoScan(ctx_);
    } catch (const StopPanel&) {
    }
    ctx_.outbox->OnRunEnd(0);
    client_->Stop();
  }

  // At each idle key test: virtual time moves on one step and real time catches up with it;
  // the next key of the alarm cycle is typed when due.
  void Pace() {
    fake_.clock.Advance(kStepUs);
    uint64_t now = fake_.clock.NowUs();
    std::this_thread::sleep_until(start_ + std::chrono::microseconds(now));
    if (ending_) throw StopPanel{};
    if (!generating_ || Steady::now() < alarmsFrom_.load()) return;
    if (nextUs_ == 0) {
      nextUs_ = now + Us(std::uniform_real_distribution<double>(0, kMeanGapS)(random_));
    }
    if (now < nextUs_) return;
    std::uniform_real_distribution<double> pause(1, 3);
    switch (step_) {
      case 0:
        point_ = std::uniform_int_distribution<int>(1, 8)(random_);
        fake_.keyboard.Type(std::to_string(point_));
        break;
      case 1:
        fake_.keyboard.Type("a");
        break;
      case 2:
        fake_.keyboard.Type(std::to_string(point_));
        break;
      default:
        fake_.keyboard.Type("r");
        break;
    }
    step_ = (step_ + 1) % 4;
    double gap =
        step_ == 0 ? std::exponential_distribution<double>(1 / kMeanGapS)(random_) : pause(random_);
    nextUs_ = now + Us(gap);
  }

  int index_;
  Steady::time_point start_;
  std::mt19937 random_;
  fake::FakePlatform fake_;
  ReportingPlatform reporting_{fake_.platform, false};
  Context ctx_{reporting_.Wrapped()};
  OutboxHub hub_;
  OutboxQueue& queue_ = hub_.Attach();
  std::unique_ptr<MqttClient> client_;
  std::thread thread_;
  std::vector<Steady::time_point> recordTimes_;
  std::atomic<bool> generating_{true};
  std::atomic<Steady::time_point> alarmsFrom_{Steady::time_point::max()};
  std::atomic<bool> ending_{false};
  uint64_t nextUs_ = 0;
  int step_ = 0;
  int point_ = 1;
};

void RunFleet(int n, double seconds) {
  fake::TempDir dir;
  broker::TestBroker broker(dir.Path());
  if (!broker.Start()) {
    std::printf("N = %d: the broker does not start\n", n);
    return;
  }
  broker::TestSubscriber monitor(broker.Socket(), "monitor", {"fleet/+/event", "fleet/+/status"});
  monitor.WaitSubscribed(10000);

  // The panels come up a little apart, as a fleet does, and the alarms begin once every one has
  // connected.
  auto start = Steady::now();
  std::vector<std::unique_ptr<FleetPanel>> panels;
  for (int i = 0; i < n; ++i)
    panels.push_back(std::make_unique<FleetPanel>(i, broker.Url(), start));
  double cpuStart = ProcessCpuSeconds();
  for (auto& panel : panels) {
    panel->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  bool allOnline = monitor.WaitFor(
      [n](auto& m) {
        std::set<std::string> online;
        for (const broker::Message& message : m) {
          if (message.payload == "online") online.insert(message.topic);
        }
        return online.size() == static_cast<size_t>(n);
      },
      120000);
  double connectSeconds = Seconds(Steady::now() - start);
  for (auto& panel : panels) panel->StartAlarms();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  for (auto& panel : panels) panel->StopAlarms();
  // The last cycles' keys are typed within a few seconds; then what is on its way arrives.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  monitor.WaitFor([](auto&) { return false; }, 2000);
  double cpu = ProcessCpuSeconds() - cpuStart;
  double wall = Seconds(Steady::now() - start);
  for (auto& panel : panels) panel->End();
  for (auto& panel : panels) panel->Join();
  monitor.WaitFor([](auto&) { return false; }, 500);

  size_t expected = 0;
  for (auto& panel : panels) expected += panel->RecordTimes().size();
  std::vector<double> delaysMs;
  std::map<int, uint64_t> lastSeq;
  std::map<std::pair<int, uint64_t>, bool> seen;
  size_t reordered = 0, duplicates = 0;
  for (const broker::Message& message : monitor.Messages()) {
    if (!message.topic.ends_with("/event")) continue;
    int index = std::atoi(message.topic.c_str() + 6);  // "fleet/N/event"
    uint64_t seq = nlohmann::json::parse(message.payload)["seq"];
    const auto& times = panels[static_cast<size_t>(index)]->RecordTimes();
    if (seen[{index, seq}]) {
      ++duplicates;
      continue;
    }
    seen[{index, seq}] = true;
    if (seq < lastSeq[index]) ++reordered;
    lastSeq[index] = std::max(lastSeq[index], seq);
    if (seq >= 1 && seq <= times.size()) {
      delaysMs.push_back(
          std::chrono::duration<double, std::milli>(message.arrived - times[seq - 1]).count());
    }
  }
  std::sort(delaysMs.begin(), delaysMs.end());
  auto at = [&](double q) {
    return delaysMs.empty()
               ? 0.0
               : delaysMs[static_cast<size_t>(q * static_cast<double>(delaysMs.size() - 1))];
  };
  size_t lost = expected - std::min(expected, seen.size());
  std::printf(
      "N = %4d: %zu events in %.0f s (%.1f per second), %zu lost, %zu out of order, %zu twice; "
      "record to arrival median %.2f ms, p99 %.2f ms, worst %.2f ms; %s; "
      "the panels' process %.0f %% of one core; %s in %.1f s\n",
      n, expected, seconds, static_cast<double>(expected) / seconds, lost, reordered, duplicates,
      at(0.5), at(0.99), delaysMs.empty() ? 0.0 : delaysMs.back(),
      lost == 0 && at(0.99) < 100 ? "p99 under 100 ms with nothing lost" : "GOAL MISSED",
      100 * cpu / wall, allOnline ? "all connected" : "NOT ALL CONNECTED", connectSeconds);
}

}  // namespace
}  // namespace zuduzer::bench

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The clients' messages (connecting, connected) would mix with the figures.
  if (std::freopen("/dev/null", "w", stderr) == nullptr) return 1;
  // A thousand panels with a connection each, and the broker that takes them all.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  double seconds = 60;
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.starts_with("--seconds=")) {
      seconds = std::atof(arg.c_str() + 10);
    } else {
      counts.push_back(std::atoi(arg.c_str()));
    }
  }
  if (counts.empty()) counts = {1, 10, 100, 1000};
  for (int n : counts) zuduzer::bench::RunFleet(n, seconds);
  return 0;
}
