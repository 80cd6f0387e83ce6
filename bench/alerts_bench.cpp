// The notify command and the relay outputs. Each figure beside its floor:
//   - a report to the changed output line (the horn on the fake GPIO device), against the floor
//     of any hand-over between two threads (an eventfd rung by one and polled by the other);
//   - an event to the notify command's start (tee copying its input into a FIFO), against the
//     same program started directly with posix_spawn;
//   - both parts' wake-ups at rest, over a few seconds with a point in alarm acknowledged;
//   - the DEMO panel's key-to-screen time with no notify command, with one that hangs until its
//     time limit, and with one that floods its output.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "annunciator/demo_scan.hpp"
#include "fakes/fake_gpio.hpp"
#include "fakes/fake_platform.hpp"
#include "platform/linux/gameport/gpio_outputs.hpp"
#include "platform/machine_time.hpp"
#include "real_panel.hpp"
#include "remote/notify/notifier.hpp"
#include "remote/outbox_hub.hpp"
#include "remote/outputs/relay_outputs.hpp"

namespace zuduzer::bench {
namespace {

constexpr int kSamples = 400;
constexpr int kSpawns = 100;
constexpr double kRestSeconds = 5;
constexpr int kRounds = 2;

struct Percentiles {
  double p50 = 0;
  double p99 = 0;
  double worst = 0;
};

Percentiles Of(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return {};
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.back()};
}

void Print(const char* what, const Percentiles& figure, const Percentiles& floor, double goalMs) {
  std::printf(
      "%s: median %.3f ms, p99 %.3f ms, worst %.3f ms (goal p99 %.0f ms: %s); floor median "
      "%.3f ms, p99 %.3f ms: p99 %.1f times the floor\n",
      what, figure.p50, figure.p99, figure.worst, goalMs, figure.p99 <= goalMs ? "met" : "MISSED",
      floor.p50, floor.p99, floor.p99 > 0 ? figure.p99 / floor.p99 : 0.0);
}

bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) == 1;
}

double MsBetween(uint64_t fromUs, uint64_t toUs) {
  return static_cast<double>(toUs - fromUs) / 1000.0;
}

template <typename What>
void Post(OutboxHub& hub, What what) {
  hub.Post(std::make_shared<const Report>(Report{MonotonicNowUs(), std::move(what)}));
}

void ScanBegins(OutboxHub& hub) {
  Post(hub, RunStarted{"DEMO", {}, false});
  Post(hub, PanelReady{});
}

// The floor: one thread rings an eventfd, another wakes in poll and rings back.
Percentiles HandOverFloor() {
  int there = eventfd(0, EFD_NONBLOCK);
  int back = eventfd(0, EFD_NONBLOCK);
  std::thread echo([&] {
    for (int i = 0; i < kSamples; ++i) {
      if (!WaitReadable(there, 5000)) return;
      eventfd_t v;
      eventfd_read(there, &v);
      eventfd_write(back, 1);
    }
  });
  std::vector<double> ms;
  for (int i = 0; i < kSamples; ++i) {
    uint64_t start = MonotonicNowUs();
    eventfd_write(there, 1);
    if (!WaitReadable(back, 5000)) break;
    ms.push_back(MsBetween(start, MonotonicNowUs()));
    eventfd_t v;
    eventfd_read(back, &v);
  }
  echo.join();
  close(there);
  close(back);
  return Of(ms);
}

void ReportToLine() {
  fake::FakeGpioState gpio{{fake::GpioChip(0, "bench", 32)}};
  OutputsSettings settings;
  settings.device = "gpiochip0";
  settings.lines[0] = "17";  // the horn
  std::string error;
  auto lines = MakeGpioOutputs(std::make_unique<fake::FakeGpio>(gpio), settings.Choice(), error);
  OutboxHub hub;
  RelayOutputs outputs(std::move(lines), hub.Attach());
  outputs.Start(nullptr);
  ScanBegins(hub);
  std::vector<double> ms;
  std::array<PanelState, kPointCount> all{};
  for (int i = 0; i < kSamples; ++i) {
    gpio.TakeOutputs();
    const PanelState to = i % 2 == 0 ? PanelState::Alarm : PanelState::Acknowledged;
    all[0] = to;
    const uint64_t horn = to == PanelState::Alarm ? 1 : 0;
    uint64_t start = MonotonicNowUs();
    Post(hub, PointChanged{1, PanelState::Normal, to, "BENCH", {}, all});
    // Until the line shows it: a wake for another change does not count.
    bool shown = false;
    while (!(shown = gpio.levels == horn) && WaitReadable(gpio.outputFd, 5000)) gpio.TakeOutputs();
    if (!shown) break;
    ms.push_back(MsBetween(start, MonotonicNowUs()));
  }
  outputs.Stop();
  Print("report to the changed output line (fake GPIO)", Of(ms), HandOverFloor(), 5);
}

// The floor: tee started directly, its input written, until the FIFO has it.
Percentiles SpawnFloor(const std::string& fifo, int reader) {
  std::vector<double> ms;
  const char* argv[] = {"/usr/bin/tee", fifo.c_str(), nullptr};
  for (int i = 0; i < kSpawns; ++i) {
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) break;
    uint64_t start = MonotonicNowUs();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    (void)!write(in[1], "x\n", 2);
    close(in[1]);
    char buffer[256];
    if (WaitReadable(reader, 5000) && read(reader, buffer, sizeof buffer) > 0)
      ms.push_back(MsBetween(start, MonotonicNowUs()));
    waitpid(pid, nullptr, 0);
  }
  return Of(ms);
}

void EventToCommand() {
  fake::TempDir dir;
  const std::string fifo = (dir.Path() / "started").string();
  mkfifo(fifo.c_str(), 0600);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int keepOpen = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // no end of file between runs
  NotifySettings settings;
  settings.command = {"/usr/bin/tee", fifo};
  OutboxHub hub;
  Notifier notifier(settings, hub.Attach(), [](const std::string&, LogPriority) {});
  notifier.Start(nullptr);
  ScanBegins(hub);
  std::vector<double> ms;
  std::array<PanelState, kPointCount> all{};
  char buffer[4096];
  for (int i = 0; i < kSpawns; ++i) {
    uint64_t start = MonotonicNowUs();
    Post(hub, PointEvent{
                  static_cast<uint64_t>(i + 1), 1, EventKind::Alarm, KeySource::Auto, "BENCH", {}});
    if (!WaitReadable(reader, 5000)) break;
    ms.push_back(MsBetween(start, MonotonicNowUs()));
    while (read(reader, buffer, sizeof buffer) > 0) {
    }
    all[0] = i % 2 == 0 ? PanelState::Alarm : PanelState::Normal;
    Post(hub, PointChanged{1, PanelState::Normal, all[0], "BENCH", {}, all});
  }
  notifier.Stop();
  Print("event to the notify command's start", Of(ms), SpawnFloor(fifo, reader), 50);
  close(keepOpen);
  close(reader);
}

// The voluntary context switches of the threads called name, over the seconds.
uint64_t WakeUps(const char* name, double seconds, const std::function<void()>& during) {
  auto count = [&] {
    uint64_t switches = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string taskName;
      std::getline(comm, taskName);
      if (taskName == name) switches += UsageOfTask(task.path()).switches;
    }
    return switches;
  };
  uint64_t before = count();
  during();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return count() - before;
}

void AtRest() {
  fake::TempDir dir;
  OutboxHub hub;
  NotifySettings settings;
  settings.command = {"/bin/true"};
  Notifier notifier(settings, hub.Attach(), [](const std::string&, LogPriority) {});
  OutputsSettings outputsSettings;
  outputsSettings.device = "file:" + (dir.Path() / "relays").string();
  std::string error;
  RelayOutputs outputs(MakeOutputLines(outputsSettings.Choice(), error), hub.Attach());
  notifier.Start(nullptr);
  outputs.Start(nullptr);
  ScanBegins(hub);
  std::array<PanelState, kPointCount> all{};
  all[0] = PanelState::Acknowledged;
  Post(hub, PointChanged{1, PanelState::Normal, PanelState::Acknowledged, "BENCH", {}, all});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the command has run
  uint64_t notify = WakeUps("zuduzer-notify", kRestSeconds, [] {});
  uint64_t relays = WakeUps("zuduzer-outputs", kRestSeconds, [] {});
  std::printf(
      "at rest (a point acknowledged): the notify command's thread woke %llu times in %.0f s, the "
      "relay outputs' %llu times (floor 0)\n",
      static_cast<unsigned long long>(notify), kRestSeconds,
      static_cast<unsigned long long>(relays));
  notifier.Stop();
  outputs.Stop();
}

enum class Command { None, Hangs, Floods };

void KeyToScreen(Command command, const char* label) {
  fake::TempDir dir;
  OutboxHub hub;
  OutboxQueue* queue = command != Command::None ? &hub.Attach() : nullptr;
  RealPanel panel(false, queue != nullptr ? &hub : nullptr);
  panel.PreparePanel(true);
  std::unique_ptr<Notifier> notifier;
  if (queue != nullptr) {
    NotifySettings settings;
    settings.command = command == Command::Hangs ? std::vector<std::string>{"/bin/sleep", "1000"}
                                                 : std::vector<std::string>{"/usr/bin/yes"};
    settings.timeoutUs = 5000000;
    settings.events |= KindBit(NotifyKind::Acknowledged) | KindBit(NotifyKind::Return) |
                       KindBit(NotifyKind::Reset);
    settings.stopGraceUs = 100000;
    notifier = std::make_unique<Notifier>(settings, *queue, [](const std::string&, LogPriority) {});
    notifier->Start(nullptr);
    panel.ctx->outbox->OnRunStart("DEMO");
    panel.ctx->outbox->OnPanelReady();
  }
  std::thread driver([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Latencies toScreen = TimeAlarmCycles(panel.pty, kRounds);
    toScreen.Print(label, 20);
    panel.pty.Send("q");
  });
  RunDemoScan(*panel.ctx);
  driver.join();
  if (notifier) {
    panel.ctx->outbox->OnRunEnd(0);
    notifier->Stop();
  }
  panel.terminal.Restore();
}

}  // namespace
}  // namespace zuduzer::bench

int main() {
  using namespace zuduzer::bench;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The panel's log lines would mix with the figures.
  if (std::freopen("/dev/null", "w", stderr) == nullptr) return 1;
  ReportToLine();
  EventToCommand();
  AtRest();
  KeyToScreen(Command::None, "DEMO key to code on the terminal, no notify command");
  KeyToScreen(Command::Hangs, "DEMO key to code, a notify command that hangs to its limit");
  KeyToScreen(Command::Floods, "DEMO key to code, a notify command that floods its output");
  return 0;
}
