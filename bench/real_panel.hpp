// The panel's scan loops on the real Linux platform, for the benchmarks: the terminal front end
// on a pseudo-terminal whose output a second thread reads and searches, the real clock, files in
// a fresh directory, no sound, no printer. The driver thread types keys, waits for texts to reach
// the terminal and reads the processor time of the loop's own thread.
#pragma once

#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "annunciator/live_scan.hpp"
#include "annunciator/panel.hpp"
#include "config/legends.hpp"
#include "config/settings.hpp"
#include "context.hpp"
#include "host/linux_machine.hpp"
#include "outbox/outbox.hpp"
#include "platform/linux/gameport/game_port_backends.hpp"
#include "pty/pty_output.hpp"

namespace zuduzer::bench {

using Steady = std::chrono::steady_clock;

// Processor seconds, user and system, of the calling thread (RUSAGE_THREAD) or of the whole
// process (RUSAGE_SELF).
inline double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline double ThreadCpuSeconds() {
  return CpuSeconds(RUSAGE_THREAD);
}

inline double ProcessCpuSeconds() {
  return CpuSeconds(RUSAGE_SELF);
}

inline double MsSince(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// What a thread of this process has used: processor time (the scheduler's own count, to the
// nanosecond) and voluntary context switches, each of which is one sleep and its wake-up
// (preemptions by other programs are not counted).
struct ThreadUsage {
  double cpuSeconds = 0;
  uint64_t switches = 0;
};

// The usage of the thread whose /proc directory is task.
inline ThreadUsage UsageOfTask(const std::filesystem::path& task) {
  ThreadUsage usage;
  std::ifstream schedstat(task / "schedstat");
  uint64_t ns = 0;
  if (schedstat >> ns) usage.cpuSeconds = static_cast<double>(ns) / 1e9;
  std::ifstream status(task / "status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
      usage.switches += std::stoull(line.substr(line.find(':') + 1));
    }
  }
  return usage;
}

inline ThreadUsage UsageOfThread(pid_t tid) {
  return UsageOfTask("/proc/self/task/" + std::to_string(tid));
}

// The game port, with every trigger counted and timed: the live loop triggers the port four
// times a pass, so the triggers show the pace of the passes.
class CountedPort : public GamePort {
 public:
  explicit CountedPort(GamePort& inner) : inner_(inner) {}
  uint8_t Read() override { return inner_.Read(); }
  void Write(uint8_t value) override {
    auto now = Steady::now().time_since_epoch().count();
    auto last = lastTrigger_.exchange(now);
    if (last != 0 && now - last > longestGap_.load()) longestGap_.store(now - last);
    triggers_.fetch_add(1);
    inner_.Write(value);
  }
  void BeginTimedLoop() override { inner_.BeginTimedLoop(); }
  bool EndTimedLoop() override { return inner_.EndTimedLoop(); }

  uint64_t Triggers() const { return triggers_.load(); }
  // The longest time between two triggers since the last call, in ms (the first trigger after
  // the call starts the count).
  double TakeLongestGapMs() {
    lastTrigger_.store(0);
    auto gap = longestGap_.exchange(0);
    return std::chrono::duration<double, std::milli>(Steady::duration(gap)).count();
  }

 private:
  GamePort& inner_;
  std::atomic<uint64_t> triggers_{0};
  std::atomic<Steady::rep> lastTrigger_{0};
  std::atomic<Steady::rep> longestGap_{0};
};

// A pseudo-terminal of 80 x 25 whose output a reader thread collects.
class CapturedPty {
 public:
  CapturedPty() {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      std::perror("openpty");
      std::exit(1);
    }
    output_ = std::make_unique<pty::OutputCollector>(master_);
  }
  ~CapturedPty() {
    output_.reset();
    close(slave_);
    close(master_);
  }
  CapturedPty(const CapturedPty&) = delete;
  CapturedPty& operator=(const CapturedPty&) = delete;

  int Slave() const { return slave_; }
  void Send(std::string_view bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
  size_t Mark() { return output_->Mark(); }
  bool WaitFor(std::string_view text, size_t mark, int timeoutMs) {
    return output_->WaitFor(text, mark, timeoutMs);
  }

 private:
  int master_ = -1, slave_ = -1;
  std::unique_ptr<pty::OutputCollector> output_;
};

// Every object of a run of the panel, on the machine the program makes, made on the thread that
// runs the loop. With simFile the game port reads field.sim in the run's directory, which starts
// with every contact closed on the wiring of WIRING.md (or holds simText); with gamePort it is
// that backend, or what makeGamePort makes; else nothing answers the game port. With an outbox sink
// the platform is wrapped for the outbox, with remote keys accepted, as the program does for a
// remote part.
struct RealPanel {
  explicit RealPanel(bool simFile, OutboxSink* sink = nullptr)
      : RealPanel(simFile ? "sim" : "none", "4700\n4700\n4700\n4700\n", sink) {}
  RealPanel(const std::string& gamePortChoice, const std::string& simText,
            OutboxSink* sink = nullptr)
      : RealPanel(
            [&](Clock& clock, std::string& why) {
              std::string choice = gamePortChoice;
              if (choice == "sim") {
                Write("field.sim", simText);
                choice = "sim:" + (directory / "field.sim").string();
              }
              return MakeGamePort(choice, clock, why);
            },
            sink) {}
  // The game port that makeGamePort makes on the machine's clock.
  explicit RealPanel(const GamePortMaker& makeGamePort, OutboxSink* sink = nullptr)
      : directory(MakeDirectory()),
        machine(pty.Slave(), pty.Slave()),
        terminal(machine.terminal()),
        loopThread(gettid()) {
    std::string error, silentWhy;
    if (!machine.Open({directory, "none", "/dev/null"}, makeGamePort, error, silentWhy)) {
      std::fprintf(stderr, "platform: %s\n", error.c_str());
      std::exit(1);
    }
    counted = std::make_unique<CountedPort>(machine.gamePort());
    const Platform& base = machine.platform();
    platform =
        std::make_unique<Platform>(Platform{base.clock, base.console, base.keyboard, base.speaker,
                                            base.files, base.printer, *counted, base.supervisor});
    if (sink != nullptr) reporting = std::make_unique<ReportingPlatform>(*platform, true);
    ctx = std::make_unique<Context>(reporting ? reporting->Wrapped() : *platform);
    if (reporting) reporting->Attach(*ctx, *sink);
  }
  ~RealPanel() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }

  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(directory / name, std::ios::binary) << text;
  }

  // IOSET.DAT for the wiring of WIRING.md: midway between its readings on the emulated port.
  void WriteThresholds() const {
    std::string thresholds;
    for (int input = 0; input < 4; ++input) thresholds += "197\r\n456\r\n715\r\n";
    Write("IOSET.DAT", thresholds);
  }

  // The simulator file with one point's contact open (0: all closed), written through a
  // rename. RB 4.7 k is always in circuit, RO 22 k and RE 47 k across the contacts.
  void SetOpenPoint(int point) const {
    constexpr int kOhms[4] = {4700, 26700, 51700, 73700};
    std::string text;
    for (int input = 0; input < 4; ++input) {
      int combination = point == 2 * input + 1 ? 1 : point == 2 * input + 2 ? 2 : 0;
      text += std::to_string(kOhms[combination]) + "\n";
    }
    Write("field.tmp", text);
    std::filesystem::rename(directory / "field.tmp", directory / "field.sim");
  }

  // The panel as the entry leaves it before the scan loop: quiet settings (no alarm or reset
  // sound, no voice, no recording), eight legends, every point at rest.
  void PreparePanel(bool demo) {
    Write("SETUP.DAT", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
    std::string legends;
    for (int point = 1; point <= 8; ++point) legends += "POINT " + std::to_string(point) + "\r\n";
    Write("LEGEND.DAT", legends);
    std::string error;
    if (!terminal.Start(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    DrawPanelFrame(*ctx);
    LoadLegends(*ctx);
    DrawPanelGuides(*ctx);
    LoadSettings(*ctx);
    DrawInformationLine(*ctx, demo ? PanelMode::Demo : PanelMode::Alarm);
    DeriveRunSettings(*ctx, demo);
    ctx->flags.demoMode = demo ? 1 : 0;
    for (int k = 1; k <= kPointCount; ++k) {
      ctx->points[k].sequenceState = SequenceState::Normal;
      ctx->points[k].eventState = EventState::Idle;
    }
  }

  static std::filesystem::path MakeDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zuduzer-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::exit(1);
    return pattern;
  }

  std::filesystem::path directory;
  CapturedPty pty;
  LinuxMachine machine;
  Terminal& terminal;
  pid_t loopThread;
  std::unique_ptr<CountedPort> counted;
  std::unique_ptr<Platform> platform;
  std::unique_ptr<ReportingPlatform> reporting;
  std::unique_ptr<Context> ctx;
};

// The loop's processor use over seconds of wall time, in per cent of one core, and its wake-ups
// a second.
struct Rest {
  double cpuPercent;
  double wakeupsPerSecond;
};
inline Rest MeasureRest(const RealPanel& panel, double seconds) {
  ThreadUsage start = UsageOfThread(panel.loopThread);
  auto begin = Steady::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  ThreadUsage end = UsageOfThread(panel.loopThread);
  double wall = std::chrono::duration<double>(Steady::now() - begin).count();
  return Rest{100 * (end.cpuSeconds - start.cpuSeconds) / wall,
              static_cast<double>(end.switches - start.switches) / wall};
}
inline double IdleCpuPercent(const RealPanel& panel, double seconds) {
  return MeasureRest(panel, seconds).cpuPercent;
}

struct Latencies {
  std::vector<double> ms;
  int missed = 0;
  void Print(const char* what, double goalMs) {
    if (ms.empty()) {
      std::printf("%s: no sample reached the screen (%d missed)\n", what, missed);
      return;
    }
    std::sort(ms.begin(), ms.end());
    double median = ms[ms.size() / 2];
    double worst = ms.back();
    std::printf(
        "%s: median %.2f ms, 90th percentile %.2f ms, worst %.2f ms over %zu samples%s "
        "(goal %.0f ms: %s)\n",
        what, median, ms[ms.size() * 9 / 10], worst, ms.size(),
        missed ? (", " + std::to_string(missed) + " missed").c_str() : "", goalMs,
        worst < goalMs && missed == 0 ? "met" : "MISSED");
  }
};

// Presses key until text reaches the terminal, at most tries times; the number of presses, 0
// when the text never came. Some presses are lost by the sequence itself: an R keyed while a
// return is first shown finds the point not yet returned, and a digit keyed while its own point
// is shown finds the digit still armed or has its disarming undone by the loop.
inline int PressUntil(CapturedPty& pty, std::string_view key, std::string_view text, int tries) {
  for (int press = 1; press <= tries; ++press) {
    size_t mark = pty.Mark();
    pty.Send(key);
    if (pty.WaitFor(text, mark, 300)) return press;
  }
  return 0;
}

// The successful press's time to the text; negative when it never showed.
inline double PressTimed(CapturedPty& pty, std::string_view key, std::string_view text) {
  for (int press = 0; press < 10; ++press) {
    size_t mark = pty.Mark();
    auto start = Steady::now();
    pty.Send(key);
    if (pty.WaitFor(text, mark, 300)) return MsSince(start);
  }
  return -1;
}

// Each round takes the eight points of the scanning DEMO panel through the cycle in turn: the
// time from each key (digit, A, digit again, R) to its code on the terminal.
inline Latencies TimeAlarmCycles(CapturedPty& pty, int rounds) {
  Latencies toScreen;
  for (int round = 0; round < rounds; ++round) {
    for (char digit = '1'; digit <= '8'; ++digit) {
      std::string key(1, digit);
      for (auto [press, shows] :
           {std::pair{key.c_str(), "AL"}, {"a", "AA"}, {key.c_str(), "RN"}, {"r", "NO"}}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        double ms = PressTimed(pty, press, shows);
        if (ms < 0) {
          ++toScreen.missed;
        } else {
          toScreen.ms.push_back(ms);
        }
      }
    }
  }
  return toScreen;
}

// Runs ALARM's live loop on the simulator file with the wiring of WIRING.md and quiet settings,
// with drive(panel) on a thread of its own; the program's exit code.
template <typename Drive>
int RunLiveBench(Drive drive) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  RealPanel panel(true);
  panel.WriteThresholds();
  panel.PreparePanel(false);
  std::thread driver([&] { drive(panel); });
  RunLiveScan(*panel.ctx);
  driver.join();
  panel.terminal.Restore();
  return 0;
}

}  // namespace zuduzer::bench
