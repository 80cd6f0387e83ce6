// The program-wide state: one instance, made by the platform's main or fresh by a test, handed
// to every operation. It holds a reference to the platform and everything the subsystems keep
// for the whole run; nothing else in the program is global.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "annunciator/point_table.hpp"
#include "config/legends.hpp"
#include "config/settings.hpp"
#include "platform/line_input.hpp"
#include "platform/log.hpp"
#include "platform/platform.hpp"
#include "platform/text_windows.hpp"
#include "recorder/event_recorder.hpp"
#include "sound/music.hpp"
#include "sound/speech/speech.hpp"

namespace zuduzer {

// The run flags of the entry, the scan loops, the operator keys and the printer set-up.
struct RunFlags {
  uint8_t usageWanted = 0;
  uint8_t demoMode = 0;
  uint8_t quietPass = 0;
  uint8_t stopRequested = 0;
  uint8_t lastKey = 0;
  int16_t printerReady = 0;
};

// How the run was asked for, beside the subsystems' own state.
struct RunOptions {
  // No person at the console: each wait for Enter on the way into the scan loop answers itself.
  bool unattended = false;
  // Unattended, and not asked for the full start: the panel's modes go straight into the scan
  // loop without the start-up show (its sounds and pauses, the speech set-up, the loading and
  // ready screens, the data files' and the printer's windows), with the panel as the full way
  // leaves it when its scan loop starts.
  bool quickStart = false;
};

// How long an unattended wait for Enter stays on the screen before it answers itself.
inline constexpr int kUnattendedWaitMs = 2000;

class Outbox;

struct Context {
  explicit Context(Platform& p) : platform(p), console(p.console), windows(p.console, p.clock) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  Platform& platform;
  Console& console;
  TextWindows windows;

  std::string commandWord;
  RunOptions options;
  // Not empty: a line for standard error once the terminal is restored (what to do next).
  std::string endNote;
  RunFlags flags;
  Settings settings;
  RunValues run;
  PointTable points;
  // Each point's notes of its input trouble, so that an input that flaps is counted in the log
  // (annunciator's LookAtTroubles; made at its first look).
  std::vector<SaidOnce> troubleNotes;
  int handledPoint = 1;  // the point whose handler runs the display steps
  std::array<DemoContact, kPointCount> demo{};
  LegendTable legends;
  std::string currentLegend;
  std::string currentVoiceWord;
  SpeechTiming speech;
  MusicState music;
  std::mt19937 random;
  // Null unless a remote consumer is attached (outbox/outbox.hpp).
  Outbox* outbox = nullptr;
  int recordedPoint = 1;  // the point whose event line the recorder writes
  RecorderFaults recorderFaults;
};

// Waits for Enter: a line read with echo whose text is ignored.
inline void WaitForEnter(Context& ctx) {
  ReadLine(ctx.console, ctx.platform.keyboard);
}

// A wait for Enter on the way into the scan loop. Unattended, it answers itself after a short
// while and the log names the wait (what: "the start-up prompt", ...).
inline void WaitForEnterOnTheWay(Context& ctx, std::string_view what) {
  if (!ctx.options.unattended) {
    WaitForEnter(ctx);
    return;
  }
  if (ReadLineWithin(ctx.console, ctx.platform.keyboard, ctx.platform.clock, kUnattendedWaitMs))
    ctx.platform.supervisor.Note("unattended: answered " + std::string(what));
}

// A window on the way into the scan loop (a data file's error, the printer's dialogue): true
// when it is to be shown. A quick start leaves it out, and the log says so (what: what the run
// does instead).
inline bool ShownOnTheWay(Context& ctx, std::string_view what) {
  if (!ctx.options.quickStart) return true;
  ctx.platform.supervisor.Note("quick start: " + std::string(what));
  return false;
}

}  // namespace zuduzer
