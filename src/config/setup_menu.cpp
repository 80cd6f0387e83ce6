#include "config/setup_menu.hpp"

#include <array>
#include <string>
#include <string_view>

#include "config/legends.hpp"
#include "config/private/config.hpp"
#include "config/settings.hpp"
#include "context.hpp"
#include "recorder/texts.hpp"
#include "sound/effects.hpp"
#include "sound/speech/speech.hpp"
#include "text/text.hpp"

namespace zuduzer {
namespace {

// One choice of an option screen: its letter, the sample it plays, and what it sets.
struct OptionChoice {
  char letter;
  void (*sample)(Context&);
  void (*apply)(Context&);
};

// The fourteen rows of an option screen: row 1 the title, 2 to 13 the body, 14 the prompt.
struct OptionScreen {
  std::array<std::string_view, 14> rows;
  const OptionChoice* choices;
  size_t choiceCount;
};

constexpr std::string_view kOptionNotice =
    " X.E.B. Labs * Alarm Annunciator Options *                The X.E.B. Ver. 1.0  ";
constexpr std::string_view kMenuNotice =
    " X.E.B. Labs * Alarm Annunciator Set-up *                 The X.E.B. Ver. 1.0 ";

// Keys without a character (0 and a scan code) are taken as one key that matches nothing, so
// that PgDn, whose scan code reads as "Q", can never save the settings.
char ReadChoiceKey(Context& ctx) {
  uint8_t key = ctx.platform.keyboard.ReadKey();
  if (key == 0) {
    ctx.platform.keyboard.ReadKey();
    return 0;
  }
  return text::UpperCase(std::string(1, static_cast<char>(key)))[0];
}

void RunOptionScreen(Context& ctx, const OptionScreen& screen, void (*beforeKey)(Context&)) {
  Console& con = ctx.console;
  ctx.windows.OpenWindow({1, 1, 80, 25}, {.fore = Colour::White, .back = kLightGreyBackground},
                         Frame::DoubleTop);
  con.TextColor(Colour::Blue);
  con.TextBackground(kLightGreyBackground);
  con.ClearScreen();
  ctx.windows.HideCursor();
  con.GotoXY(1, 1);
  for (size_t i = 0; i < screen.rows.size(); ++i) {
    con.TextColor(i == 0 ? Colour::Red : (i == 13 ? Colour::Black : Colour::Blue));
    con.Write(PadRight(screen.rows[i], 80));
  }
  FlushKeyboard(ctx);
  con.GotoXY(1, 25);
  con.TextColor(Colour::Red);
  con.Write(kOptionNotice);
  if (beforeKey != nullptr) beforeKey(ctx);

  char key = ReadChoiceKey(ctx);
  for (size_t i = 0; i < screen.choiceCount; ++i) {
    const OptionChoice& choice = screen.choices[i];
    if (key != choice.letter) continue;
    if (choice.sample != nullptr) choice.sample(ctx);
    choice.apply(ctx);
  }
  ctx.windows.CloseWindow();
}

void SetSequence(Context& ctx, int16_t autoAcknowledge, int16_t autoReset) {
  ctx.settings.autoAcknowledge = autoAcknowledge;
  ctx.settings.autoReset = autoReset;
}

constexpr OptionChoice kSequenceChoices[] = {
    {'F', nullptr, [](Context& ctx) { SetSequence(ctx, 0, 0); }},
    {'A', nullptr, [](Context& ctx) { SetSequence(ctx, 0, 1); }},
    {'S', nullptr, [](Context& ctx) { SetSequence(ctx, 1, 1); }},
};

constexpr OptionScreen kSequenceScreen{
    {"     ***************************  SEQUENCE OF ALARM  **********************",
     "     The SEQUENCE OF ALARM is how the lights for the points react when an",
     "     alarm point turns true.",
     "     The Following Modes are available. Please Choose by Letter your Choice", "",
     "    (F) (FULL ALARM)---Alarm Flash Red, Return to Normal Flash Yellow.",
     "    (A) (ALARM FLASH)--Alarm Flash Red, NO Return Flash.",
     "    (S) (STATUS)-------Alarm Steady Red.(ON/OFF INDICATOR No Audio).", "", "", "", "", "",
     "     Please choose your Choice of SEQUENCE (F,A,or S)"},
    kSequenceChoices,
    std::size(kSequenceChoices)};

void SayVoice(Context& ctx) {
  Speak(ctx, "V-OH-EE-S");
}

constexpr OptionChoice kVoiceChoices[] = {
    {'V', nullptr,
     [](Context& ctx) {
       ctx.settings.voiceOn = 1;
       Speak(ctx, "V-OH-EE-S");
       Speak(ctx, "AH-N");
     }},
    {'N', nullptr,
     [](Context& ctx) {
       ctx.settings.voiceOn = 0;
       Speak(ctx, "V-OH-EE-S");
       Speak(ctx, "UH-F");
     }},
};

constexpr OptionScreen kVoiceScreen{
    {"     ****************************** VOICE ALARM ***************************",
     "     AUDIO comes in the form of two ways. FIRST, you must choose whether or",
     "     not you wish to have VOICE Annunciation for Alarm. SECOND, you must",
     "     Choose the style of audio sound of alarm. Choose by Letter your Choice.", "",
     "    (V) (VOICE)----Choosing (V) allows Voice Annunciation for Alarm.",
     "                   (in the form of verbal ONE,TWO,THREE.....EIGHT)", "",
     "    (N) (NO VOICE)-Choosing (N) Turns off Voice alarm.", "",
     "    (PLEASE NOTE: You May have both Voice and Audio)", "", "",
     "     Please choose your Choice of MODE (V or N)"},
    kVoiceChoices,
    std::size(kVoiceChoices)};

// The alarm and reset style screens share their rows but for the title and the first line.
template <int16_t Settings::*Field>
constexpr std::array<OptionChoice, 6> StyleChoices() {
  return {{
      {'D', DrillSound, [](Context& ctx) { ctx.settings.*Field = Drill; }},
      {'C', ConLowSound, [](Context& ctx) { ctx.settings.*Field = ConLow; }},
      {'E', ExtraSound, [](Context& ctx) { ctx.settings.*Field = Extra; }},
      {'M', MachSound, [](Context& ctx) { ctx.settings.*Field = Mach; }},
      {'H', HavicSound, [](Context& ctx) { ctx.settings.*Field = Havic; }},
      {'N', nullptr, [](Context& ctx) { ctx.settings.*Field = NoSound; }},
  }};
}

constexpr auto kAlarmStyleChoices = StyleChoices<&Settings::alarmStyle>();
constexpr auto kResetStyleChoices = StyleChoices<&Settings::resetStyle>();

constexpr OptionScreen StyleScreen(std::string_view title, std::string_view firstLine,
                                   const std::array<OptionChoice, 6>& choices) {
  return OptionScreen{
      {title, firstLine, "     This you will have to try out until you find one you like.",
       "     The Following Modes are available. Please Choose by Letter your Choice", "",
       "    (D) (DRILL STYLE)", "    (C) (CON-LOW)", "    (E) (EXTRA)", "    (M) (MACH)",
       "    (H) (HAVIC)", "    (N) (NONE)", "", "",
       "     Please choose your Choice of Audio (D,C,E,M,H,or N)"},
      choices.data(),
      choices.size()};
}

constexpr OptionScreen kAlarmStyleScreen =
    StyleScreen("     ***************************  ALARM SOUND STYLE  **********************",
                "     The ALARM SOUND STYLE is simple \"What does the sound , sound like!\".",
                kAlarmStyleChoices);
constexpr OptionScreen kResetStyleScreen =
    StyleScreen("     ***************************  RESET SOUND STYLE  **********************",
                "     The RESET SOUND STYLE is simple \"What does the sound , sound like!\".",
                kResetStyleChoices);

void SetRecorders(Context& ctx, int16_t printerOn, int16_t fileOn) {
  ctx.settings.printerOn = printerOn;
  ctx.settings.fileOn = fileOn;
}

constexpr OptionChoice kRecorderChoices[] = {
    {'P', nullptr, [](Context& ctx) { SetRecorders(ctx, 1, 0); }},
    {'F', nullptr, [](Context& ctx) { SetRecorders(ctx, 0, 1); }},
    {'C', nullptr, [](Context& ctx) { SetRecorders(ctx, 1, 1); }},
    {'N', nullptr, [](Context& ctx) { SetRecorders(ctx, 0, 0); }},
};

constexpr OptionScreen kRecorderScreen{
    {"     *************************** EVENT RECORDER MODE **********************",
     "     The EVENT RECORDER MODE is the MODE in which The X.E.B.  records the",
     "     events(ALARMS).",
     "     The Following Modes are available. Please Choose by Letter your Choice.", "",
     "    (P) (PRINTER MODE)--All ALARMS are recorded to the Printer(LPT1:) at",
     "                        Time of the ALARM.The TIME,DATE,LEGEND,STATUS are",
     "                        RECORDED.",
     "    (F) (FILE MODE)-----Same as PRINTER MODE except all info RECORDED to",
     "                        file.(EVENT.DAT) for Latter retrival.",
     "    (C) (COMBO MODE)----BOTH PRINTER and FILE MODE are executed.",
     "    (N) (NO MODE)-------No RECORDER MODE executed.", "",
     "     Please choose your Choice of MODE (P,F,C,or N)"},
    kRecorderChoices,
    std::size(kRecorderChoices)};

constexpr std::array<std::string_view, 7> kMenuItems = {
    "(H) How To Set-up         ", "(L) Legends for Alarm     ", "(S) Sequence for Alarms   ",
    "(A) Audio Types for Alarms", "(E) Event Recorder Mode   ", "(F) <<< FUTURE >>>        ",
    "(Q) Quit Setup Menu       ",
};

void DrawSetupMenu(Context& ctx) {
  Console& con = ctx.console;
  ctx.windows.FillArea({1, 1, 80, 25}, {.fore = Colour::Yellow, .back = Colour::Red}, 177);
  // A toolkit background of 14 shows brown and sets the blink bit.
  ctx.windows.FillArea({2, 2, 79, 24}, {.fore = Colour::Red, .back = Colour::Yellow}, 176);
  con.TextColor(Colour::Yellow);
  con.TextBackground(Colour::Red);
  con.WriteAt(2, 25, kMenuNotice);
  ctx.windows.DrawBox({27, 6, 55, 21}, {.fore = Colour::Black, .back = Colour::Black},
                      Frame::Blank);
  ctx.windows.DrawBox({26, 5, 54, 20}, {.fore = Colour::White, .back = Colour::Blue},
                      Frame::DoubleTop);

  con.TextBackground(Colour::Blue);
  con.TextColor(Colour::Yellow);
  con.WriteAt(32, 7, "\xC9" + std::string(13, '\xCD') + "\xBB");
  con.WriteAt(32, 8, "\xBA SET-UP MENU \xBA");
  con.WriteAt(32, 9, "\xC8" + std::string(13, '\xCD') + "\xBC");

  con.TextColor(Colour::White);
  for (size_t i = 0; i < kMenuItems.size(); ++i) {
    con.WriteAt(28, 11 + static_cast<int>(i), kMenuItems[i]);
  }
  con.WriteAt(28, 18, std::string(26, ' '));
  for (size_t i = 0; i < kMenuItems.size(); ++i) {
    con.TextColor(i == 0 ? Blinking(Colour::Yellow) : Colour::Yellow);
    con.WriteAt(29, 11 + static_cast<int>(i), kMenuItems[i].substr(1, 1));
  }
  con.TextColor(Colour::White);
  con.WriteAt(28, 19, "  Choose(H,L,S,A,E,or Q)  ");
}

void ShowHowTo(Context& ctx) {
  ctx.windows.GrowWindow({1, 1, 80, 25}, {.fore = Colour::Black, .back = Colour::Black},
                         Frame::Blank);
  ctx.console.WriteAt(2, 2, "DEMO Version Requires No Wiring");
  ctx.console.WriteAt(2, 3, "Set each Menu Option to Your Liking");
  WaitForEnter(ctx);
  ctx.windows.CloseWindow();
  FlushKeyboard(ctx);
}

void ChooseSequence(Context& ctx) {
  RunOptionScreen(ctx, kSequenceScreen, nullptr);
}
void ChooseVoice(Context& ctx) {
  RunOptionScreen(ctx, kVoiceScreen, SayVoice);
}
void ChooseAlarmStyle(Context& ctx) {
  RunOptionScreen(ctx, kAlarmStyleScreen, nullptr);
}
void ChooseResetStyle(Context& ctx) {
  RunOptionScreen(ctx, kResetStyleScreen, nullptr);
}
void ChooseRecorderMode(Context& ctx) {
  RunOptionScreen(ctx, kRecorderScreen, nullptr);
}

}  // namespace

void RunSetupMenu(Context& ctx) {
  DrawSetupMenu(ctx);
  ctx.windows.SaveScreen(ScreenSlot::Menu);
  for (bool saved = false; !saved;) {
    switch (ReadChoiceKey(ctx)) {
      case 'H':
        Chirp(ctx);
        ShowHowTo(ctx);
        break;
      case 'L':
        Chirp(ctx);
        EditLegends(ctx);
        ConLowSound(ctx);
        FlushKeyboard(ctx);
        ctx.windows.RestoreScreen(ScreenSlot::Menu, Wipe::InFromLeft);
        break;
      case 'S':
        Chirp(ctx);
        ChooseSequence(ctx);
        DrillSound(ctx);
        FlushKeyboard(ctx);
        break;
      case 'A':
        Chirp(ctx);
        ChooseVoice(ctx);
        ExtraSound(ctx);
        FlushKeyboard(ctx);
        ChooseAlarmStyle(ctx);
        FlushKeyboard(ctx);
        ChooseResetStyle(ctx);
        FlushKeyboard(ctx);
        break;
      case 'E':
        Chirp(ctx);
        ChooseRecorderMode(ctx);
        HavicSound(ctx);
        FlushKeyboard(ctx);
        break;
      case 'F':
        LowBuzz(ctx);
        LowBuzz(ctx);
        break;
      case 'Q':
        Chirp(ctx);
        saved = SaveSettings(ctx);
        ExtraSound(ctx);
        break;
      default:
        break;
    }
  }
}

}  // namespace zuduzer
