#include "shell/entry.hpp"

#include "annunciator/demo_scan.hpp"
#include "annunciator/live_scan.hpp"
#include "annunciator/panel.hpp"
#include "config/legends.hpp"
#include "config/settings.hpp"
#include "config/setup_menu.hpp"
#include "context.hpp"
#include "recorder/texts.hpp"
#include "shell/private/shell.hpp"
#include "sound/effects.hpp"
#include "sound/music.hpp"
#include "sound/speech/speech.hpp"
#include "text/text.hpp"

namespace zuduzer {
namespace {

void Pause(Context& ctx, int ms) {
  ctx.platform.clock.DelayMs(ms);
}

bool Recognised(const std::string& word) {
  return word == "ALARM" || word == "DEMO" || word == "MENU";
}

// The text mode that every start sets first.
void SetTextMode(Context& ctx) {
  Console& con = ctx.console;
  InitMusic(ctx);
  // Text mode 3: a cleared screen in light grey on black, the usual cursor.
  con.SetAttribute(kTextModeAttribute);
  con.ClearScreen();
  con.SetShape(CursorShape{});
  con.TextBackground(Colour::Black);
  ctx.windows.HideCursor();
  con.TextColor(Colour::White);
  con.GotoXY(1, 1);
}

void SetStartFlags(Context& ctx) {
  ctx.flags.usageWanted = 1;
  ctx.flags.demoMode = 0;
  ctx.run.fileAvailable = 0;
  ctx.run.printerAvailable = 0;
}

void CommonStartUp(Context& ctx) {
  Console& con = ctx.console;
  SetTextMode(ctx);

  for (int i = 0; i < 4; ++i) LowBuzz(ctx);
  Pause(ctx, 100);

  con.TextColor(Blinking(Colour::LightBlue));
  con.WriteAt(1, 24, "<< Press ENTER >>");
  FlushKeyboard(ctx);
  WaitForEnterOnTheWay(ctx, "the start-up prompt");
  Chirp(ctx);
  con.WriteAt(1, 24, Spaces(17));

  MachSound(ctx);
  con.ClearScreen();
  con.TextColor(Blinking(Colour::Yellow));
  con.WriteAt(1, 3, " Working");
  con.TextColor(Blinking(Colour::Green));
  con.Write(std::string(21, '.'));
  DrillSound(ctx);

  SetStartFlags(ctx);
  con.TextBackground(Colour::Black);
  ctx.windows.DrawBox({1, 1, 80, 4}, {.fore = Colour::Black, .back = Colour::Black}, Frame::Blank);
  Warble(ctx);
}

// What the common start-up and the speech set-up phase leave for the panel, without their show:
// the blank screen in slot 1, the speech timing fitted from its costs, the default settings.
void QuickStartUp(Context& ctx) {
  ctx.platform.supervisor.Note(
      "quick start: the start-up show is left out (its sounds and pauses, the speech set-up, "
      "the loading and ready screens, the data files' and the printer's windows); "
      "unattended_start = \"full\" in [panel] keeps it");
  SetTextMode(ctx);
  SetStartFlags(ctx);
  FitSpeechTimingQuietly(ctx);
  ctx.windows.SaveScreen(ScreenSlot::Blank);
  ctx.settings = Settings{};
}

void SpeechSetUpPhase(Context& ctx) {
  Console& con = ctx.console;
  con.TextColor(Colour::Yellow);
  con.TextBackground(Colour::Red);
  con.WriteAt(9, 1, "\xB0\xB0\xB0\xB1\xB1\xB2 ");
  con.WriteAt(65, 1, " \xB2\xB1\xB1\xB0\xB0\xB0");
  con.TextBackground(Colour::Black);
  con.WriteAt(16, 1, " SETTING UP MEMORY FOR USE * 4 TO 10 Seconds MAX ");
  Pause(ctx, 50);

  SetUpSpeech(ctx);
  Warble(ctx);

  con.TextColor(Colour::LightGreen);
  con.TextBackground(Colour::Black);
  con.WriteAt(16, 1, " MEMORY NOW READY FOR  The X.E.B. ANNUNCIATOR.... ");
  Pause(ctx, 500);
  MachSound(ctx);

  ctx.windows.DrawBox({1, 1, 80, 3}, {.fore = Colour::Black, .back = Colour::Black}, Frame::Blank);
  ctx.windows.SaveScreen(ScreenSlot::Blank);
  ConLowSound(ctx);
  ctx.windows.RestoreScreen(ScreenSlot::Blank, Wipe::InFromRight);

  if (ctx.commandWord == "MENU") {
    ShowTitleScreen(ctx);
    for (const char* word : {"V-R-S-IH-N", "Wh-UH-N", "P-OH-EE-N-T", "z-ee-r-OH"}) Speak(ctx, word);
    ctx.windows.DrawBox({1, 1, 80, 25}, {.fore = Colour::Black, .back = Colour::Black},
                        Frame::Single);
    Warble(ctx);
  }
  ctx.settings = Settings{};
}

void ShowReadyBox(Context& ctx, bool demo) {
  Console& con = ctx.console;
  DrillSound(ctx);
  ctx.windows.GrowWindow({10, 10, 70, 15}, {.fore = Colour::Black, .back = kLightGreyBackground},
                         Frame::DoubleSides);
  con.TextColor(Colour::Black);
  con.TextBackground(kLightGreyBackground);
  if (demo) {
    con.WriteAt(12, 11, "********************** DEMO MODE **********************");
    con.WriteAt(12, 13, "Use Number Keys 1 thru 8 To Initiate  Alarm Simulation ");
  } else {
    con.WriteAt(12, 11, "********************* ANNUNCIATOR *********************");
    con.WriteAt(12, 13, "Ready To Activate ANNUNCIATOR System, PRESS <<ENTER>>  ");
  }
  con.WriteAt(12, 14, "********************* PRESS ENTER *********************");
  FlushKeyboard(ctx);
  WaitForEnterOnTheWay(ctx, "the ready box");
  Chirp(ctx);
  ctx.windows.CloseWindow();
  ctx.windows.HideCursor();
}

void ShowRecorderStatusLetters(Context& ctx) {
  Console& con = ctx.console;
  con.TextColor(Colour::LightRed);
  con.TextBackground(Colour::Red);
  if (ctx.run.printerAvailable == 0 && ctx.settings.printerOn == 0) con.WriteAt(34, 1, "P");
  if (ctx.run.fileAvailable == 0 && ctx.settings.fileOn == 0) con.WriteAt(51, 1, "F");
}

// The mode's words and the loading line, wiped away by the blank screen.
void AnnounceMode(Context& ctx, bool demo) {
  Console& con = ctx.console;
  if (demo) {
    Speak(ctx, "d-eh-m-m-oh");
    Pause(ctx, 50);
    Speak(ctx, "s-ih-m-y-oo-l-a-ee-s-ih-n");
    ctx.flags.usageWanted = 0;
  } else {
    Speak(ctx, "UH-N-UH-N-S-EE-A-EE-T-OH-R");
    ctx.flags.usageWanted = 0;
    Chirp(ctx);
  }

  con.TextColor(Blinking(Colour::Black));
  con.TextBackground(kLightGreyBackground);
  con.GotoXY(1, 1);
  ConLowSound(ctx);
  con.Write("* Loading Data and Monitor Screen *");

  Pause(ctx, 100);
  LowBuzz(ctx);
  Warble(ctx);
  Chirp(ctx);
  ctx.windows.RestoreScreen(ScreenSlot::Blank, Wipe::InFromRight);
}

// A sound of the start-up show between the panel's steps, which a quick start leaves out.
void Punctuate(Context& ctx, void (*sound)(Context&)) {
  if (!ctx.options.quickStart) sound(ctx);
}

// A growth delay that grows boxes without pausing (see TextWindows::GrowthDelay).
constexpr int kGrowthWithoutPause = 100;

void RunPanel(Context& ctx, bool demo) {
  const bool quick = ctx.options.quickStart;
  ctx.flags.demoMode = demo ? 1 : 0;
  FlushKeyboard(ctx);
  ctx.windows.HideCursor();
  if (quick) {
    ctx.flags.usageWanted = 0;
  } else {
    AnnounceMode(ctx, demo);
  }

  // A quick start draws the panel at once; the run's boxes grow as they always do.
  const int growthDelay = ctx.windows.GrowthDelay();
  if (quick) ctx.windows.SetGrowthDelay(kGrowthWithoutPause);
  DrawPanelFrame(ctx);
  Punctuate(ctx, Warble);
  LoadLegends(ctx);
  Punctuate(ctx, Warble);
  DrawPanelGuides(ctx);
  Punctuate(ctx, Warble);

  LoadSettings(ctx);
  DrawInformationLine(ctx, demo ? PanelMode::Demo : PanelMode::Alarm);
  RunPrinterSetup(ctx);
  DeriveRunSettings(ctx, demo);
  ctx.windows.SetGrowthDelay(growthDelay);
  if (!quick) ShowReadyBox(ctx, demo);
  ShowRecorderStatusLetters(ctx);

  FlushKeyboard(ctx);
  for (int k = 1; k <= kPointCount; ++k) {
    ctx.points[k].sequenceState = SequenceState::Normal;
    ctx.points[k].eventState = EventState::Idle;
  }
  ctx.windows.SaveScreen(ScreenSlot::Panel);
  if (demo) {
    RunDemoScan(ctx);
  } else {
    RunLiveScan(ctx);
  }
}

void RunMenu(Context& ctx) {
  ctx.flags.usageWanted = 0;
  ctx.windows.DrawBox({1, 1, 80, 25}, {.fore = Colour::White, .back = kLightGreyBackground},
                      Frame::Blank);
  ShowCautionScreen(ctx);
  WaitForEnter(ctx);
  Chirp(ctx);
  ctx.windows.RestoreScreen(ScreenSlot::Blank, Wipe::UpFromBottom);
  FlushKeyboard(ctx);
  ExtraSound(ctx);
  RunSetupMenu(ctx);
}

}  // namespace

int RunProgram(Context& ctx, const std::vector<std::string>& words) {
  ctx.commandWord = words.empty() ? std::string() : text::UpperCase(words.front().substr(0, 255));
  // Only the panel's modes start quickly: the menu and the usage screen are for a person.
  if (ctx.commandWord != "ALARM" && ctx.commandWord != "DEMO") ctx.options.quickStart = false;
  if (ctx.options.quickStart) {
    QuickStartUp(ctx);
  } else {
    CommonStartUp(ctx);
    // A second word after a recognised first one is ignored: the run is that of the first word
    // alone, so that the blank screen of slot 1 exists for the modes that restore it.
    bool speechPhase = words.size() == 1 || (words.size() > 1 && Recognised(ctx.commandWord));
    if (speechPhase) SpeechSetUpPhase(ctx);
  }

  if (ctx.commandWord == "ALARM") RunPanel(ctx, false);
  if (ctx.commandWord == "DEMO") RunPanel(ctx, true);
  if (ctx.commandWord == "MENU") RunMenu(ctx);
  if (ctx.flags.usageWanted == 1) ShowUsageScreen(ctx);
  // Unattended, a panel that could not start watching is a failure for the service manager.
  return ctx.options.unattended && !ctx.endNote.empty() ? kNotWatching : 0;
}

}  // namespace zuduzer
