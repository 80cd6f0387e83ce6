// The service's starts (release build), as the unit runs the panel: --unattended ALARM on a
// simulated field with IOSET.DAT and the default settings, the sound card looked for, a notify
// socket standing for the service manager. Each figure is the median of several starts:
//  - start to READY=1, the quick start (goal: 2 s at most), beside the full start that
//    unattended_start = "full" keeps (the way every start went before: 22 to 28 s);
//  - a SIGKILL of the scanning panel to READY=1 again, with the unit's RestartSec= between the
//    end and the new start (goal: 3 s at most);
//  - an ALARM without IOSET.DAT, to its exit (goal: 1 s at most).
// The machine's load average is printed with them.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"
#include "fakes/notify_listener.hpp"

namespace zuduzer::bench {
namespace {

using e2e::TerminalSession;
using Steady = std::chrono::steady_clock;

constexpr int kStarts = 7;
constexpr int kReadyWithinMs = 60000;

double MsSince(Steady::time_point begin) {
  return std::chrono::duration<double, std::milli>(Steady::now() - begin).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

// The unit's RestartSec= in seconds.
double RestartSeconds() {
  std::ifstream unit(std::string(ZUDUZER_SOURCE_DIR) + "/packaging/zuduzer-alarm.service.in");
  const std::regex setting(R"(^RestartSec=([0-9.]+)(ms|s)?\s*$)");
  for (std::string line; std::getline(unit, line);) {
    std::smatch match;
    if (std::regex_match(line, match, setting))
      return std::atof(match[1].str().c_str()) / (match[2] == "ms" ? 1000.0 : 1.0);
  }
  std::fprintf(stderr, "service_start_bench: the unit has no RestartSec=\n");
  std::exit(1);
}

// The unit's data directory: IOSET.DAT, the field and the configuration file.
struct ServiceData {
  explicit ServiceData(bool full, bool ioset = true) {
    if (ioset) {
      std::string thresholds;
      for (int input = 0; input < 4; ++input) thresholds += "197\r\n456\r\n715\r\n";
      dir.Write("IOSET.DAT", thresholds);
    }
    dir.Write("field.sim", "4700\n4700\n4700\n4700\n");
    dir.Write("zuduzer.conf", full ? "[panel]\nunattended_start = \"full\"\n" : "");
  }
  std::vector<std::string> Args() const {
    return {"--unattended", "--config=" + (dir.Path() / "zuduzer.conf").string(),
            "--directory=" + dir.Path().string(),
            "--gameport=sim:" + (dir.Path() / "field.sim").string(), "ALARM"};
  }
  fake::TempDir dir, state;
};

// Starts the panel on the manager's socket; the time to its READY=1, or -1.
double StartToReady(const ServiceData& data, fake::NotifyListener& manager,
                    std::unique_ptr<TerminalSession>& term) {
  const std::vector<std::pair<std::string, std::string>> env = {
      {"NOTIFY_SOCKET", manager.Path()}, {"XDG_STATE_HOME", data.state.Path().string()}};
  auto begin = Steady::now();
  term =
      std::make_unique<TerminalSession>(data.Args(), data.dir.Path(), 80, 25, ZUDUZER_BINARY, env);
  auto ready = [&] {
    for (const std::string& message : manager.Messages())
      if (message == "READY=1") return true;
    return false;
  };
  if (!term->WaitFor(ready, kReadyWithinMs)) return -1;
  return MsSince(begin);
}

void Fail(const char* what) {
  std::fprintf(stderr, "service_start_bench: %s\n", what);
  std::exit(1);
}

}  // namespace
}  // namespace zuduzer::bench

int main() {
  using namespace zuduzer::bench;
  const double restartS = RestartSeconds();
  std::vector<double> quick, killed, failed;
  for (int i = 0; i < kStarts; ++i) {
    ServiceData data(false);
    zuduzer::fake::NotifyListener manager, again;
    std::unique_ptr<TerminalSession> term;
    double readyMs = StartToReady(data, manager, term);
    if (readyMs < 0) Fail("the quick start never said READY=1");
    quick.push_back(readyMs);
    // The crash: the manager sees the end, waits RestartSec= and starts the unit again.
    auto killedAt = Steady::now();
    kill(term->Pid(), SIGKILL);
    term->WaitExit(5000);
    std::this_thread::sleep_for(std::chrono::duration<double>(restartS));
    double restartedMs = StartToReady(data, again, term);
    if (restartedMs < 0) Fail("the restart never said READY=1");
    killed.push_back(MsSince(killedAt));
    kill(term->Pid(), SIGTERM);
    term->WaitExit(5000);

    ServiceData missing(false, false);
    auto begin = Steady::now();
    TerminalSession failing(missing.Args(), missing.dir.Path());
    if (failing.WaitExit(10000) != 1) Fail("ALARM without IOSET.DAT did not end with status 1");
    failed.push_back(MsSince(begin));
  }
  ServiceData fullData(true);
  zuduzer::fake::NotifyListener fullManager;
  std::unique_ptr<TerminalSession> fullTerm;
  double fullMs = StartToReady(fullData, fullManager, fullTerm);
  if (fullMs < 0) Fail("the full start never said READY=1");

  std::printf("load average %s; medians of %d starts\n", LoadAverage().c_str(), kStarts);
  std::printf(
      "start to READY=1, quick start:          %7.0f ms (goal 2000 ms; the full start: "
      "%.0f ms)\n",
      Median(quick), fullMs);
  std::printf("SIGKILL to READY=1, RestartSec=%.1fs:    %7.0f ms (goal 3000 ms)\n", restartS,
              Median(killed));
  std::printf("ALARM without IOSET.DAT to its exit:    %7.0f ms (goal 1000 ms)\n", Median(failed));
  return 0;
}
