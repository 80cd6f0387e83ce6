#include "context.hpp"
#include "shell/private/shell.hpp"
#include "sound/effects.hpp"

namespace zuduzer {

void ShowUsageScreen(Context& ctx) {
  Console& con = ctx.console;
  TextWindows& win = ctx.windows;
  auto pause = [&ctx](int ms) { ctx.platform.clock.DelayMs(ms); };

  win.DrawBox({1, 1, 80, 25}, {.fore = Colour::Black, .back = Colour::Black}, Frame::Blank);
  ExtraSound(ctx);
  FlushKeyboard(ctx);
  DrillSound(ctx);
  con.TextColor(Colour::White);
  con.TextBackground(Colour::Black);
  con.ClearScreen();
  MachSound(ctx);

  win.DrawBox({1, 1, 57, 4}, {.fore = Colour::White, .back = Colour::Blue}, Frame::Single);
  con.TextBackground(Colour::Blue);
  Chirp(ctx);
  win.DrawBox({1, 5, 57, 15}, {.fore = Colour::White, .back = Colour::Red}, Frame::Double);
  Chirp(ctx);
  win.DrawBox({2, 6, 56, 14}, {.fore = Colour::Black, .back = Colour::Black}, Frame::Blank);
  Warble(ctx);

  con.TextColor(Colour::White);
  con.TextBackground(Colour::Blue);
  con.WriteAt(3, 2, "<<<<< The  X.E.B. is Command line Tail Software >>>>>");
  con.WriteAt(3, 3, "To RUN The X.E.B. , use the Following at DOS Prompt!!");
  LowBuzz(ctx);
  LowBuzz(ctx);
  con.TextBackground(Colour::Black);
  pause(500);
  MachSound(ctx);
  DrillSound(ctx);

  con.TextColor(Colour::Yellow);
  con.WriteAt(3, 7, "ZUDUZER MENU       (Do this FIRST to SET-UP Options)");
  Chirp(ctx);
  pause(200);
  con.TextColor(Colour::Green);
  con.WriteAt(3, 9, "ZUDUZER DEMO       (Do this SECOND to use the DEMO )");
  Chirp(ctx);
  pause(300);
  con.TextColor(Colour::LightRed);
  con.WriteAt(3, 11, "ZUDUZER ALARM");
  con.WriteAt(22, 11, "(Do this to ACTIVATE Annunciator)");
  Chirp(ctx);
  pause(600);
  Warble(ctx);

  con.TextColor(Colour::LightBlue);
  con.WriteAt(3, 14, "Please Try Again Using One Of The Above Paramators");
  HavicSound(ctx);

  win.DrawBox({1, 18, 26, 23}, {.fore = Colour::Yellow, .back = Colour::Red}, Frame::DoubleSides);
  con.TextColor(Colour::Yellow);
  con.TextBackground(Colour::Red);
  pause(400);
  struct NoticeRow {
    int row;
    const char* text;  // 23 characters, centred
    void (*effect)(Context&);
  };
  constexpr NoticeRow kNotice[] = {
      {19, "  Watches Your Doors,  ", HavicSound},
      {20, " Windows and Equipment ", MachSound},
      {21, "    Day and Night!     ", ExtraSound},
      {22, "  The X.E.B.  Ver.1.0  ", ConLowSound},
  };
  for (const NoticeRow& line : kNotice) {
    con.WriteAt(3, line.row, line.text);
    line.effect(ctx);
  }

  con.GotoXY(3, 23);
  con.NewLine();
  DrillSound(ctx);
}

}  // namespace zuduzer
