// One headless panel of a fleet, for the broker benchmarks: the fake platform's DEMO program paced
// to real time with its own outbox, broker client and client id, raising, acknowledging, clearing
// and resetting random alarms on a thread of its own. It stamps each event (a step of a point's
// sequence, numbered by seq from 1) as it is reported and keeps the last state it reported for
// each point.
#pragma once

#include <sys/resource.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "annunciator/demo_scan.hpp"
#include "annunciator/panel.hpp"
#include "context.hpp"
#include "fakes/fake_platform.hpp"
#include "outbox/outbox.hpp"
#include "remote/mqtt/mqtt_client.hpp"
#include "remote/outbox_hub.hpp"

namespace zuduzer::bench {

// For a process that runs hundreds of panels: its figures line by line, the clients' messages
// (connecting, connected, lost) away from them, and as many files as it may open, a connection
// each. False when stderr cannot be sent away.
inline bool PrepareFleetProcess() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (std::freopen("/dev/null", "w", stderr) == nullptr) return false;
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  return true;
}

class FleetPanel : public OutboxSink {
 public:
  using Steady = std::chrono::steady_clock;
  // The panels' virtual time moves on by this at each idle key test.
  static constexpr uint64_t kStepUs = 50000;
  // Between one panel's alarm cycles, on average.
  static constexpr double kMeanGapS = 10;

  // settings name the broker, the prefix and the client id; index seeds the panel's alarms.
  FleetPanel(int index, MqttSettings settings, Steady::time_point start)
      : start_(start), random_(static_cast<unsigned>(index) * 7919u + 1) {
    client_ = std::make_unique<MqttClient>(std::move(settings), "zuduzer", &queue_);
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
    if (std::holds_alternative<PointEvent>(report->what)) {
      eventTimes_.push_back(Steady::now());
      ++events_;
    }
    if (const auto* change = std::get_if<PointChanged>(&report->what))
      states_[static_cast<size_t>(change->point - 1)] = change->to;
    hub_.Post(std::move(report));
  }

  // Starts the client's thread and the panel's; both make their sockets in the network namespace
  // of the calling thread.
  void Start() {
    client_->Start(nullptr);
    thread_ = std::thread([this] { Run(); });
  }
  // From the driver: alarms begin, each panel's first within a gap from now.
  void StartAlarms() { alarmsFrom_ = Steady::now(); }
  void StopAlarms() { generating_ = false; }
  void End() { ending_ = true; }
  void Join() { thread_.join(); }
  // After Join: when each event was reported, by its seq from 1.
  const std::vector<Steady::time_point>& EventTimes() const { return eventTimes_; }
  // How many events the panel has reported so far.
  size_t EventCount() const { return events_; }
  // The state the panel last reported for point (1 to 8).
  PanelState State(int point) const { return states_[static_cast<size_t>(point - 1)]; }

 private:
  struct StopPanel {};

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

  Steady::time_point start_;
  std::mt19937 random_;
  fake::FakePlatform fake_;
  ReportingPlatform reporting_{fake_.platform, false};
  Context ctx_{reporting_.Wrapped()};
  OutboxHub hub_;
  OutboxQueue& queue_ = hub_.Attach();
  std::unique_ptr<MqttClient> client_;
  std::thread thread_;
  std::vector<Steady::time_point> eventTimes_;
  std::atomic<size_t> events_{0};
  std::array<std::atomic<PanelState>, kPointCount> states_{};
  std::atomic<bool> generating_{true};
  std::atomic<Steady::time_point> alarmsFrom_{Steady::time_point::max()};
  std::atomic<bool> ending_{false};
  uint64_t nextUs_ = 0;
  int step_ = 0;
  int point_ = 1;
};

}  // namespace zuduzer::bench
