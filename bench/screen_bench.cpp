// The screen's own work, on the set-up menu as the program draws it: what the console, the
// timeline and the renderer cost per scan pass (the clock line written again as it stands) and
// per key (a pass that changes a cell), each beside the floor of the console writes alone; and the
// bytes the menu sends per blink phase in the plain form and in the short forms (repeats and
// erases), both read back through a terminal emulator, which must show the same cells.
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "config/setup_menu.hpp"
#include "fakes/console_emulator.hpp"
#include "fakes/fake_platform.hpp"
#include "platform/terminal/screen_renderer.hpp"
#include "platform/terminal/screen_timeline.hpp"

namespace zuduzer {
namespace {

using Steady = std::chrono::steady_clock;

Console::Cells MenuScreen() {
  fake::Fixture f;
  try {
    RunSetupMenu(f.ctx);  // drawn, it waits for a key that never comes
  } catch (const fake::ScriptExhausted&) {
  }
  return f.fake.console.AllCells();
}

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one;
  file >> one;
  return one;
}

// A pass of a scan loop: the clock line written (the same text but once a second), a key test
// that marks the screen and shows what is due. A key changes a cell of the menu's box.
struct Loop {
  Console console;
  ScreenTimeline timeline{console};
  ScreenRenderer renderer;
  uint64_t nowUs = 0;
  size_t bytes = 0;

  explicit Loop(const Console::Cells& screen, bool screenWork) : work(screenWork) {
    console.SetShape(CursorShape{14, 0});
    console.SetAllCells(screen);
    renderer.Resize(Console::kColumns, Console::kRows);
    Pass(false);
  }
  void Pass(bool key) {
    nowUs += 100;
    char clock[32];
    std::snprintf(clock, sizeof clock, "Date: Mon. 15 Jan 1990 %02d:%02d",
                  static_cast<int>(nowUs / 60000000 % 24), static_cast<int>(nowUs / 1000000 % 60));
    console.WriteAt(14, 21, clock);
    if (key) {
      keys ^= 1;
      console.WriteAt(30, 18, keys ? "*" : " ");
    }
    if (!work) return;
    timeline.Mark(nowUs);
    const ScreenSnapshot& shown = timeline.ShownAt(nowUs);
    bool blink = nowUs / 250000 % 2 == 0;
    bytes += renderer
                 .Render(ScreenFrame{&shown.cells, shown.cursorColumn, shown.cursorRow,
                                     shown.cursorVisible, blink, shown.changedRows})
                 .size();
  }
  bool work;
  int keys = 0;
};

// Nanoseconds per pass, the best of a few runs.
double NsPerPass(const Console::Cells& screen, bool work, bool key) {
  constexpr int kPasses = 200000;
  double best = 1e18;
  for (int run = 0; run < 5; ++run) {
    Loop loop(screen, work);
    auto start = Steady::now();
    for (int i = 0; i < kPasses; ++i) loop.Pass(key);
    double ns = std::chrono::duration<double, std::nano>(Steady::now() - start).count();
    best = std::min(best, ns / kPasses);
  }
  return best;
}

using Emulator = fake::ConsoleEmulator;

struct Phases {
  double bytesPerPhase = 0;
  std::vector<std::vector<uint32_t>> shown;  // the emulator's cells after each phase
  bool shortForms = false;
};

// The menu at rest for a few blink phases after its first paint.
Phases MenuPhases(const Console::Cells& screen, bool answerTheCheck) {
  constexpr int kPhases = 8;
  Emulator emu;
  ScreenRenderer renderer;
  emu.Feed(renderer.Start(Console::kRows));
  renderer.Resize(Console::kColumns, Console::kRows);
  int column = 0, row = 0;
  if (answerTheCheck && emu.Answer(column, row)) renderer.CursorReported(column, row);
  Phases phases;
  phases.shortForms = renderer.UsesShortForms();
  size_t bytes = 0;
  for (int phase = 0; phase <= kPhases; ++phase) {
    std::string frame = renderer.Render(ScreenFrame{&screen, 1, 1, false, phase % 2 == 0});
    emu.Feed(frame);
    if (phase > 0) bytes += frame.size();
    phases.shown.push_back(emu.Cells());
  }
  phases.bytesPerPhase = static_cast<double>(bytes) / kPhases;
  return phases;
}

}  // namespace
}  // namespace zuduzer

int main() {
  using namespace zuduzer;
  Console::Cells menu = MenuScreen();
  std::printf("load average %s\n", LoadAverage().c_str());

  Phases plain = MenuPhases(menu, false);
  Phases shortForms = MenuPhases(menu, true);
  bool same = plain.shown == shortForms.shown;
  std::printf(
      "menu at rest, bytes per blink phase: plain form %.0f, short forms %.0f (%.2fx the plain; "
      "the emulator took the short forms: %s; the same cells in every phase: %s; goal 600: %s)\n",
      plain.bytesPerPhase, shortForms.bytesPerPhase, shortForms.bytesPerPhase / plain.bytesPerPhase,
      shortForms.shortForms ? "yes" : "no", same ? "yes" : "NO",
      shortForms.bytesPerPhase <= 600 && same ? "met" : "not met");

  double floorPass = NsPerPass(menu, false, false);
  double pass = NsPerPass(menu, true, false);
  double floorKey = NsPerPass(menu, false, true);
  double key = NsPerPass(menu, true, true);
  std::printf(
      "screen work per scan pass (the clock line as it stands): %.0f ns, %.2fx the console "
      "writes alone (%.0f ns)\n",
      pass, pass / floorPass, floorPass);
  std::printf(
      "screen work per key (a pass that changes a cell): %.0f ns, %.2fx the console writes "
      "alone (%.0f ns)\n",
      key, key / floorKey, floorKey);
  return 0;
}
