#include "config/settings.hpp"

#include <array>
#include <string>

#include "config/private/config.hpp"
#include "context.hpp"
#include "platform/text_reader.hpp"
#include "sound/effects.hpp"
#include "sound/speech/speech.hpp"

namespace zuduzer {
namespace {

constexpr const char* kSettingsFile = "SETUP.DAT";
constexpr const char* kEventFile = "EVENT.DAT";
constexpr const char* kEventBackup = "EVENT.BAK";

// The fields in their SETUP.DAT line order.
constexpr std::array<int16_t Settings::*, 7> kFieldsInFileOrder = {
    &Settings::alarmStyle, &Settings::resetStyle,      &Settings::printerOn, &Settings::fileOn,
    &Settings::voiceOn,    &Settings::autoAcknowledge, &Settings::autoReset};

// What each (printerOn, fileOn) pair makes of the recorders; any other pair changes nothing.
struct RecorderPair {
  int16_t printerOn;
  int16_t fileOn;
  uint8_t printerAvailable;
  uint8_t fileAvailable;
  int16_t recorderMode;
};

constexpr std::array<RecorderPair, 4> kRecorderPairs = {{
    {1, 1, 1, 1, ComboMode},
    {0, 1, 0, 1, FileMode},
    {1, 0, 1, 0, PrinterMode},
    {0, 0, 0, 0, NoMode},
}};

const RecorderPair* FindRecorderPair(const Settings& settings) {
  for (const RecorderPair& pair : kRecorderPairs) {
    if (pair.printerOn == settings.printerOn && pair.fileOn == settings.fileOn) return &pair;
  }
  return nullptr;
}

// The start-up defaults with both recorders off, for a run without SETUP.DAT.
void UseDefaultSettings(Context& ctx) {
  ctx.settings = Settings{};
  ctx.run.fileAvailable = 0;
  ctx.run.printerAvailable = 0;
  ctx.run.recorderMode = NoMode;
}

void ShowLoadFallback(Context& ctx) {
  Console& con = ctx.console;
  DrillSound(ctx);
  ctx.windows.GrowWindow({1, 1, 41, 5}, {.fore = Colour::Yellow, .back = Colour::Red},
                         Frame::DoubleTop);
  con.TextColor(Blinking(Colour::White));
  con.TextBackground(Colour::Red);
  con.WriteAt(2, 2, " *Can NOT Open SETUP.DAT file to READ* ");
  con.TextColor(Colour::White);
  LowBuzz(ctx);
  LowBuzz(ctx);
  con.WriteAt(2, 3, " Using Default Settings of The X.E.B.  ");
  UseDefaultSettings(ctx);
  con.WriteAt(2, 4, "        ** PRESS ENTER **              ");
  // What the operator types is echoed red on red in DEMO mode.
  if (ctx.flags.demoMode == 1) con.TextColor(Colour::Red);
  con.TextBackground(Colour::Red);
  FlushKeyboard(ctx);
  WaitForEnterOnTheWay(ctx, "the SETUP.DAT error");
  ctx.windows.CloseWindow();
  con.WriteAt(34, 1, " ");
  con.WriteAt(51, 1, " ");
  Chirp(ctx);
}

std::string SettingsFileText(const Settings& settings) {
  std::string text;
  for (int16_t Settings::*field : kFieldsInFileOrder)
    text += std::to_string(settings.*field) + "\r\n";
  return text;
}

void ShowSaveError(Context& ctx) {
  Console& con = ctx.console;
  ctx.windows.DrawBox({1, 1, 45, 4}, {.fore = Colour::Red, .back = kLightGreyBackground},
                      Frame::DoubleTop);
  LowBuzz(ctx);
  LowBuzz(ctx);
  con.WriteAt(2, 2, " Disk ERROR, Can NOT Create SETUP.DAT File ");
  con.WriteAt(2, 3, " PRESS ENTER To RETURN To Options MENU.... ");
  Speak(ctx, "D-IH-S-K");
  Speak(ctx, "EH-R-oh-R");
  FlushKeyboard(ctx);
  WaitForEnter(ctx);
  ctx.platform.clock.DelayMs(50);
  ctx.windows.RestoreScreen(ScreenSlot::Menu, Wipe::UpFromBottom);
  ConLowSound(ctx);
  FlushKeyboard(ctx);
}

}  // namespace

bool ReadSettingsFile(Files& files, Settings& settings) {
  std::string contents;
  if (files.Read(kSettingsFile, contents) != io::kOk) return false;
  TextReader reader(contents);
  for (int16_t Settings::*field : kFieldsInFileOrder) settings.*field = reader.ReadNumber();
  return true;
}

void LoadSettings(Context& ctx) {
  if (!ReadSettingsFile(ctx.platform.files, ctx.settings)) {
    if (ShownOnTheWay(ctx,
                      "SETUP.DAT cannot be read: the default settings stand, both "
                      "recorders off (its window left out)")) {
      ShowLoadFallback(ctx);
    } else {
      UseDefaultSettings(ctx);
    }
  }
}

void DeriveRunSettings(Context& ctx, bool demo) {
  Settings& s = ctx.settings;
  if (demo) {
    if (s.autoAcknowledge == 1 && s.autoReset == 1) {
      s.alarmStyle = NoSound;
      s.resetStyle = NoSound;
      s.voiceOn = 0;
    }
    if (s.autoReset == 1) s.resetStyle = NoSound;
  }
  if (s.voiceOn == 1) ctx.run.voiceAvailable = 1;
  if (s.voiceOn == 0) ctx.run.voiceAvailable = 0;
  if (const RecorderPair* pair = FindRecorderPair(s)) {
    ctx.run.printerAvailable = pair->printerAvailable;
    ctx.run.fileAvailable = pair->fileAvailable;
    ctx.run.recorderMode = pair->recorderMode;
  }
}

bool SaveSettings(Context& ctx) {
  // The new settings replace the old file in one step, so that SETUP.DAT never holds a
  // half-written record.
  if (ctx.platform.files.Replace(kSettingsFile, SettingsFileText(ctx.settings)) != io::kOk) {
    ShowSaveError(ctx);
    return false;
  }

  Console& con = ctx.console;
  ctx.windows.DrawBox({1, 1, 80, 25}, {.fore = Colour::Black, .back = Colour::Black}, Frame::Blank);
  con.TextColor(Blinking(Colour::Black));
  con.TextBackground(kLightGreyBackground);
  ctx.windows.DrawBox({1, 1, 22, 3}, {.fore = Colour::Black, .back = kLightGreyBackground},
                      Frame::DoubleTop);
  ctx.windows.HideCursor();
  con.WriteAt(2, 2, " Saving Data....... ");
  Warble(ctx);
  con.TextColor(Colour::Black);
  con.TextBackground(Colour::Black);

  // Every save starts a new event file, whatever the recorder mode. The old records are kept
  // as EVENT.BAK first (a file without records leaves the backup of the last one that had
  // them); when they cannot be kept, the run goes on adding to them rather than lose them.
  Files& files = ctx.platform.files;
  std::string records;
  bool hasRecords = files.Read(kEventFile, records) == io::kOk && !records.empty();
  if (!hasRecords || files.Rename(kEventFile, kEventBackup) == io::kOk)
    files.Create(kEventFile, "");

  ctx.platform.clock.DelayMs(50);
  con.ClearScreen();
  con.TextColor(Colour::Yellow);
  con.WriteAt(1, 3, "All Options Set and Saved");
  con.TextColor(Colour::Green);
  con.WriteAt(1, 5, "Type ZUDUZER DEMO    (For DEMO Mode  )");
  con.GotoXY(1, 6);
  con.TextColor(Colour::LightRed);
  return true;
}

void UpdateRecorderMode(Context& ctx) {
  if (const RecorderPair* pair = FindRecorderPair(ctx.settings))
    ctx.run.recorderMode = pair->recorderMode;
}

}  // namespace zuduzer
