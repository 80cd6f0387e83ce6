// A megabyte of random bytes typed into each run mode: the program takes it all without
// hanging, its memory stays bounded, and afterwards Q still ends it where it may (the panel
// with no contact in alarm, the set-up menu with a save). The bytes come from a new seed each
// run, or from ZUDUZER_FLOOD_SEED.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "e2e/modes.hpp"
#include "e2e/seed.hpp"

namespace zuduzer::e2e {
namespace {

constexpr size_t kFloodBytes = 1 << 20;
constexpr size_t kPieceBytes = 4096;
constexpr int kFloodMs = 60000;  // for one piece
// Memory the flood may add to what the program held before it (its key buffer holds what
// arrives during a sound).
constexpr long kMostGrowthKb = 16 * 1024;

// Random bytes without Q and q, which would end the run in the middle, and Ctrl-C, which ends
// it during a tune.
std::string Flood(uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes;
  bytes.reserve(kFloodBytes);
  while (bytes.size() < kFloodBytes) {
    auto byte = static_cast<char>(random() & 0xFF);
    if (byte != 'Q' && byte != 'q' && byte != '\x03') bytes.push_back(byte);
  }
  return bytes;
}

// Back to the set-up menu from wherever the flood left it: Enter leaves every option screen and
// ends each legend of the editor.
bool BackToMenu(ModeRun& run) {
  for (int tries = 0; tries < 60; ++tries) {
    if (run.Term().WaitFor([&] { return run.MenuShown(); }, 1500)) return true;
    run.Term().Send("\r");
  }
  return false;
}

// Every contact released and every point at rest: the flood's digits set DEMO contacts, and a
// point that stays acknowledged has its contact held, which its digit releases. Each key is
// pressed once the panel shows what the last one did, so that a slow panel is never sent a
// digit twice (which would hold its contact again).
bool BackToRest(ModeRun& run) {
  TerminalSession& term = run.Term();
  auto code = [&](int point) {
    auto [col, row] = CodeCell(point);
    return term.Text(col, row, 2);
  };
  auto shown = [&](std::string_view wanted) {
    for (int point = 1; point <= 8; ++point)
      if (code(point) == wanted) return point;
    return 0;
  };
  // Between the screens of a wipe, a code shows what is neither.
  auto readable = [&] {
    for (int point = 1; point <= 8; ++point) {
      const std::string shows = code(point);
      if (shows != "NO" && shows != "AL" && shows != "AA" && shows != "RN") return false;
    }
    return true;
  };
  auto noneShows = [&](std::string_view wanted) {
    return [&shown, wanted] { return shown(wanted) == 0; };
  };
  auto anyAway = [&] {
    for (int point = 1; point <= 8; ++point)
      if (code(point) != "NO") return true;
    return false;
  };
  for (int step = 0; step < 60; ++step) {
    if (!term.WaitFor(readable, kKeyTakenMs)) return false;
    if (shown("AL") != 0) {
      term.Send("a");
      term.WaitFor(noneShows("AL"), kKeyTakenMs);
    } else if (shown("RN") != 0) {
      term.Send("r");
      term.WaitFor(noneShows("RN"), kKeyTakenMs);
    } else if (int held = shown("AA"); held != 0 && run.mode() == Mode::Demo) {
      term.Send(std::to_string(held));
      term.WaitFor([&] { return code(held) != "AA"; }, kKeyTakenMs);
    } else if (shown("AA") != 0) {
      return false;  // held acknowledged without a contact to release
    } else if (!term.WaitFor(anyAway, 1000)) {
      return true;  // every point normal, and it stays so
    }
  }
  return false;
}

std::string FloodMode(const Mode& mode, uint32_t seed) {
  ModeRun run(mode);
  if (std::string problem = run.Start(); !problem.empty()) return problem + "\n" + run.Screen();
  TerminalSession& term = run.Term();
  const long before = PeakMemoryKb(term.Pid());
  const auto started = std::chrono::steady_clock::now();
  // In pieces over some seconds, so that the keys meet the program in many of its states.
  const std::string flood = Flood(seed);
  for (size_t at = 0; at < flood.size(); at += kPieceBytes) {
    if (!term.SendReading(std::string_view(flood).substr(at, kPieceBytes), kFloodMs))
      return "the flood was not taken within the time\n" + run.Screen();
    term.WaitFor([] { return false; }, 40);
  }
  const long after = PeakMemoryKb(term.Pid());
  std::printf("%s: the flood taken in %.1f s; peak memory %ld kB before, %ld kB after\n",
              ModeName(mode),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
              before, after);
  // The sanitizer's quarantine keeps freed memory for a while: the bound means nothing there.
  if (!kSanitized && after - before > kMostGrowthKb)
    return "memory grew from " + std::to_string(before) + " kB to " + std::to_string(after) + " kB";

  if (mode == Mode::Menu) {
    // Keys of the flood still in the program's buffer may open a screen after the menu showed:
    // a Q that lands there is back to the menu and again.
    bool saved = false;
    for (int tries = 0; tries < 10 && !saved; ++tries) {
      if (!BackToMenu(run)) return "no way back to the menu\n" + run.Screen();
      term.Send("Q");
      saved = term.WaitFor([&] { return Shows(term, 1, 3, "All Options Set and Saved"); }, 3000);
    }
    if (!saved) return "Q saves nothing\n" + run.Screen();
  } else {
    if (!BackToRest(run)) return "the points do not come to rest\n" + run.Screen();
    if (!PressUntil(term, "Q", [&] { return Shows(term, 1, 1, "Thanks for Using"); }))
      return "Q does not quit\n" + run.Screen();
  }
  if (int status = term.WaitExit(kGenerousMs); status != 0)
    return "exit status " + std::to_string(status);
  const std::string events = run.Dir().Read("EVENT.DAT");
  if (std::string problem = EventFileProblem(events); !problem.empty())
    return "EVENT.DAT: " + problem;
  return "";
}

TEST(KeyFloodE2E, MegabyteOfRandomKeysInEveryMode) {
  const TestSeed seed("ZUDUZER_FLOOD_SEED");
  SCOPED_TRACE(seed.Note());
  const std::vector<Mode> rows(kModes.begin(), kModes.end());
  std::vector<std::string> reports =
      RunSideBySide<Mode>(rows, [&](const Mode& mode) { return FloodMode(mode, seed.value()); });
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(reports[i], "") << ModeName(rows[i]);
}

}  // namespace
}  // namespace zuduzer::e2e
