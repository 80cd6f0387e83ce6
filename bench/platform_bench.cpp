// Figures of the real platform: processor use of an idle scan loop on a pseudo-terminal, the
// accuracy of DelayMs, and the bytes the front end sends to the terminal.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/linux/linux_clock.hpp"
#include "platform/linux/terminal.hpp"
#include "platform/terminal/screen_renderer.hpp"
#include "real_panel.hpp"

namespace zuduzer {
namespace {

using Steady = std::chrono::steady_clock;

using bench::ThreadCpuSeconds;

double ThreadUserSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
}

// What sleeping 1 ms at a time costs on this machine with nothing else done: the floor of any
// loop that yields for 1 ms per pass.
void BareSleepFloor() {
  double cpuStart = ThreadCpuSeconds();
  auto start = Steady::now();
  for (int i = 0; i < 2000; ++i) {
    timespec oneMs{0, 1000000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &oneMs, nullptr);
  }
  double wall = std::chrono::duration<double>(Steady::now() - start).count();
  std::printf("reference: bare 1 ms sleeps alone: %.2f %% of one core\n",
              100 * (ThreadCpuSeconds() - cpuStart) / wall);
}

void IdleLoop(Terminal& terminal, Console& console, LinuxClock& clock, TerminalKeyboard& keys) {
  const double seconds = 4;
  uint64_t passes = 0;
  double cpuStart = ThreadCpuSeconds();
  double userStart = ThreadUserSeconds();
  auto start = Steady::now();
  while (std::chrono::duration<double>(Steady::now() - start).count() < seconds) {
    LocalDateTime t = clock.LocalNow();
    char line[32];
    std::snprintf(line, sizeof line, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    console.WriteAt(30, 21, line);
    keys.KeyPressed();
    ++passes;
  }
  double wall = std::chrono::duration<double>(Steady::now() - start).count();
  double cpu = ThreadCpuSeconds() - cpuStart;
  double user = ThreadUserSeconds() - userStart;
  std::printf(
      "idle scan loop (clock line + key test): %.2f %% of one core (user %.2f %%), %.0f "
      "passes/s\n",
      100 * cpu / wall, 100 * user / wall, static_cast<double>(passes) / wall);
  (void)terminal;
}

void DelayAccuracy(LinuxClock& clock) {
  struct Run {
    int ms, samples;
  } runs[] = {{1, 400}, {5, 200}, {50, 40}, {500, 8}};
  for (const Run& run : runs) {
    std::vector<double> errorsMs;
    for (int i = 0; i < run.samples; ++i) {
      auto before = Steady::now();
      clock.DelayMs(run.ms);
      double took = std::chrono::duration<double, std::milli>(Steady::now() - before).count();
      errorsMs.push_back(took - run.ms);
    }
    std::sort(errorsMs.begin(), errorsMs.end());
    double median = errorsMs[errorsMs.size() / 2];
    double p99 = errorsMs[std::min(errorsMs.size() - 1, errorsMs.size() * 99 / 100)];
    std::printf("DelayMs(%d): error median %.3f ms, 99th percentile %.3f ms (%d samples)\n", run.ms,
                median, p99, run.samples);
  }
  // A sequence of short delays, as a sound effect makes them.
  auto before = Steady::now();
  for (int i = 0; i < 200; ++i) clock.DelayMs(5);
  double took = std::chrono::duration<double, std::milli>(Steady::now() - before).count();
  std::printf("200 x DelayMs(5): %.1f ms (%.2f %% long)\n", took, 100 * (took - 1000) / 1000);
}

void BytesSent() {
  auto frame = [](const Console& con) { return ScreenFrame{&con.AllCells(), 1, 1, false, true}; };
  Console blank;
  ScreenRenderer renderer;
  size_t blankRepaint = renderer.Render(frame(blank)).size();
  Console con = blank;
  con.Put(40, 12, Cell{'X', 0x0F});
  size_t oneCell = renderer.Render(frame(con)).size();

  // A panel-like screen: every row text in two colour runs, box characters on some rows.
  Console panel;
  for (int row = 1; row <= 25; ++row) {
    panel.TextColor(static_cast<Colour>(row % 15 + 1));
    panel.TextBackground(static_cast<Colour>(row % 3));
    panel.WriteAt(1, row, std::string(40, row % 4 ? static_cast<char>('a' + row) : '\xCD'));
    panel.TextColor(Colour::Yellow);
    panel.TextBackground(Colour::Red);
    panel.WriteAt(41, row, std::string(40, row % 2 ? '\xB1' : 'Z'));
  }
  ScreenRenderer fresh;
  size_t panelRepaint = fresh.Render(frame(panel)).size();

  Console worst;
  for (int i = 0; i < 2000; ++i) {
    worst.Put(i % 80 + 1, i / 80 + 1, Cell{0xDB, static_cast<uint8_t>(i % 2 ? 0x1E : 0x4A)});
  }
  ScreenRenderer again;
  size_t worstRepaint = again.Render(frame(worst)).size();
  std::printf(
      "bytes sent: one changed cell %zu; full repaint blank %zu, panel-like %zu, every cell a "
      "new colour %zu\n",
      oneCell, blankRepaint, panelRepaint, worstRepaint);
}

}  // namespace
}  // namespace zuduzer

int main() {
  using namespace zuduzer;
  BytesSent();
  bench::CapturedPty pty;
  Console console;
  Terminal terminal(console, pty.Slave(), pty.Slave());
  LinuxClock clock(terminal);
  TerminalKeyboard keys(terminal, clock);
  std::string error;
  if (!terminal.Start(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  IdleLoop(terminal, console, clock, keys);
  BareSleepFloor();
  DelayAccuracy(clock);
  terminal.Restore();
  return 0;
}
