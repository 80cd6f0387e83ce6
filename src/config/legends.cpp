#include "config/legends.hpp"

#include <array>
#include <string_view>

#include "annunciator/panel.hpp"
#include "config/private/config.hpp"
#include "context.hpp"
#include "platform/line_input.hpp"
#include "platform/terminal/cp437.hpp"
#include "platform/text_reader.hpp"
#include "sound/effects.hpp"
#include "sound/speech/speech.hpp"

namespace zuduzer {
namespace {

// The loader opens the file in lower case, the editor writes it in upper case; the file layer
// matches names without regard to case.
constexpr std::string_view kLoadName = "legend.dat";
constexpr std::string_view kSaveName = "LEGEND.DAT";

// Eight lines of 18 characters, each up to three bytes in UTF-8, and their CR LF.
constexpr size_t kMaxLegendFileBytes = size_t{kPointCount} * (kLegendLength * 3 + 2);

constexpr std::string_view kEditorNotice =
    " The X.E.B.  Ver. 1.0  -  Eight-Point Alarm Annunciator  -  Legend Editor     ";
static_assert(kEditorNotice.size() == 78);

// One step of a spoken prompt: a phoneme string, then a pause.
struct PromptStep {
  std::string_view phonemes;
  int pauseMs = 0;
};
using Prompt = std::array<PromptStep, 6>;  // unused steps are empty

constexpr std::array<Prompt, kPointCount> kPrompts = {{
    {{{"P-UH-L-EE-Z", 100}, {"EH-N-T-R", 200}, {"L-EH-J-IH-N"}, {"Wh-UH-N"}}},
    {{{"N-AH-W", 100}, {"EH-N-T-R"}, {"L-EH-J-IH-N"}, {"T-OO"}}},
    {{{"EH-N-T-R"}, {"L-EH-J-IH-N"}, {"Th-R-EE"}}},
    {{{"n-eh-k-s-t", 100}, {"L-EH-J-IH-N"}, {"F-OH-R"}}},
    {{{"L-EH-J-IH-N"}, {"F-ah-EE-V"}}},
    {{{"N-AH-W", 100}, {"L-EH-J-IH-N"}, {"S-IH-K-S"}}},
    {{{"n-eh-k-s-t", 100}, {"L-EH-J-IH-N"}, {"S-EH-V-EH-N"}}},
    {{{"L-eh-S-T", 100},
      {"B-UH-T"},
      {"N-AH-T", 100},
      {"L-EE-S-T", 200},
      {"L-EH-J-IH-N"},
      {"A-EE-T"}}},
}};

int LegendColumn(int point) {
  return InfoOf(point).codeColumn + 5;
}
int LegendRow(int point) {
  return InfoOf(point).row;
}

void WriteLegend(Context& ctx, int point, std::string_view legend) {
  ctx.console.WriteAt(LegendColumn(point), LegendRow(point), legend);
}

// A line of the file as a legend: UTF-8 from a Linux editor is brought into the code page
// first, so that the length limit counts characters.
std::string LegendFromLine(std::string_view line) {
  std::string legend = Utf8LineToCp437(line);
  if (legend.size() > kLegendLength) legend.resize(kLegendLength);
  return legend;
}

void SpeakPrompt(Context& ctx, int point) {
  for (const PromptStep& step : kPrompts[static_cast<size_t>(point - 1)]) {
    if (step.phonemes.empty()) break;
    Speak(ctx, step.phonemes);
    ctx.platform.clock.DelayMs(step.pauseMs);
  }
}

void ShowLegendReadError(Context& ctx) {
  Console& console = ctx.console;
  ctx.windows.GrowWindow({1, 1, 51, 5}, {.fore = Colour::Yellow, .back = Colour::Red},
                         Frame::DoubleTop);
  ConLowSound(ctx);
  console.TextColor(Colour::Yellow);
  console.TextBackground(Colour::Red);
  console.WriteAt(2, 2, " << Disk ERROR >> Can NOT Read LEGEND.DAT File.. ");
  console.WriteAt(2, 3, " Using DEFAULT Legends.......................... ");
  console.WriteAt(2, 4, "               *** PRESS ENTER ***               ");
  WaitForEnterOnTheWay(ctx, "the LEGEND.DAT error");
  ctx.platform.clock.DelayMs(50);
  ctx.windows.CloseWindow();
}

void ShowLegendSaveError(Context& ctx) {
  Console& console = ctx.console;
  console.TextColor(Colour::Black);
  console.ClearScreen();
  ctx.windows.DrawBox({1, 1, 44, 6}, {.fore = Colour::Red, .back = kLightGreyBackground},
                      Frame::DoubleTop);
  console.TextColor(Colour::Black);
  console.TextBackground(kLightGreyBackground);
  console.WriteAt(2, 2, " *** Can NOT SAVE  LEGEND.DAT File ***   ");
  LowBuzz(ctx);
  LowBuzz(ctx);
  console.TextColor(Blinking(Colour::Red));
  console.WriteAt(2, 3, " >>>>>>* DISK ERROR HAS OCURRED *<<<<<   ");
  console.TextColor(Colour::Blue);
  console.WriteAt(2, 4, " Check or REPLACE Disk, Press ENTER to   ");
  console.WriteAt(2, 5, " Return to Options Menu, < PRESS ENTER > ");
  Speak(ctx, "D-IH-S-K");
  Speak(ctx, "EH-R-oh-R");
  FlushKeyboard(ctx);
  ConLowSound(ctx);
  WaitForEnter(ctx);
  Chirp(ctx);
}

}  // namespace

std::string LegendFileLine(std::string_view legend) {
  // As UTF-8, which the loader reads back as typed; raw code-page bytes could happen to form
  // UTF-8 and come back as other characters.
  std::string line;
  AppendLine(line, Cp437LineToUtf8(legend));
  return line;
}

void LoadLegends(Context& ctx) {
  std::string bytes;
  if (ctx.platform.files.Read(kLoadName, bytes) != io::kOk) {
    if (ShownOnTheWay(ctx,
                      "LEGEND.DAT cannot be read: the legends stay blank (its window left "
                      "out)"))
      ShowLegendReadError(ctx);
    return;
  }
  TextReader reader(bytes);
  for (int point = 1; point <= kPointCount; ++point)
    ctx.legends[point] = LegendFromLine(reader.ReadLine());
  ctx.console.TextColor(Colour::LightBlue);
  ctx.console.TextBackground(Colour::Black);
  for (int point = 1; point <= kPointCount; ++point) WriteLegend(ctx, point, ctx.legends[point]);
}

namespace {

void DrawLegendField(Context& ctx) {
  Console& console = ctx.console;
  console.TextColor(Colour::Black);
  console.TextBackground(Colour::Red);
  console.WriteAt(4, 19, "    Legend :");
  console.WriteAt(34, 19, " 18 Characters MAX");
  console.TextBackground(kLightGreyBackground);
  console.WriteAt(16, 19, std::string(kLegendLength, ' '));
}

}  // namespace

void EditLegends(Context& ctx) {
  // The old file stays as it is until all eight legends have been typed; only the chance of
  // writing it is tested here, room for the longest file included, so that a full disk still
  // shows before anything is typed.
  if (ctx.platform.files.ProbeCreate(kSaveName, kMaxLegendFileBytes) != io::kOk) {
    ShowLegendSaveError(ctx);
    return;
  }
  Console& console = ctx.console;
  ctx.windows.HideCursor();
  Warble(ctx);
  DrawPanelFrame(ctx);
  console.TextColor(Colour::Yellow);
  console.TextBackground(Colour::Red);
  console.WriteAt(2, 25, kEditorNotice);
  ctx.windows.DrawBox({2, 18, 79, 23}, {.fore = Colour::Yellow, .back = Colour::Red},
                      Frame::Single);

  std::string contents;
  for (int point = 1; point <= kPointCount; ++point) {
    DrawLegendField(ctx);
    FlushKeyboard(ctx);
    SpeakPrompt(ctx, point);
    console.GotoXY(16, 19);
    FlushKeyboard(ctx);
    std::string legend = ReadLine(console, ctx.platform.keyboard);
    if (legend.size() > kLegendLength) legend.resize(kLegendLength);
    console.TextColor(Colour::LightGreen);
    console.TextBackground(Colour::Black);
    WriteLegend(ctx, point, legend);
    ctx.platform.clock.DelayMs(1000);
    contents += LegendFileLine(legend);
  }
  // The probe passed, so this rarely fails; when it does the legends typed are lost and the
  // operator must know it.
  if (ctx.platform.files.Replace(kSaveName, contents) != io::kOk) ShowLegendSaveError(ctx);
}

}  // namespace zuduzer
