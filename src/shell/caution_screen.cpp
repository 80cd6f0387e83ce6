#include <array>
#include <string_view>

#include "context.hpp"
#include "shell/private/shell.hpp"
#include "sound/speech/speech.hpp"

namespace zuduzer {
namespace {

struct CautionRow {
  Colour colour;
  std::string_view text;  // 80 characters: writing it leaves the cursor on the next row
  int pauseMs;            // after the row
};

constexpr std::string_view kBlankRow =
    "                                                                                ";

constexpr std::array<CautionRow, 13> kCautionRows = {{
    {Colour::Red,
     "     ***************** The  X.E.B  Ver. 1.0 **DISCLAIMER ******************     ", 0},
    {Colour::Blue,
     "     ---This Does NOT Apply to DEMO Version, NO External wiring required---     ", 3000},
    {Colour::Blue,
     "     The  X.E.B. is a unique program which allows you to turn your computer     ", 100},
    {Colour::Blue,
     "     into an 8 Point Annunciator System.It is ESSENTIAL for you to READ the     ", 100},
    {Colour::Blue,
     "     Documentation pertaining to the external wiring of this system!!.It is     ", 100},
    {Colour::Blue,
     "     UNDERSTOOD that by the use of this Software Package and Documentation      ", 100},
    {Colour::Blue,
     "     the makers ****X.E.B. LABS**** who will NOT be held liable for Loss or     ", 100},
    {Colour::Blue,
     "     Damage that may accure by the use of this software!!.It is also UNDER-     ", 100},
    {Colour::Blue,
     "     STOOD that by the use of this software package ANY and ALL Warranties      ", 100},
    {Colour::Blue,
     "     may be VOIDED. >>> Please ** READ and RE-READ ** the Documentation.<<<     ", 100},
    {Colour::Blue,
     "     YOU assume full responsibility for the condition in which The  X.E.B.      ", 100},
    {Colour::Blue,
     "     is to function and for its installation.(((PLEASE READ INSTALLATION)))     ", 3000},
    {Colour::Blue, kBlankRow, 100},  // row 13; rows 14 to 16 stay as they are
}};

constexpr std::array<std::string_view, 5> kCautionMessages = {
    " PLEASE Read and UNDERSTAND CAUTION.", " It is To Your Benefit to PREVENT   ",
    "DAMAGE Do to INCORRECT Wiring of the", "FIELD Contacts Wired to the JOYSTICK",
    "PORTS of Your Computer, TAKE CARE!!!",
};

template <size_t N>
void WriteRows(Context& ctx, const std::array<CautionRow, N>& rows) {
  for (const CautionRow& row : rows) {
    ctx.console.TextColor(row.colour);
    ctx.console.Write(row.text);
    ctx.platform.clock.DelayMs(row.pauseMs);
  }
}

}  // namespace

void ShowCautionScreen(Context& ctx) {
  Console& con = ctx.console;
  con.TextColor(Colour::Blue);
  con.TextBackground(kLightGreyBackground);
  ctx.windows.HideCursor();
  con.GotoXY(1, 1);
  WriteRows(ctx, kCautionRows);

  con.GotoXY(1, 17);
  con.Write(kBlankRow);
  ctx.platform.clock.DelayMs(300);

  con.TextColor(Colour::Brown);
  con.Write("     The  X.E.B. was Designed on a TANDY 1000 TX Computer. Other Computers      ");
  ctx.platform.clock.DelayMs(100);
  con.Write("     may not operate correctly under The  X.E.B. and may not be applicable.     ");
  for (int row = 20; row <= 24; ++row) con.Write(kBlankRow);

  con.GotoXY(1, 25);
  con.TextColor(Colour::Red);
  con.Write(" Alarm Annunciator for Home and Business *            The  X.E.B. Ver. 1.0     ");

  con.GotoXY(1, 23);
  Speak(ctx, "EH-M-P-OH-R-T-EH-N-T");
  ctx.windows.DrawBox({21, 21, 60, 23}, {.fore = Colour::Yellow, .back = Colour::Red},
                      Frame::Single);
  con.TextColor(Colour::Yellow);
  con.TextBackground(Colour::Red);
  for (const char* word : {"P-UH-L-EE-Z", "R-EE-D", "D-IH-S-K-L-A-EE-M-R"}) Speak(ctx, word);

  for (std::string_view message : kCautionMessages) {
    con.WriteAt(22, 22, message);
    ctx.platform.clock.DelayMs(4000);
  }
  con.WriteAt(22, 22, " PRESS <ENTER>  When You are READY! ");
}

}  // namespace zuduzer
