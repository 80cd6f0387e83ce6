#include "shell/private/shell.hpp"

#include <string_view>

#include "context.hpp"
#include "recorder/event_recorder.hpp"
#include "sound/effects.hpp"

namespace zuduzer {
namespace {

constexpr std::string_view kPressEnterLine =
    "********************* PRESS ENTER *********************";

void WriteIn(Context& ctx, Colour colour, int column, int row, std::string_view text) {
  ctx.console.TextColor(colour);
  ctx.console.WriteAt(column, row, text);
}

// Each of the three steps shows its window unless the start is quick; what it does to the
// printer, the settings and the panel behind the window is the same either way.
void FirstTest(Context& ctx) {
  const bool shown = ShownOnTheWay(ctx,
                                   "the printer is tested at once (the printer set-up "
                                   "window left out)");
  if (shown) {
    MachSound(ctx);
    ctx.windows.GrowWindow({10, 10, 70, 15}, {.fore = Colour::Blue, .back = kLightGreyBackground},
                           Frame::DoubleSides);
    ctx.console.TextBackground(kLightGreyBackground);
    WriteIn(ctx, Colour::Blue, 12, 11, "******************** PRINTER SETUP ********************");
    WriteIn(ctx, Colour::Black, 12, 13, "        Please Turn on Printer and Align Paper!        ");
    WriteIn(ctx, Colour::Blue, 12, 14, kPressEnterLine);
    FlushKeyboard(ctx);
    WaitForEnterOnTheWay(ctx, "the printer set-up");
    ctx.console.TextColor(Blinking(Colour::Black));
    Chirp(ctx);
    ctx.console.WriteAt(35, 12, "  WAIT!  ");
  }
  PrintRecorderHeader(ctx);
  if (shown) ctx.windows.CloseWindow();
}

void LastTry(Context& ctx) {
  const bool shown = ShownOnTheWay(ctx,
                                   "the printer is tried once more at once (its last-try "
                                   "window left out)");
  if (shown) {
    ConLowSound(ctx);
    ctx.windows.GrowWindow({10, 10, 70, 15}, {.fore = Colour::Red, .back = kLightGreyBackground},
                           Frame::DoubleSides);
    ctx.console.TextBackground(kLightGreyBackground);
    WriteIn(ctx, Colour::Red, 12, 11, "******************** PRINTER ERROR ********************");
    WriteIn(ctx, Colour::Black, 12, 13, "Check Your Printer Connections then Press ENTER......  ");
    WriteIn(ctx, Colour::Red, 12, 14, kPressEnterLine);
    ctx.console.TextBackground(Colour::Red);
    WriteIn(ctx, Blinking(Colour::Yellow), 35, 12, "LAST TRY!");
    FlushKeyboard(ctx);
    WaitForEnterOnTheWay(ctx, "the printer's last try");
    Chirp(ctx);
  }
  ctx.settings.printerOn = 1;
  ctx.flags.printerReady = 1;
  if (shown) ctx.console.WriteAt(35, 12, "  WAIT!  ");
  // The message field is cleared in the colours of "LAST TRY!".
  ctx.console.TextColor(Blinking(Colour::Yellow));
  ctx.console.TextBackground(Colour::Red);
  ctx.console.WriteAt(63, 23, std::string(15, ' '));
  PrintRecorderHeader(ctx);
  if (shown) ctx.windows.CloseWindow();
}

void GiveUp(Context& ctx) {
  if (ShownOnTheWay(ctx,
                    "the printer is given up: printing is off for the run (its window "
                    "left out)")) {
    ConLowSound(ctx);
    ctx.windows.GrowWindow({2, 2, 36, 4}, {.fore = Colour::Yellow, .back = Colour::Red},
                           Frame::Double);
    ctx.console.TextBackground(Colour::Red);
    WriteIn(ctx, Colour::Yellow, 4, 3, "SORRY,Only LPT1: Supported (CK)");
    FlushKeyboard(ctx);
    MachSound(ctx);
    ExtraSound(ctx);
    WaitForEnterOnTheWay(ctx, "the printer given up");
    ctx.windows.CloseWindow();
  }
  ctx.settings.printerOn = 0;
  ctx.run.printerAvailable = 0;
  ctx.console.TextBackground(Colour::Red);
  WriteIn(ctx, Colour::LightRed, 34, 1, "P");
  ctx.console.WriteAt(63, 23, "Printer Mode OFF");
}

}  // namespace

void RunPrinterSetup(Context& ctx) {
  ctx.flags.printerReady = 1;
  if (ctx.settings.printerOn == 1) FirstTest(ctx);
  if (ctx.flags.printerReady == 0) LastTry(ctx);
  if (ctx.flags.printerReady == 0) GiveUp(ctx);
}

}  // namespace zuduzer
