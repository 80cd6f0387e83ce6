#include "portcal/portcal.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "context.hpp"
#include "platform/keyboard.hpp"
#include "platform/text_reader.hpp"
#include "portcal/private/portcal.hpp"
#include "recorder/texts.hpp"
#include "sound/effects.hpp"

namespace zuduzer {
namespace {

constexpr int kSamplesPerReading = 5;

constexpr std::array<std::string_view, 4> kInputNames = {"A X, bit 0", "A Y, bit 1", "B X, bit 2",
                                                         "B Y, bit 3"};

// Screen rows.
constexpr int kLiveRow = 4;      // four rows of live readings
constexpr int kTroubleRow = 8;   // what is wrong with the inputs, if anything
constexpr int kStepsRow = 10;    // heading, then the four combinations
constexpr int kPromptRow = 16;   // two rows of instructions
constexpr int kMessageRow = 19;  // two rows for problems and results
constexpr int kTextWidth = 78;

enum class Answer { Enter, Skip, Yes, No, Leave };

// What the user is told, for the input whose points are oddPoint and oddPoint + 1.
std::string ProblemText(ReadingProblem problem, int which, int oddPoint);

std::string CountText(int16_t count) {
  if (count == -1) return "time-out";
  if (count < 0) return "over 32767";
  return std::to_string(count);
}

std::string CombinationText(int combination, int odd) {
  std::string p = std::to_string(odd);
  std::string q = std::to_string(odd + 1);
  switch (combination) {
    case 0:
      return "point " + p + " NORMAL, point " + q + " NORMAL";
    case 1:
      return "point " + p + " ALARM,  point " + q + " NORMAL";
    case 2:
      return "point " + p + " NORMAL, point " + q + " ALARM";
    default:
      return "point " + p + " ALARM,  point " + q + " ALARM";
  }
}

// What the port says is wrong with its inputs, for the row under the live readings; empty when
// nothing is.
std::string TroubleText(const PointTroubles& troubles) {
  if (std::find(troubles.begin(), troubles.end(), InputTrouble::NoInput) != troubles.end())
    return "Nothing answers the game port: every reading times out (see --gameport)";
  for (size_t k = 0; k < troubles.size(); ++k) {
    if (troubles[k] != InputTrouble::None)
      return "Point " + std::to_string(k + 1) +
             "'s input: " + std::string(TroubleWord(troubles[k]));
  }
  return {};
}

class Portcal {
 public:
  explicit Portcal(Context& ctx) : ctx_(ctx), console_(ctx.console) {}

  int Run() {
    DrawFrame();
    Thresholds thresholds{};
    for (int input = 0; input < 4; ++input) {
      InputThresholds values{};
      if (!CalibrateInput(input, values)) return Leave("Left without writing IOSET.DAT.");
      std::copy(values.begin(), values.end(), thresholds.begin() + std::ptrdiff_t{input} * 3);
    }
    return Save(thresholds);
  }

 private:
  void Put(int column, int row, ColourPair colours, std::string_view text) {
    console_.TextColor(colours.fore);
    console_.TextBackground(colours.back);
    console_.WriteAt(column, row, text);
  }
  void Line(int row, Colour fore, std::string_view text) {
    Put(2, row, {.fore = fore, .back = Colour::Black},
        PadRight(text.substr(0, std::min<size_t>(text.size(), kTextWidth)), kTextWidth));
  }
  void Message(Colour fore, std::string_view first, std::string_view second = {}) {
    Line(kMessageRow, fore, first);
    Line(kMessageRow + 1, fore, second);
  }

  void DrawFrame() {
    console_.TextColor(Colour::LightGrey);
    console_.TextBackground(Colour::Black);
    console_.ClearScreen();
    console_.SetShape({14, 0});
    Put(1, 1, {.fore = Colour::White, .back = Colour::Blue},
        PadRight(" ZUDUZER game-port calibration: measures the contacts and writes "
                 "IOSET.DAT",
                 80));
    Line(kLiveRow - 1, Colour::Yellow, "Live readings (counts of port reads):");
    for (int input = 0; input < 4; ++input) {
      int odd = input * 2 + 1;
      Line(kLiveRow + input, Colour::LightGrey,
           "  Input " + std::to_string(input + 1) + " (" +
               std::string(kInputNames[static_cast<size_t>(input)]) + "), points " +
               std::to_string(odd) + " and " + std::to_string(odd + 1) + ":");
    }
  }

  void ShowLive() {
    AxisCounts counts = ReadGamePort(ctx_);
    for (size_t input = 0; input < counts.size(); ++input) {
      Put(44, kLiveRow + static_cast<int>(input), {.fore = Colour::White, .back = Colour::Black},
          PadRight(CountText(counts[input]), 12));
    }
    Line(kTroubleRow, Colour::LightRed, TroubleText(ctx_.platform.gamePort.Troubles()));
  }

  // Waits for a key the step accepts, with the live readings going on meanwhile.
  Answer WaitAnswer(bool yesNo) {
    for (;;) {
      ShowLive();
      if (!ctx_.platform.keyboard.KeyPressed()) continue;
      uint8_t key = ctx_.platform.keyboard.ReadKey();
      if (key == 0) {
        ctx_.platform.keyboard.ReadKey();  // a key without a character: its scan code
        continue;
      }
      if (key == kKeyEscape) return Answer::Leave;
      if (yesNo) {
        if (key == 'Y' || key == 'y') return Answer::Yes;
        if (key == 'N' || key == 'n') return Answer::No;
      } else {
        if (key == kKeyEnter) return Answer::Enter;
        if (key == 'S' || key == 's') return Answer::Skip;
      }
    }
  }

  // The median of a few measurements, so that one disturbed count does not decide.
  int16_t TakeReading(int input) {
    std::array<int16_t, kSamplesPerReading> samples{};
    for (int16_t& sample : samples)
      sample = ReadGameInput(ctx_, kInputMasks[static_cast<size_t>(input)]);
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
  }

  void ShowSteps(int input, int current, const InputReadings& readings) {
    int odd = input * 2 + 1;
    Line(kStepsRow, Colour::Yellow,
         "Input " + std::to_string(input + 1) + " (points " + std::to_string(odd) + " and " +
             std::to_string(odd + 1) + "): set each combination, then press Enter");
    for (int step = 0; step < 4; ++step) {
      std::string text = (step == current ? " > " : "   ") + std::to_string(step + 1) + ". " +
                         CombinationText(step, odd);
      if (step < current)
        text = PadRight(text, 44) + CountText(readings[static_cast<size_t>(step)]);
      Line(kStepsRow + 1 + step, step == current ? Colour::White : Colour::LightGrey, text);
    }
  }

  // False when the user leaves.
  bool CalibrateInput(int input, InputThresholds& values) {
    int odd = input * 2 + 1;
    for (;;) {
      InputReadings readings{};
      for (int step = 0; step < 4; ++step) {
        ShowSteps(input, step, readings);
        Line(kPromptRow, Colour::White,
             "Set " + CombinationText(step, odd) + ", then press Enter.");
        Line(kPromptRow + 1, Colour::LightGrey,
             "S: skip this input (not wired)    Esc: leave without saving");
        Answer answer = WaitAnswer(false);
        if (answer == Answer::Leave) return false;
        if (answer == Answer::Skip) {
          values = kUnusedInput;
          Message(Colour::LightGrey, "Input " + std::to_string(input + 1) + " skipped: points " +
                                         std::to_string(odd) + " and " + std::to_string(odd + 1) +
                                         " will always show normal.");
          Chirp(ctx_);
          return true;
        }
        readings[static_cast<size_t>(step)] = TakeReading(input);
        Chirp(ctx_);
      }
      ShowSteps(input, 4, readings);
      int which = 0;
      ReadingProblem problem = CheckReadings(readings, which);
      if (problem == ReadingProblem::None) {
        values = ThresholdsFor(readings);
        Message(Colour::LightGreen, "Input " + std::to_string(input + 1) +
                                        " calibrated: thresholds " + std::to_string(values[0]) +
                                        ", " + std::to_string(values[1]) + ", " +
                                        std::to_string(values[2]) + ".");
        Warble(ctx_);
        return true;
      }
      Message(Colour::LightRed, ProblemText(problem, which, odd),
              "Check the wiring, then press Enter to measure this input again.");
      LowBuzz(ctx_);
      Line(kPromptRow, Colour::White, "");
      Line(kPromptRow + 1, Colour::LightGrey,
           "Enter: measure again    S: skip this input    Esc: leave");
      Answer answer = WaitAnswer(false);
      if (answer == Answer::Leave) return false;
      if (answer == Answer::Skip) {
        values = kUnusedInput;
        Message(Colour::LightGrey, "Input " + std::to_string(input + 1) + " skipped.");
        return true;
      }
      Message(Colour::LightGrey, "");
    }
  }

  int Save(const Thresholds& thresholds) {
    for (int row = kStepsRow; row < kMessageRow; ++row) Line(row, Colour::LightGrey, "");
    Line(kStepsRow, Colour::Yellow, "Thresholds (low, middle, high):");
    for (int input = 0; input < 4; ++input) {
      size_t first = static_cast<size_t>(input) * 3;
      Line(kStepsRow + 1 + input, Colour::LightGrey,
           "  Input " + std::to_string(input + 1) + ":  " + std::to_string(thresholds[first]) +
               ", " + std::to_string(thresholds[first + 1]) + ", " +
               std::to_string(thresholds[first + 2]) +
               (InputThresholds{thresholds[first], thresholds[first + 1], thresholds[first + 2]} ==
                        kUnusedInput
                    ? "   (not used)"
                    : ""));
    }
    Line(kPromptRow, Colour::White,
         "Write these thresholds to IOSET.DAT, replacing the old file? (Y/N)");
    Answer answer = WaitAnswer(true);
    if (answer != Answer::Yes) return Leave("IOSET.DAT left as it was.");
    int result = ctx_.platform.files.Replace(kThresholdsFile, ThresholdFileText(thresholds));
    if (result != io::kOk) {
      LowBuzz(ctx_);
      return Finish(1, Colour::LightRed,
                    "IOSET.DAT could not be written (I/O result " + std::to_string(result) +
                        "); the old file is unchanged.");
    }
    Warble(ctx_);
    return Finish(0, Colour::LightGreen, "IOSET.DAT written. Run ZUDUZER ALARM to use it.");
  }

  int Leave(std::string_view text) { return Finish(0, Colour::LightGrey, text); }

  int Finish(int exitCode, Colour fore, std::string_view text) {
    Line(kPromptRow, Colour::LightGrey, "");
    Line(kPromptRow + 1, Colour::LightGrey, "");
    Message(fore, text);
    console_.TextColor(Colour::LightGrey);
    console_.TextBackground(Colour::Black);
    console_.GotoXY(1, kMessageRow + 3);
    return exitCode;
  }

  Context& ctx_;
  Console& console_;
};

}  // namespace

ReadingProblem CheckReadings(const InputReadings& readings, int& which) {
  for (which = 0; which < 4; ++which) {
    if (readings[static_cast<size_t>(which)] < 1) return ReadingProblem::NoReading;
  }
  constexpr std::array<ReadingProblem, 3> kOrder = {
      ReadingProblem::OddNotAbove, ReadingProblem::EvenNotAbove, ReadingProblem::BothNotHighest};
  for (which = 1; which < 4; ++which) {
    size_t i = static_cast<size_t>(which);
    int gap = readings[i] - readings[i - 1];
    if (gap <= 0) return kOrder[i - 1];
    if (gap < kMinReadingGap) return ReadingProblem::TooClose;
  }
  which = 0;
  return ReadingProblem::None;
}

namespace {

std::string ProblemText(ReadingProblem problem, int which, int oddPoint) {
  std::string p = "point " + std::to_string(oddPoint);
  std::string q = "point " + std::to_string(oddPoint + 1);
  switch (problem) {
    case ReadingProblem::None:
      return {};
    case ReadingProblem::NoReading:
      return "Reading " + std::to_string(which + 1) +
             " timed out or is too large: is the input connected, are the resistors too big?";
    case ReadingProblem::OddNotAbove:
      return "With " + p +
             " alone in alarm the reading must be higher than with both normal: " + "is " + p +
             "'s contact wired the wrong way round?";
    case ReadingProblem::EvenNotAbove:
      return "With " + q + " alone in alarm the reading must be higher than with " + p +
             " alone: are the two resistors swapped?";
    case ReadingProblem::BothNotHighest:
      return "With both points in alarm the reading must be the highest: are the two resistors "
             "in series, as WIRING.md shows?";
    case ReadingProblem::TooClose:
      return "Readings " + std::to_string(which) + " and " + std::to_string(which + 1) +
             " are too close to tell apart: use resistors further apart (see WIRING.md).";
  }
  return {};
}

}  // namespace

InputThresholds ThresholdsFor(const InputReadings& r) {
  // c <= L both normal; L < c < M - 1 odd alone; M <= c < H even alone; c >= H both.
  auto mid = [](int a, int b) { return (a + b) / 2; };
  return {static_cast<int16_t>(mid(r[0], r[1])), static_cast<int16_t>(mid(r[1], r[2]) + 1),
          static_cast<int16_t>(mid(r[2], r[3]) + 1)};
}

std::string ThresholdFileText(const Thresholds& thresholds) {
  std::string text;
  for (int16_t value : thresholds) AppendLine(text, std::to_string(value));
  return text;
}

int RunPortcal(Context& ctx) {
  return Portcal(ctx).Run();
}

}  // namespace zuduzer
