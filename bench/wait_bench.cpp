// How the panel waits, on the real Linux platform in a pseudo-terminal (release build):
//  - processor use and wake-ups at rest of the real binary: DEMO, ALARM on the simulator file and
//    on contacts from sensors on a broker (a mosquitto of its own on a Unix socket), the title
//    screen's last loop, the set-up menu waiting for a key; and, in this process, ALARM on a
//    virtual SDL joystick and on GPIO lines of the tests' fake GPIO device;
//  - how fast a digit key, a change of the simulator file, a sensor's message, a GPIO line and a
//    joystick axis reach the screen;
//  - what each piece of news costs the real binary: processor and wake-ups per key under 1,000
//    keys a second (DEMO and ALARM), per save of the simulator file under 100 saves a second;
//  - a pass of ALARM with four open inputs: its real time and its processor use.
// Every figure comes with the same run's floor (bench/baseline/floor.c), in the same kind of
// pseudo-terminal: a program that sleeps in a read of its terminal and answers each key with
// "AL" (its processor use at rest, and its key-to-screen time, which is the terminal's and the
// machine's own share of every latency), one that blinks a label with a 250 ms timer, and one
// that watches the simulator file with inotify and answers each save with "AL". The machine's
// load average is printed with them.
//
// ZUDUZER_BENCH_BINARY names another build of the program to measure the same way (an older one,
// for a figure before a change); ZUDUZER_BENCH_REST_S sets the seconds of each rest (30) and
// ZUDUZER_BENCH_NEWS_S those of each stream of news (10).
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "annunciator/live_scan.hpp"
#include "broker/test_broker.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_gpio.hpp"
#include "fakes/fake_platform.hpp"
#include "platform/emulated_game_port.hpp"
#include "platform/linux/gameport/gpio_contacts.hpp"
#include "platform/linux/state_log.hpp"
#include "real_panel.hpp"

namespace zuduzer::bench {
namespace {

using e2e::TerminalSession;

double RestSeconds() {
  const char* text = std::getenv("ZUDUZER_BENCH_REST_S");
  return text != nullptr ? std::atof(text) : 30.0;
}

std::string Binary() {
  const char* text = std::getenv("ZUDUZER_BENCH_BINARY");
  return text != nullptr ? text : ZUDUZER_BINARY;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

// Processor time and wake-ups of every thread of a process.
ThreadUsage UsageOfProcess(pid_t pid) {
  ThreadUsage total;
  std::error_code ignored;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
    ThreadUsage usage = UsageOfTask(task.path());
    total.cpuSeconds += usage.cpuSeconds;
    total.switches += usage.switches;
  }
  return total;
}

// The child at rest over the rest seconds, its output read meanwhile as a terminal would: the
// whole process, and its main thread (the panel's) in panel when given.
Rest MeasureChild(TerminalSession& term, Rest* panel = nullptr) {
  std::string mainTask =
      "/proc/" + std::to_string(term.Pid()) + "/task/" + std::to_string(term.Pid());
  ThreadUsage start = UsageOfProcess(term.Pid()), panelStart = UsageOfTask(mainTask);
  auto begin = Steady::now();
  term.WaitFor([] { return false; }, static_cast<int>(RestSeconds() * 1000));
  ThreadUsage end = UsageOfProcess(term.Pid()), panelEnd = UsageOfTask(mainTask);
  double wall = std::chrono::duration<double>(Steady::now() - begin).count();
  if (panel != nullptr) {
    *panel = Rest{100 * (panelEnd.cpuSeconds - panelStart.cpuSeconds) / wall,
                  static_cast<double>(panelEnd.switches - panelStart.switches) / wall};
  }
  return Rest{100 * (end.cpuSeconds - start.cpuSeconds) / wall,
              static_cast<double>(end.switches - start.switches) / wall};
}

void PrintRest(const char* what, const Rest& rest, const Rest& baseline) {
  std::printf(
      "%s at rest: %.4f %% of one core, %.1f wake-ups/s (%.1f a minute) over %.0f s (goal under "
      "0.1 %%: %s; baseline %.4f %%, %.1f/s; load %s)\n",
      what, rest.cpuPercent, rest.wakeupsPerSecond, 60 * rest.wakeupsPerSecond, RestSeconds(),
      rest.cpuPercent < 0.1 ? "met" : "MISSED", baseline.cpuPercent, baseline.wakeupsPerSecond,
      LoadAverage().c_str());
}

void PrintLatencies(const char* what, Latencies& program, double goalMs, double baselineMs) {
  program.Print(what, goalMs);
  std::sort(program.ms.begin(), program.ms.end());
  if (program.ms.empty()) return;
  double median = program.ms[program.ms.size() / 2];
  std::printf("  baseline key to screen %.2f ms: %.1f times the baseline (load %s)\n", baselineMs,
              median / baselineMs, LoadAverage().c_str());
}

bool Shows(const TerminalSession& term, int col, int row, std::string_view text) {
  return term.Text(col, row, static_cast<int>(text.size())) == text;
}

// Enter, again while the prompt stays: a key typed while the program clears its buffer is lost.
bool PressEnterAt(TerminalSession& term, int col, int row, std::string_view text) {
  if (!term.WaitFor([&] { return Shows(term, col, row, text); }, 60000)) return false;
  for (int tries = 0; tries < 10; ++tries) {
    term.Send("\r");
    if (term.WaitFor([&] { return !Shows(term, col, row, text); }, 3000)) return true;
  }
  return false;
}

void Fail(TerminalSession& term, const char* what) {
  std::fprintf(stderr, "wait_bench: %s; the screen:\n", what);
  for (int row = 1; row <= 25; ++row) std::fprintf(stderr, "%s\n", term.Text(1, row, 80).c_str());
  std::exit(1);
}

// Quiet settings (no sound styles, no voice, no recording) and eight legends.
void WriteQuietFiles(const fake::TempDir& dir) {
  dir.Write("SETUP.DAT", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
  std::string legends;
  for (int point = 1; point <= 8; ++point) legends += "POINT " + std::to_string(point) + "\r\n";
  dir.Write("LEGEND.DAT", legends);
}

// Whether a point's code cell on the panel (points 1 to 4 left, 5 to 8 right, rows 8 to 14)
// shows code.
std::function<bool()> CodeShows(const TerminalSession& term, int point, std::string_view code) {
  int col = point <= 4 ? 16 : 54, row = 8 + 2 * ((point - 1) % 4);
  return [&term, col, row, code] { return Shows(term, col, row, code); };
}

// The thresholds midway between the readings of WIRING.md's network, for every input.
std::string Thresholds() {
  std::string text;
  for (int input = 0; input < 4; ++input) text += "197\r\n456\r\n715\r\n";
  return text;
}

// From the first prompt to the scanning panel, which is then left to settle.
void StartPanel(TerminalSession& term, int readyColumn, int readyRow, std::string_view ready,
                int clockColumn) {
  if (!PressEnterAt(term, 1, 24, "<< Press ENTER >>")) Fail(term, "no start prompt");
  if (!PressEnterAt(term, readyColumn, readyRow, ready)) Fail(term, "no ready box");
  if (!term.WaitFor([&] { return Shows(term, clockColumn, 21, "Date:"); }, 30000)) {
    Fail(term, "no scan");
  }
  term.WaitFor([] { return false; }, 2000);
}

// A floor program (echo, blink or sim FILE) in a pseudo-terminal of its own in dir.
std::unique_ptr<TerminalSession> StartFloor(const std::vector<std::string>& args,
                                            const fake::TempDir& dir) {
  auto term = std::make_unique<TerminalSession>(args, dir.Path(), 80, 25, FLOOR_BINARY);
  term->WaitFor([] { return false; }, 500);
  return term;
}

void StopFloor(TerminalSession& term) {
  kill(term.Pid(), SIGTERM);
  term.WaitExit(5000);
}

struct Baseline {
  Rest rest;
  Rest blink;
  double keyMs;
};

Baseline MeasureBaseline() {
  fake::TempDir dir;
  Baseline baseline{};
  {
    auto blinker = StartFloor({"blink"}, dir);
    baseline.blink = MeasureChild(*blinker);
    StopFloor(*blinker);
  }
  auto echo = StartFloor({"echo"}, dir);
  TerminalSession& term = *echo;
  baseline.rest = MeasureChild(term);
  std::vector<double> ms;
  for (int i = 0; i < 40; ++i) {
    term.Send("x");
    // A sample only from a cleared line: a floor that stopped answering would time nothing.
    if (!term.WaitFor([&] { return !Shows(term, 1, 1, "AL"); }, 1000)) continue;
    auto start = Steady::now();
    term.Send("y");
    if (term.WaitFor([&] { return Shows(term, 1, 1, "AL"); }, 1000)) ms.push_back(MsSince(start));
  }
  std::sort(ms.begin(), ms.end());
  baseline.keyMs = ms.empty() ? 0 : ms[ms.size() / 2];
  StopFloor(term);
  return baseline;
}

void DemoFigures(const Baseline& baseline) {
  fake::TempDir dir;
  WriteQuietFiles(dir);
  TerminalSession term({"--audio=none", "DEMO"}, dir.Path(), 80, 25, Binary());
  StartPanel(term, 12, 11, "********************** DEMO MODE", 14);
  PrintRest("DEMO (the blinking DEMO label shown)", MeasureChild(term), baseline.blink);

  Latencies toScreen;
  for (int round = 0; round < 5; ++round) {
    for (int point = 1; point <= 8; ++point) {
      std::string key(1, static_cast<char>('0' + point));
      auto shows = [&](std::string_view code) { return CodeShows(term, point, code); };
      auto start = Steady::now();
      term.Send(key);
      if (!term.WaitFor(shows("AL"), 300)) {
        // This press only armed the digit (see demo_bench): the next one sets the contact.
        start = Steady::now();
        term.Send(key);
        if (!term.WaitFor(shows("AL"), 2000)) {
          ++toScreen.missed;
          continue;
        }
      }
      toScreen.ms.push_back(MsSince(start));
      for (auto [press, code] : {std::pair{"a", "AA"}, {key.c_str(), "RN"}, {"r", "NO"}}) {
        for (int tries = 0; tries < 10 && !shows(code)(); ++tries) {
          term.WaitFor([] { return false; }, 50);
          term.Send(press);
          term.WaitFor(shows(code), 300);
        }
      }
    }
  }
  PrintLatencies("DEMO digit key to AL on the terminal", toScreen, 2, baseline.keyMs);
  term.Send("q");
  term.WaitExit(60000);
}

// The wiring of WIRING.md: RB 4.7 k always in circuit, RO 22 k and RE 47 k across the contacts.
constexpr int kOhms[4] = {4700, 26700, 51700, 73700};

std::string SimText(int openPoint) {
  std::string text;
  for (int input = 0; input < 4; ++input) {
    int combination = openPoint == 2 * input + 1 ? 1 : openPoint == 2 * input + 2 ? 2 : 0;
    text += std::to_string(kOhms[combination]) + "\n";
  }
  return text;
}

// As an editor saves it: a new file renamed over the old one.
void SaveSim(const fake::TempDir& dir, const std::string& text) {
  dir.Write("field.tmp", text);
  std::filesystem::rename(dir.Path() / "field.tmp", dir.Path() / "field.sim");
}

// Each round takes the eight points of the scanning ALARM panel through the cycle in turn:
// open(point) opens its contact, timed to AL on the terminal; A acknowledges, close(point)
// closes it again and R resets.
Latencies TimeFieldCycles(TerminalSession& term, int rounds, const std::function<void(int)>& open,
                          const std::function<void(int)>& close) {
  Latencies toScreen;
  for (int round = 0; round < rounds; ++round) {
    for (int point = 1; point <= 8; ++point) {
      auto shows = [&](std::string_view code) { return CodeShows(term, point, code); };
      term.WaitFor([] { return false; }, 100);
      auto start = Steady::now();
      open(point);
      if (!term.WaitFor(shows("AL"), 2000)) {
        ++toScreen.missed;
        close(point);
        continue;
      }
      toScreen.ms.push_back(MsSince(start));
      for (int tries = 0; tries < 10 && !shows("AA")(); ++tries) {
        term.Send("a");
        term.WaitFor(shows("AA"), 300);
      }
      close(point);
      term.WaitFor(shows("RN"), 2000);
      for (int tries = 0; tries < 10 && !shows("NO")(); ++tries) {
        term.Send("r");
        term.WaitFor(shows("NO"), 300);
      }
    }
  }
  return toScreen;
}

// ALARM on the simulator file field.sim in dir, every input closed, its scan loop running.
std::unique_ptr<TerminalSession> StartAlarmOnSim(const fake::TempDir& dir) {
  WriteQuietFiles(dir);
  dir.Write("IOSET.DAT", Thresholds());
  dir.Write("field.sim", SimText(0));
  auto term = std::make_unique<TerminalSession>(
      std::vector<std::string>{"--audio=none", "--gameport=sim:field.sim", "ALARM"}, dir.Path(), 80,
      25, Binary());
  StartPanel(*term, 12, 13, "Ready To Activate", 16);
  return term;
}

void AlarmSimFigures(const Baseline& baseline) {
  fake::TempDir dir;
  std::unique_ptr<TerminalSession> panel = StartAlarmOnSim(dir);
  TerminalSession& term = *panel;
  PrintRest("ALARM on sim:FILE (nothing on screen blinks)", MeasureChild(term), baseline.rest);

  Latencies toScreen = TimeFieldCycles(
      term, 5, [&](int point) { SaveSim(dir, SimText(point)); },
      [&](int) { SaveSim(dir, SimText(0)); });
  PrintLatencies("ALARM simulator file change to AL on the terminal", toScreen, 10, baseline.keyMs);
  term.Send("q");
  term.WaitExit(60000);
}

// ALARM on eight contacts from sensors on a broker (--gameport=mqtt): a real mosquitto on a Unix
// socket in the run's directory, each sensor's "true" (closed) retained on its topic.
void AlarmMqttFigures(const Baseline& baseline) {
  if (!broker::MosquittoInstalled()) {
    std::printf("ALARM on --gameport=mqtt: no mosquitto on this machine\n");
    return;
  }
  fake::TempDir dir;
  WriteQuietFiles(dir);
  dir.Write("IOSET.DAT", Thresholds());
  std::filesystem::create_directory(dir.Path() / "broker");
  broker::TestBroker broker(dir.Path() / "broker");
  if (!broker.Start()) {
    std::printf("ALARM on --gameport=mqtt: the broker did not start\n");
    return;
  }
  std::string config = "[mqtt]\nbroker = \"" + broker.Url() + "\"\nprefix = \"bench/panel\"\n";
  broker::TestSubscriber sensors(broker.Socket(), "sensors", {});
  auto topic = [](int point) { return "bench/sensor/" + std::to_string(point); };
  for (int point = 1; point <= 8; ++point) {
    config += "[mqtt.contact." + std::to_string(point) + "]\ntopic = \"" + topic(point) + "\"\n";
    sensors.Publish(topic(point), "true", true);
  }
  dir.Write("zuduzer.conf", config);
  fake::TempDir state;
  setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
  TerminalSession term({"--audio=none", "--config=" + (dir.Path() / "zuduzer.conf").string(),
                        "--gameport=mqtt", "ALARM"},
                       dir.Path(), 80, 25, Binary());
  unsetenv("XDG_STATE_HOME");
  StartPanel(term, 12, 13, "Ready To Activate", 16);
  for (int point = 1; point <= 8; ++point) {
    if (!term.WaitFor(CodeShows(term, point, "NO"), 10000)) Fail(term, "a sensor not heard");
  }
  Rest panel{};
  Rest process = MeasureChild(term, &panel);
  PrintRest("ALARM on --gameport=mqtt, the panel's thread (nothing on screen blinks)", panel,
            baseline.rest);
  PrintRest("ALARM on --gameport=mqtt, the whole process (the broker client's thread too)", process,
            baseline.rest);

  Latencies toScreen = TimeFieldCycles(
      term, 2, [&](int point) { sensors.Publish(topic(point), "false", true); },
      [&](int point) { sensors.Publish(topic(point), "true", true); });
  PrintLatencies("ALARM sensor message to AL on the terminal", toScreen, 10, baseline.keyMs);
  term.Send("q");
  term.WaitExit(60000);
  broker.Stop();
}

double NewsSeconds() {
  const char* text = std::getenv("ZUDUZER_BENCH_NEWS_S");
  return text != nullptr ? std::atof(text) : 10.0;
}

// What each piece of news cost a process: processor and wake-ups.
struct PerNews {
  double cpuUs;
  double wakeups;
};

// Makes news (make(i) for the i-th) perSecond on a thread of its own while the terminal's output
// is read, and shares the child's processor time and wake-ups out over the news made.
PerNews MeasureNews(TerminalSession& term, int perSecond, const std::function<void(int)>& make) {
  std::atomic<bool> running{true};
  int made = 0;
  ThreadUsage start = UsageOfProcess(term.Pid());
  std::thread maker([&] {
    auto next = Steady::now();
    for (; running; ++made) {
      make(made);
      next += std::chrono::microseconds(1000000 / perSecond);
      std::this_thread::sleep_until(next);
    }
  });
  term.WaitFor([] { return false; }, static_cast<int>(NewsSeconds() * 1000));
  running = false;
  maker.join();
  term.WaitFor([] { return false; }, 300);  // the last news taken in
  ThreadUsage end = UsageOfProcess(term.Pid());
  double count = std::max(made, 1);
  return PerNews{1e6 * (end.cpuSeconds - start.cpuSeconds) / count,
                 static_cast<double>(end.switches - start.switches) / count};
}

void PrintPerNews(const char* what, const PerNews& panel, const PerNews& floor) {
  double cpu = panel.cpuUs / std::max(floor.cpuUs, 0.001);
  double wakeups = panel.wakeups / std::max(floor.wakeups, 0.001);
  std::printf(
      "%s: %.1f us of processor and %.2f wake-ups each; the floor %.1f us and %.2f: %.2fx and "
      "%.2fx (goal within 2x: %s; load %s)\n",
      what, panel.cpuUs, panel.wakeups, floor.cpuUs, floor.wakeups, cpu, wakeups,
      cpu <= 2 && wakeups <= 2 ? "met" : "MISSED", LoadAverage().c_str());
}

// Keys that no loop takes as a command (no digit either).
void SendIgnoredKey(TerminalSession& term, int i) {
  static constexpr std::string_view kKeys = "zyjkuw";
  term.Send(kKeys.substr(static_cast<size_t>(i) % kKeys.size(), 1));
}

// Saves of the simulator file that change only the count of input 1 (still within the contact's
// closed band): each save changes row 2 and nothing else.
void SaveChangedCount(const fake::TempDir& dir, int i) {
  SaveSim(dir, (i % 2 == 0 ? "5700\n" : "4700\n") + SimText(0).substr(5));
}

void NewsFigures() {
  constexpr int kKeysPerSecond = 1000, kSavesPerSecond = 100;
  PerNews echoFloor{}, simFloor{};
  {
    fake::TempDir dir;
    auto echo = StartFloor({"echo"}, dir);
    echoFloor = MeasureNews(*echo, kKeysPerSecond, [&](int i) { SendIgnoredKey(*echo, i); });
    StopFloor(*echo);
    dir.Write("field.sim", SimText(0));
    auto sim = StartFloor({"sim", "field.sim"}, dir);
    simFloor = MeasureNews(*sim, kSavesPerSecond, [&](int i) { SaveChangedCount(dir, i); });
    StopFloor(*sim);
  }
  {
    fake::TempDir dir;
    WriteQuietFiles(dir);
    TerminalSession term({"--audio=none", "DEMO"}, dir.Path(), 80, 25, Binary());
    StartPanel(term, 12, 11, "********************** DEMO MODE", 14);
    PrintPerNews("DEMO per key at 1,000 keys/s",
                 MeasureNews(term, kKeysPerSecond, [&](int i) { SendIgnoredKey(term, i); }),
                 echoFloor);
    term.Send("q");
    term.WaitExit(60000);
  }
  fake::TempDir dir;
  std::unique_ptr<TerminalSession> panel = StartAlarmOnSim(dir);
  TerminalSession& term = *panel;
  PrintPerNews("ALARM on sim:FILE per key at 1,000 keys/s",
               MeasureNews(term, kKeysPerSecond, [&](int i) { SendIgnoredKey(term, i); }),
               echoFloor);
  PrintPerNews("ALARM on sim:FILE per save at 100 saves/s",
               MeasureNews(term, kSavesPerSecond, [&](int i) { SaveChangedCount(dir, i); }),
               simFloor);
  term.Send("q");
  term.WaitExit(60000);
}

void MenuFigures(const Baseline& baseline) {
  fake::TempDir dir;
  TerminalSession term({"--audio=none", "MENU"}, dir.Path(), 80, 25, Binary());
  if (!PressEnterAt(term, 1, 24, "<< Press ENTER >>")) Fail(term, "no start prompt");
  // The last loop has begun once the prompt changes colour pass after pass: its tunes are over.
  if (!term.WaitFor([&] { return Shows(term, 32, 18, "Please Press Enter"); }, 180000)) {
    Fail(term, "no title prompt");
  }
  auto giveUp = Steady::now() + std::chrono::minutes(3);
  for (int changes = 0, last = term.Cell(32, 18).fg; changes < 6;) {
    if (Steady::now() > giveUp) Fail(term, "the title prompt keeps its colour");
    bool changed = term.WaitFor([&] { return term.Cell(32, 18).fg != last; }, 400);
    changes = changed ? changes + 1 : 0;
    last = term.Cell(32, 18).fg;
  }
  PrintRest("title screen's last loop (a new prompt colour each pass)", MeasureChild(term),
            baseline.rest);

  term.Send("\r");
  if (!PressEnterAt(term, 22, 22, " PRESS <ENTER>  When You are READY! ")) {
    Fail(term, "no caution prompt");
  }
  if (!term.WaitFor([&] { return Shows(term, 28, 19, "  Choose(H,L,S,A,E,or Q)  "); }, 60000)) {
    Fail(term, "no set-up menu");
  }
  term.WaitFor([] { return false; }, 2000);
  PrintRest("set-up menu waiting for a key", MeasureChild(term), baseline.rest);
  term.Send("q");
  term.WaitExit(30000);
}

// ALARM on a virtual joystick, in this process: its processor use at rest and how fast an axis
// change reaches row 2 as the new count.
void JoystickFigures() {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    std::printf("ALARM on a virtual joystick: no SDL joystick support (%s)\n", SDL_GetError());
    return;
  }
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 4, 0);
  SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  if (joystick == nullptr) {
    std::printf("ALARM on a virtual joystick: cannot attach one (%s)\n", SDL_GetError());
    return;
  }
  // Every axis at 4.7 k, the wiring's contacts closed (77 reads); axis 0 moves to 14.85 k (188
  // reads, still below the first threshold) and back: every digit of its count on row 2 changes.
  constexpr int kRestAxis = -29688, kMovedAxis = -23036;
  for (int axis = 0; axis < 4; ++axis) SDL_JoystickSetVirtualAxis(joystick, axis, kRestAxis);
  {
    RealPanel panel("joystick:" + std::to_string(index), "");
    panel.Write("IOSET.DAT", Thresholds());
    panel.PreparePanel(false);
    std::thread driver([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      Rest rest = MeasureRest(panel, RestSeconds());
      std::printf(
          "ALARM on a virtual joystick (no device file: a pass every %.0f ms) at rest: %.4f %% "
          "of one core, %.1f wake-ups/s over %.0f s (load %s)\n",
          kJoystickPassUs / 1000.0, rest.cpuPercent, rest.wakeupsPerSecond, RestSeconds(),
          LoadAverage().c_str());
      Latencies toScreen;
      for (int i = 0; i < 40; ++i) {
        SDL_JoystickSetVirtualAxis(joystick, 0, kRestAxis);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        size_t mark = panel.pty.Mark();
        auto start = Steady::now();
        SDL_JoystickSetVirtualAxis(joystick, 0, kMovedAxis);
        if (panel.pty.WaitFor("188", mark, 1000)) {
          toScreen.ms.push_back(MsSince(start));
        } else {
          ++toScreen.missed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      toScreen.Print("ALARM joystick axis change to the new count on row 2", 20);
      PressUntil(panel.pty, "q", "Thanks", 10);
    });
    RunLiveScan(*panel.ctx);
    driver.join();
    panel.terminal.Restore();
  }
  SDL_JoystickClose(joystick);
  SDL_JoystickDetachVirtual(index);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// ALARM on eight GPIO lines of the fake device, in this process: the panel's thread at rest, and
// how fast a line's change reaches the terminal as AL.
void GpioFigures(const Baseline& baseline) {
  fake::FakeGpioState gpio{std::vector{fake::GpioChip(0, "bench", 8)}};
  RealPanel panel([&](Clock& clock, std::string& why) {
    ContactSettings::Gpio settings;
    settings.chip = "gpiochip0";
    settings.lines = {"0", "1", "2", "3", "4", "5", "6", "7"};
    return MakeGpioGamePort(std::make_unique<fake::FakeGpio>(gpio), settings, clock,
                            LogAt(LogPriority::Warning), why);
  });
  panel.Write("IOSET.DAT", Thresholds());
  panel.PreparePanel(false);
  std::thread driver([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    PrintRest("ALARM on GPIO lines (the fake device, in this process: the panel's thread)",
              MeasureRest(panel, RestSeconds()), baseline.rest);
    Latencies toScreen;
    for (int round = 0; round < 2; ++round) {
      for (int point = 1; point <= 8; ++point) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        size_t mark = panel.pty.Mark();
        auto start = Steady::now();
        gpio.SetActive(0xFF & ~(1u << (point - 1)));
        if (panel.pty.WaitFor("AL", mark, 2000)) {
          toScreen.ms.push_back(MsSince(start));
        } else {
          ++toScreen.missed;
        }
        PressUntil(panel.pty, "a", "AA", 10);
        mark = panel.pty.Mark();
        gpio.SetActive(0xFF);
        panel.pty.WaitFor("RN", mark, 2000);
        PressUntil(panel.pty, "r", "NO", 10);
      }
    }
    PrintLatencies("ALARM GPIO line change to AL on the terminal", toScreen, 10, baseline.keyMs);
    PressUntil(panel.pty, "q", "Thanks", 10);
  });
  RunLiveScan(*panel.ctx);
  driver.join();
  panel.terminal.Restore();
}

// Passes of ALARM's port reads with four open inputs, in this process: each read loop runs to
// its 65535 reads, as on the PC.
void OpenInputsFigures() {
  RealPanel panel("sim", "open\nopen\nopen\nopen\n");
  panel.PreparePanel(false);
  constexpr int kPasses = 4;
  ThreadUsage start = UsageOfThread(panel.loopThread);
  auto begin = Steady::now();
  for (int pass = 0; pass < kPasses; ++pass) ReadGamePort(*panel.ctx);
  double wall = std::chrono::duration<double>(Steady::now() - begin).count();
  ThreadUsage end = UsageOfThread(panel.loopThread);
  double cpu = end.cpuSeconds - start.cpuSeconds;
  std::printf(
      "ALARM pass with four open inputs: %.3f s of real time each, %.1f ms of processor each "
      "(%.2f %% of one core while it runs), %.0f wake-ups each (load %s)\n",
      wall / kPasses, 1000 * cpu / kPasses, 100 * cpu / wall,
      static_cast<double>(end.switches - start.switches) / kPasses, LoadAverage().c_str());
  panel.terminal.Restore();
}

}  // namespace
}  // namespace zuduzer::bench

// Arguments name the parts to run (demo, alarm, mqtt, menu, news, joystick, gpio, open); none runs
// them all.
int main(int argc, char** argv) {
  using namespace zuduzer::bench;
  std::vector<std::string> parts(argv + 1, argv + argc);
  auto wanted = [&](const char* part) {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
  };
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("measuring %s\n", Binary().c_str());
  Baseline baseline{};
  if (wanted("demo") || wanted("alarm") || wanted("mqtt") || wanted("menu") || wanted("gpio")) {
    baseline = MeasureBaseline();
    std::printf(
        "floor programs: sleeping in a read of its terminal %.4f %% of one core, %.1f "
        "wake-ups/s at rest, key to screen median %.3f ms; blinking a label %.4f %%, %.1f "
        "wake-ups/s (load %s)\n",
        baseline.rest.cpuPercent, baseline.rest.wakeupsPerSecond, baseline.keyMs,
        baseline.blink.cpuPercent, baseline.blink.wakeupsPerSecond, LoadAverage().c_str());
  }
  if (wanted("demo")) DemoFigures(baseline);
  if (wanted("alarm")) AlarmSimFigures(baseline);
  if (wanted("mqtt")) AlarmMqttFigures(baseline);
  if (wanted("menu")) MenuFigures(baseline);
  if (wanted("news")) NewsFigures();
  if (wanted("joystick")) JoystickFigures();
  if (wanted("gpio")) GpioFigures(baseline);
  if (wanted("open")) OpenInputsFigures();
  return 0;
}
