// Many panels on one broker: N headless panels in one process (fleet_panel.hpp) against one local
// mosquitto. A monitoring subscriber takes every panel's events; each event's delay runs from the
// moment the panel reported it to its arrival, and the events are checked for loss and order.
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

#include "broker/test_broker.hpp"
#include "fleet_panel.hpp"
#include "real_panel.hpp"

namespace zuduzer::bench {
namespace {

double Seconds(Steady::duration d) {
  return std::chrono::duration<double>(d).count();
}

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
  for (int i = 0; i < n; ++i) {
    MqttSettings settings;
    settings.broker = broker.Url();
    settings.prefix = "fleet/" + std::to_string(i);
    settings.clientId = "fleet-" + std::to_string(i);
    settings.queue = 100000;
    panels.push_back(std::make_unique<FleetPanel>(i, std::move(settings), start));
  }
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
  for (auto& panel : panels) expected += panel->EventTimes().size();
  std::vector<double> delaysMs;
  std::map<int, uint64_t> lastSeq;
  std::map<std::pair<int, uint64_t>, bool> seen;
  size_t reordered = 0, duplicates = 0;
  for (const broker::Message& message : monitor.Messages()) {
    if (!message.topic.ends_with("/event")) continue;
    int index = std::atoi(message.topic.c_str() + 6);  // "fleet/N/event"
    uint64_t seq = nlohmann::json::parse(message.payload)["seq"];
    const auto& times = panels[static_cast<size_t>(index)]->EventTimes();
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
      "report to arrival median %.2f ms, p99 %.2f ms, worst %.2f ms; %s; "
      "the panels' process %.0f %% of one core; %s in %.1f s\n",
      n, expected, seconds, static_cast<double>(expected) / seconds, lost, reordered, duplicates,
      at(0.5), at(0.99), delaysMs.empty() ? 0.0 : delaysMs.back(),
      lost == 0 && at(0.99) < 100 ? "p99 under 100 ms with nothing lost" : "GOAL MISSED",
      100 * cpu / wall, allOnline ? "all connected" : "NOT ALL CONNECTED", connectSeconds);
}

}  // namespace
}  // namespace zuduzer::bench

int main(int argc, char** argv) {
  if (!zuduzer::bench::PrepareFleetProcess()) return 1;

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
