#include <string_view>

#include "annunciator/private/annunciator.hpp"
#include "config/settings.hpp"
#include "context.hpp"
#include "recorder/texts.hpp"
#include "sound/effects.hpp"
#include "sound/speech/speech.hpp"

namespace zuduzer {
namespace {

constexpr int kMessageColumn = 63;
constexpr int kMessageRow = 23;

void Wait(Context& ctx, int ms) {
  ctx.platform.clock.DelayMs(ms);
}

void Acknowledge(Context& ctx) {
  AcknowledgeAll(ctx);
}

void Reset(Context& ctx) {
  ResetAll(ctx);
  if (ctx.settings.voiceOn == 1) Speak(ctx, "R-EE-S-EH-T");
}

void ShowQuitScreen(Context& ctx);

void Quit(Context& ctx) {
  ShowQuitScreen(ctx);
}

void Repaint(Context& ctx) {
  Warble(ctx);
  ctx.windows.RestoreScreen(ScreenSlot::Panel, Wipe::InFromRight);
}

// P and F: switch a recording back on after an error switched it off.
void ReenableRecording(Context& ctx, int16_t& recordingOn, std::string_view message,
                       int letterColumn, std::string_view letter) {
  Console& con = ctx.console;
  if (recordingOn == 0) {
    Chirp(ctx);
    recordingOn = 1;
    con.TextColor(Colour::White);
    con.TextBackground(Colour::Red);
    con.WriteAt(kMessageColumn, kMessageRow, message);
    con.TextColor(Colour::Yellow);
    con.TextBackground(Colour::Red);
    con.WriteAt(letterColumn, 1, letter);
    UpdateRecorderMode(ctx);
  }
  LowBuzz(ctx);
}

void ReenablePrinter(Context& ctx) {
  ReenableRecording(ctx, ctx.settings.printerOn, " Printer Reset  ", 34, "P");
}

void ReenableFile(Context& ctx) {
  ReenableRecording(ctx, ctx.settings.fileOn, " File Reset     ", 51, "F");
}

void ToggleVoice(Context& ctx) {
  Console& con = ctx.console;
  int16_t& voiceOn = ctx.settings.voiceOn;
  if (voiceOn == 1) {
    Warble(ctx);
    voiceOn = 0;
    con.TextColor(Colour::LightRed);
    con.TextBackground(Colour::Red);
    con.WriteAt(kMessageColumn, kMessageRow, " VOICE OFF      ");
    Speak(ctx, "V-OH-EE-S");
    Wait(ctx, 20);
    Speak(ctx, "UH-F");
  } else if (voiceOn == 0) {
    con.TextColor(Colour::LightRed);
    con.TextBackground(Colour::Red);
    voiceOn = 1;
    con.WriteAt(kMessageColumn, kMessageRow, " VOICE ON       ");
    Speak(ctx, "V-OH-EE-S");
    Wait(ctx, 20);
    Speak(ctx, "AH-N");
  }
  LowBuzz(ctx);
}

bool Always(const Context&) {
  return true;
}
bool QuietPass(const Context& ctx) {
  return ctx.flags.quietPass == 1;
}
bool PrinterAvailable(const Context& ctx) {
  return ctx.run.printerAvailable == 1;
}
bool FileAvailable(const Context& ctx) {
  return ctx.run.fileAvailable == 1;
}
bool VoiceAvailable(const Context& ctx) {
  return ctx.run.voiceAvailable == 1;
}

struct Command {
  std::string_view keys;  // the key codes that give the command, compared exactly
  bool (*allowed)(const Context&);
  void (*act)(Context&);
};

constexpr Command kCommands[] = {
    {"Aa", Always, Acknowledge},
    {"Rr", Always, Reset},
    {"Qq", QuietPass, Quit},
    {"X", QuietPass, Repaint},
    {"Pp", PrinterAvailable, ReenablePrinter},
    {"Ff", FileAvailable, ReenableFile},
    {"Vv", VoiceAvailable, ToggleVoice},
};

}  // namespace

void HandleOperatorKey(Context& ctx) {
  const uint8_t key = ctx.platform.keyboard.ReadKey();
  ctx.flags.lastKey = key;
  for (const Command& command : kCommands) {
    if (command.keys.find(static_cast<char>(key)) == std::string_view::npos) continue;
    if (command.allowed(ctx)) command.act(ctx);
    break;
  }
  FlushKeyboard(ctx);
}

namespace {

// The closing screen.
void ShowQuitScreen(Context& ctx) {
  Console& con = ctx.console;
  con.TextColor(Colour::Yellow);
  con.TextBackground(Colour::Black);
  con.ClearScreen();
  con.WriteAt(1, 1, "Thanks for Using The X.E.B.  Ver. 1.0");
  PlaySoundStyle(ctx, ConLow);
  PlaySoundStyle(ctx, Drill);
  Wait(ctx, 200);
  PlaySoundStyle(ctx, Mach);
  Wait(ctx, 200);
  con.TextColor(Colour::Yellow);
  con.TextBackground(Colour::Red);
  con.WriteAt(1, 6, "The X.E.B.  Ver. 1.0");
  con.TextColor(Colour::White);
  con.TextBackground(Colour::Black);
  Wait(ctx, 300);
  PlaySoundStyle(ctx, Havic);
  con.TextColor(Blinking(Colour::LightBlue));
  PlaySoundStyle(ctx, Extra);
  con.WriteAt(1, 15, "Thanks Again........");
  con.TextColor(Colour::Black);
  con.TextBackground(kLightGreyBackground);
  con.GotoXY(1, 17);
  con.Write(" The X.E.B.  off at ");
  con.Write(TimeText(ctx));
  con.Write(" on ");
  con.Write(DateText(ctx));
  con.Write(" ");
  con.NewLine();
  con.NewLine();
  ctx.flags.stopRequested = 1;
  con.TextColor(Colour::White);
  Wait(ctx, 100);
  LowBuzz(ctx);
}

}  // namespace
}  // namespace zuduzer
