#include <array>
#include <string>
#include <string_view>

#include "context.hpp"
#include "shell/private/shell.hpp"
#include "sound/music.hpp"
#include "sound/speech/speech.hpp"

namespace zuduzer {
namespace {

// The block word ANNUNCIATOR: each glyph's three rows, '#' 219, 'v' 220 (lower half),
// '[' 221 (left half), '^' 223 (upper half).
struct Glyph {
  char letter;
  std::array<std::string_view, 3> rows;
};

constexpr std::array<Glyph, 8> kGlyphs = {{
    {'A', {"#^^#", "#^^#", "#  #"}},
    {'N', {"#^[#", "# [#", "# ##"}},
    {'U', {"#  #", "#  #", "#vv#"}},
    {'C', {"#^^^", "#   ", "#vvv"}},
    {'I', {"^#^", " # ", "v#v"}},
    {'T', {"^^#^^", "  #  ", "  #  "}},
    {'O', {"#^^#", "#  #", "#vv#"}},
    {'R', {"#^^#", "#^^[", "#  #"}},
}};

// The product's three initials with their dots, eight rows high with two-wide strokes, from
// column 19, right of "The".
constexpr std::array<std::string_view, 8> kBlockTitle = {{
    "  ##      ##        ########        #######       ",
    "   ##    ##         ##              ##    ##      ",
    "    ##  ##          ##              ##    ##      ",
    "     ####           ######          #######       ",
    "     ####           ######          #######       ",
    "    ##  ##          ##              ##    ##      ",
    "   ##    ##    ##   ##         ##   ##    ##    ##",
    "  ##      ##   ##   ########   ##   #######     ##",
}};

char GlyphCell(char code) {
  switch (code) {
    case '#':
      return '\xDB';
    case 'v':
      return '\xDC';
    case '[':
      return '\xDD';
    case '^':
      return '\xDF';
    default:
      return ' ';
  }
}

const Glyph& GlyphOf(char letter) {
  for (const Glyph& g : kGlyphs) {
    if (g.letter == letter) return g;
  }
  return kGlyphs[0];
}

void Pause(Context& ctx, int ms) {
  ctx.platform.clock.DelayMs(ms);
}

void DrawBlockTitle(Context& ctx) {
  Console& con = ctx.console;
  constexpr int kTitleColumn = 19;
  con.TextColor(Colour::LightBlue);
  con.WriteAt(15, 3, "The");
  for (int r = 0; r < 8; ++r) {
    std::string_view row = kBlockTitle[static_cast<size_t>(r)];
    for (size_t i = 0; i < row.size(); ++i) {
      if (row[i] == '#') con.WriteAt(kTitleColumn + static_cast<int>(i), 3 + r, "\xDB");
    }
  }
  con.TextColor(Colour::Blue);
  for (int r = 0; r < 8; ++r) {
    std::string_view row = kBlockTitle[static_cast<size_t>(r)];
    for (size_t i = 0; i < row.size(); ++i) {
      bool runStarts = row[i] == '#' && (i == 0 || row[i - 1] != '#');
      if (runStarts) con.WriteAt(kTitleColumn + static_cast<int>(i) - 2, 3 + r, "\xB0\xB1");
    }
  }
}

void PlayTitleTune(Context& ctx) {
  PlayTune(ctx, "l64mlt115");
  for (std::string_view figure : {"o1eo2ae", "o1fo2ae", "o1do2ae", "o1eco2d"}) {
    for (int i = 0; i < 4; ++i) PlayTune(ctx, figure);
  }
}

}  // namespace

std::array<std::string, 3> BlockWordRows(std::string_view word) {
  std::array<std::string, 3> rows;
  for (size_t n = 0; n < word.size(); ++n) {
    const Glyph& g = GlyphOf(word[n]);
    for (size_t r = 0; r < 3; ++r) {
      if (n > 0) rows[r] += ' ';
      for (char code : g.rows[r]) rows[r] += GlyphCell(code);
    }
  }
  return rows;
}

void ShowTitleScreen(Context& ctx) {
  Console& con = ctx.console;
  LocalDateTime now = ctx.platform.clock.LocalNow();
  ctx.random.seed(static_cast<unsigned>(((now.hour * 60 + now.minute) * 60 + now.second) * 100 +
                                        now.microsecond / 10000));
  int pass = 1;

  con.SetAttribute(kTextModeAttribute);
  con.ClearScreen();
  con.TextColor(Colour::Black);
  con.TextBackground(Colour::Black);
  con.ClearScreen();
  ctx.windows.HideCursor();
  ctx.windows.SetGrowthDelay(100);

  ctx.windows.DrawBox({1, 1, 80, 25}, {.fore = Colour::Yellow, .back = Colour::Black},
                      Frame::Double);
  con.TextColor(Colour::Yellow);
  con.WriteAt(29, 1, "> X.E.B. Labs PRESENTS <");
  con.TextColor(Colour::LightRed);
  Speak(ctx, "EH-K-S-EE-B-EE L-AE-B-Z");
  con.WriteAt(43, 1, "PRESENTS");
  Speak(ctx, "P-R-EE-Z-EH-NT-S");
  Pause(ctx, 2000);

  DrawBlockTitle(ctx);

  Speak(ctx, "TH-UH");
  Pause(ctx, 100);
  Speak(ctx, "EH-K-S EE B-EE");
  con.TextColor(Colour::Red);
  Pause(ctx, 1000);
  Speak(ctx, "H-OH-M");
  Pause(ctx, 30);
  Speak(ctx, "AE-L-AH-R-M");
  Pause(ctx, 30);
  Speak(ctx, "S-IH-S-T-EH-M");
  Pause(ctx, 500);

  con.TextColor(Colour::Red);
  std::array<std::string, 3> word = BlockWordRows("ANNUNCIATOR");
  for (int r = 0; r < 3; ++r) con.WriteAt(15, 12 + r, word[static_cast<size_t>(r)]);

  con.TextColor(Colour::Green);
  con.WriteAt(15, 16, "                <<**  Software  **>>                  ");
  Pause(ctx, 100);
  Speak(ctx, "UH-N-UH-N-S-EE-A-EE-T-OH-R");
  Pause(ctx, 100);
  Speak(ctx, "S-OH-F-T-W-EH-R");

  con.TextColor(Colour::White);
  con.WriteAt(15, 18, "                  01/01/90 VER.1.0 ");

  con.GotoXY(21, 22);
  con.TextColor(Colour::LightRed);
  Pause(ctx, 1000);
  con.Write("Eight Points Watched Day and Night for You");

  con.TextColor(Colour::LightBlue);
  con.GotoXY(20, 20);
  Pause(ctx, 1000);
  con.Write("* A Home or Business Software Alarm System *");

  Speak(ctx, "W-EH-L-K-UH-M");
  Pause(ctx, 100);
  Speak(ctx, "P-R-EH-S");
  Speak(ctx, "EH-N-T-R");
  Pause(ctx, 200);
  Speak(ctx, "T-OO");
  Speak(ctx, "B-IH-G-IH-N");
  Pause(ctx, 200);
  for (std::string_view word3 : {"S-T-EH-EE", "S-EH-EE-F", "T-UH-D-EH-EE"}) {
    Speak(ctx, word3);
    Pause(ctx, 100);
  }

  Colour promptColour = Colour::Yellow;
  do {
    if (pass < 4) {
      PlayTitleTune(ctx);
      ++pass;
    } else {
      // Any colour but white.
      promptColour = static_cast<Colour>(std::uniform_int_distribution<int>(
          ColourNumber(Colour::Black), ColourNumber(Colour::Yellow))(ctx.random));
    }
    con.TextColor(promptColour);
    con.WriteAt(15, 18, "                 Please Press Enter");
  } while (!ctx.platform.keyboard.KeyPressed());
}

}  // namespace zuduzer
