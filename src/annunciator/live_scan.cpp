#include "annunciator/live_scan.hpp"

#include <algorithm>

#include <cstdint>
#include <string>

#include "annunciator/private/annunciator.hpp"
#include "context.hpp"
#include "outbox/outbox.hpp"
#include "platform/text_reader.hpp"
#include "recorder/texts.hpp"
#include "sound/effects.hpp"

namespace zuduzer {
namespace {

// A timed loop that the platform saw interrupted is measured again, at most this often.
constexpr int kMeasureAttempts = 3;
constexpr int kMaxPortReads = 65535;  // a count that reaches it is held as -1

void WriteCounts(Context& ctx, const AxisCounts& counts) {
  Console& console = ctx.console;
  console.WriteAt(1, 2, Spaces(20));
  console.WriteAt(20, 2, Spaces(20));
  console.WriteAt(1, 2,
                  "   " + std::to_string(counts[0]) + "   " + std::to_string(counts[1]) + "    " +
                      std::to_string(counts[2]) + "    " + std::to_string(counts[3]));
}

void ShowMissingFile(Context& ctx) {
  Console& console = ctx.console;
  console.TextColor(Colour::White);
  console.TextBackground(Colour::Black);
  console.ClearScreen();
  console.TextColor(Colour::White);
  console.TextBackground(Colour::Red);
  console.WriteAt(1, 1, "Cant Find \"IOSET.DAT\" File, Run PORTCAL.EXE First to Create");
}

void AlarmFound(Context& ctx, int point) {
  ctx.flags.quietPass = 0;
  ctx.points[point].inputActive = 1;
  DispatchPoint(ctx, point);
}

void DispatchIfNotAtRest(Context& ctx, int point) {
  const AlarmPoint& p = ctx.points[point];
  if (p.inputActive == 0 && p.sequenceState > SequenceState::Normal) DispatchPoint(ctx, point);
}

}  // namespace

int16_t ReadGameInput(Context& ctx, uint8_t mask) {
  GamePort& port = ctx.platform.gamePort;
  int count = 0;
  for (int attempt = 0; attempt < kMeasureAttempts; ++attempt) {
    // The timer may still run from the previous measurement.
    for (int reads = 0; reads < kMaxPortReads && (port.Read() & mask) != 0; ++reads) {
    }
    port.BeginTimedLoop();
    port.Write(0);
    count = 0;
    bool running = true;
    while (running && count < kMaxPortReads) {
      running = (port.Read() & mask) != 0;
      ++count;
    }
    if (port.EndTimedLoop()) break;
  }
  return count >= kMaxPortReads ? int16_t{-1} : static_cast<int16_t>(count);
}

AxisCounts ReadGamePort(Context& ctx) {
  AxisCounts counts{};
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = ReadGameInput(ctx, kInputMasks[i]);
  return counts;
}

// A run of the file as the log can show it: printable ASCII, at most 16 characters.
std::string LoggableRun(std::string_view run) {
  std::string shown;
  for (char ch : run.substr(0, 16)) shown.push_back(ch > 32 && ch < 127 ? ch : '?');
  return run.size() > 16 ? shown + "..." : shown;
}

Thresholds ParseThresholds(std::string_view text, std::string* damage) {
  TextReader reader(text);
  Thresholds thresholds{};
  for (size_t i = 0; i < thresholds.size(); ++i) {
    thresholds[i] = reader.ReadNumber();
    if (damage == nullptr || !damage->empty()) continue;
    if (!reader.BadRun().empty()) {
      *damage = "threshold " + std::to_string(i + 1) + " is not a whole number (\"" +
                LoggableRun(reader.BadRun()) + "\"); it and the ones after it read as 0";
    } else if (reader.Ended()) {
      *damage = "the file ends after " + std::to_string(i) + " of its " +
                std::to_string(thresholds.size()) + " thresholds; the rest read as 0";
    } else if (!reader.Fitted()) {
      *damage = "threshold " + std::to_string(i + 1) +
                " is out of range (-32768 to 32767); it reads as " + std::to_string(thresholds[i]);
    }
  }
  // Each input's three decode its two points as calibrated only when low < middle < high, or
  // when they are the calibration tool's mark of an input not used (no count ever alarms).
  for (size_t first = 0; damage != nullptr && damage->empty() && first < thresholds.size();
       first += 3) {
    const int16_t low = thresholds[first], middle = thresholds[first + 1],
                  high = thresholds[first + 2];
    if (low < middle && middle < high) continue;
    if (low == INT16_MAX && middle == INT16_MIN && high == INT16_MIN) continue;
    *damage = "the thresholds of input " + std::to_string(first / 3 + 1) + " (" +
              std::to_string(low) + ", " + std::to_string(middle) + ", " + std::to_string(high) +
              ") are out of order: low < middle < high expected; they are used as they stand";
  }
  return thresholds;
}

int LoadThresholds(Context& ctx, Thresholds& thresholds) {
  std::string text;
  int result = ctx.platform.files.Read(kThresholdsFile, text);
  if (result != io::kOk) return result;
  std::string damage;
  thresholds = ParseThresholds(text, &damage);
  if (!damage.empty()) ctx.platform.files.LogDamage(kThresholdsFile, damage);
  return result;
}

BandTests TestBands(int16_t count, int16_t low, int16_t middle, int16_t high) {
  auto middleLess = static_cast<int16_t>(middle - 1);
  auto highLess = static_cast<int16_t>(high - 1);
  bool oddLow = count > low && count < middleLess;
  bool oddHigh = count > highLess;
  bool even = count > middleLess;
  return {oddLow, oddHigh, even};
}

namespace {

// Decodes input 0..3 (points 2i+1 and 2i+2) for this pass and dispatches its points.
void DecodeInput(Context& ctx, int input, int16_t count, const Thresholds& thresholds) {
  size_t first = static_cast<size_t>(input) * 3;
  BandTests bands =
      TestBands(count, thresholds[first], thresholds[first + 1], thresholds[first + 2]);
  int odd = 2 * input + 1;
  int even = odd + 1;
  if (bands.oddLow) AlarmFound(ctx, odd);
  if (bands.oddHigh) AlarmFound(ctx, odd);
  DispatchIfNotAtRest(ctx, odd);
  if (bands.even) AlarmFound(ctx, even);
  DispatchIfNotAtRest(ctx, even);
}

}  // namespace

PointTroubles PassTroubles(const PointTroubles& port, const AxisCounts& counts,
                           const Thresholds& thresholds) {
  PointTroubles troubles = port;
  for (size_t input = 0; input < counts.size(); ++input) {
    const bool unused = std::equal(kUnusedInputThresholds.begin(), kUnusedInputThresholds.end(),
                                   thresholds.begin() + static_cast<ptrdiff_t>(3 * input));
    if (unused || counts[input] != -1) continue;
    for (size_t point : {2 * input, 2 * input + 1}) {
      if (troubles[point] == InputTrouble::None) troubles[point] = InputTrouble::InputOpen;
    }
  }
  return troubles;
}

void LookAtTroubles(Context& ctx, const PointTroubles& troubles) {
  if (ctx.troubleNotes.empty()) {
    for (int k = 1; k <= kPointCount; ++k) {
      ctx.troubleNotes.emplace_back(
          // A point's trouble and its end are one story, told at one priority.
          [&ctx](const std::string& line) {
            ctx.platform.supervisor.Note(line, LogPriority::Warning);
          },
          [&ctx] { return ctx.platform.clock.NowUs(); });
    }
  }
  for (int k = 1; k <= kPointCount; ++k) {
    SaidOnce& notes = ctx.troubleNotes[static_cast<size_t>(k - 1)];
    InputTrouble now = troubles[static_cast<size_t>(k - 1)];
    InputTrouble& known = ctx.points[k].trouble;
    if (now == known) {
      notes.TellDue();
      continue;
    }
    std::string point = "point " + std::to_string(k) + ": ";
    notes.Say(now == InputTrouble::None
                  ? point + "the trouble is over (" + std::string(TroubleWord(known)) + ")"
                  : point + "trouble: " + std::string(TroubleWord(now)));
    known = now;
    if (ctx.outbox != nullptr) ctx.outbox->OnTrouble(k, now);
  }
}

void ScanBegins(Context& ctx) {
  ctx.platform.supervisor.Note(ctx.flags.demoMode == 1 ? "DEMO: the scan loop runs"
                                                       : "ALARM: the scan loop runs");
  ctx.platform.supervisor.Ready();
  if (ctx.outbox != nullptr) ctx.outbox->OnPanelReady();
}

void RunLiveScan(Context& ctx) {
  LowBuzz(ctx);
  Thresholds thresholds{};
  if (LoadThresholds(ctx, thresholds) != io::kOk) {
    ShowMissingFile(ctx);
    ctx.flags.stopRequested = 1;
    ctx.endNote =
        "IOSET.DAT cannot be opened: make it with zuduzer-portcal (in the same "
        "directory) first";
    return;
  }
  Chirp(ctx);
  ScanBegins(ctx);
  do {
    ctx.platform.keyboard.PassBegins();
    ctx.platform.supervisor.Alive();
    WriteClockLine(ctx, 16, "Date: ", " Current Time is: ");
    ctx.flags.stopRequested = 0;
    ctx.flags.quietPass = 1;
    for (int point = 1; point <= kPointCount; ++point) ctx.points[point].inputActive = 0;
    AxisCounts counts = ReadGamePort(ctx);
    LookAtTroubles(ctx, PassTroubles(ctx.platform.gamePort.Troubles(), counts, thresholds));
    WriteCounts(ctx, counts);
    for (int input = 0; input < 4; ++input)
      DecodeInput(ctx, input, counts[static_cast<size_t>(input)], thresholds);
    while (ctx.platform.keyboard.KeyPressed()) HandleOperatorKey(ctx);
  } while (ctx.flags.stopRequested == 0);
}

}  // namespace zuduzer
