#include "platform/terminal/screen_renderer.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <random>

#include "fakes/console_emulator.hpp"
#include "platform/terminal/cp437.hpp"
#include "platform/terminal/screen_timeline.hpp"

namespace zuduzer {
namespace {

using Emulator = fake::ConsoleEmulator;

// The palette index the terminal should show for a PC colour.
int PaletteFor(int pcColour) {
  int rgb = ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2);
  return (pcColour & 8) | rgb;
}

void ExpectShows(const Emulator& emu, const Console& con, bool blinkVisible) {
  for (int row = 1; row <= Console::kRows; ++row) {
    for (int column = 1; column <= Console::kColumns; ++column) {
      Cell want = con.At(column, row);
      VTermScreenCell got = emu.At(column, row);
      bool hidden = (want.attr & 0x80) && !blinkVisible;
      char32_t glyph = hidden ? U' ' : Cp437ToCodePoint(want.ch);
      uint32_t shown = got.chars[0] == 0 ? U' ' : got.chars[0];
      ASSERT_EQ(shown, glyph) << "at " << column << "," << row << " code " << int(want.ch);
      ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&got.fg) && VTERM_COLOR_IS_INDEXED(&got.bg));
      ASSERT_EQ(got.fg.indexed.idx, PaletteFor(want.attr & 15)) << column << "," << row;
      ASSERT_EQ(got.bg.indexed.idx, PaletteFor((want.attr >> 4) & 7)) << column << "," << row;
      ASSERT_EQ(got.attrs.blink, 0u) << "the terminal's own blink is never used";
    }
  }
}

ScreenFrame FrameOf(const Console& con, bool blinkVisible = true) {
  return ScreenFrame{&con.AllCells(), con.WhereX(), con.WhereY(), con.Shape().Visible(),
                     blinkVisible};
}

// A frame's bytes inside the synchronized-update brackets.
std::string Framed(std::string_view body) {
  return std::string(kBeginFrame) + std::string(body) + std::string(kEndFrame);
}

std::string RowText(const Emulator& emu, int row) {
  std::string text;
  for (int column = 1; column <= Console::kColumns; ++column) {
    uint32_t ch = emu.At(column, row).chars[0];
    text += ch == 0 ? ' ' : static_cast<char>(ch);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(ScreenRenderer, EveryCodeAndColourArrivesAsAGlyphInPlace) {
  Console con;
  for (int i = 0; i < Console::kColumns * Console::kRows; ++i) {
    con.Put(i % 80 + 1, i / 80 + 1,
            Cell{static_cast<uint8_t>(i % 256), static_cast<uint8_t>((i / 7) % 128)});
  }
  ScreenRenderer renderer;
  Emulator emu;
  std::string bytes = renderer.Render(FrameOf(con));
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    ASSERT_TRUE(b >= 0x20 || b == 0x1b) << "control byte " << int(b) << " sent";
  }
  emu.Feed(bytes);
  ExpectShows(emu, con, true);
}

// A renderer started on the emulator, with the terminal's answer to the check of the start: a
// terminal that repeats, or one that does not.
ScreenRenderer StartedOn(Emulator& emu, bool repeats) {
  ScreenRenderer renderer;
  emu.Feed(renderer.Start(25));
  renderer.Resize(80, 25);
  renderer.CursorReported(ScreenRenderer::kProbeColumn + (repeats ? 2 : 1),
                          ScreenRenderer::kProbeRow);
  EXPECT_EQ(renderer.UsesShortForms(), repeats);
  return renderer;
}

class ScreenRendererForms : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(PlainAndShort, ScreenRendererForms, ::testing::Bool());

// Random cells and runs of one cell, shown through the timeline as the front end shows them.
TEST_P(ScreenRendererForms, RandomChangesKeepTheTerminalInStep) {
  std::mt19937 random(7);
  Console con;
  ScreenTimeline timeline(con);
  Emulator emu;
  ScreenRenderer renderer = StartedOn(emu, GetParam());
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 300; ++step) {
    for (int i = below(40); i > 0; --i) {
      con.Put(below(80) + 1, below(25) + 1,
              Cell{static_cast<uint8_t>(random()), static_cast<uint8_t>(random())});
    }
    for (int i = below(4); i > 0; --i) {
      // Blanks and shades, blinking or not, as the menu's background is made.
      uint8_t ch = std::array<uint8_t, 4>{' ', 0xB0, 0xB1, 'x'}[static_cast<size_t>(below(4))];
      con.SetAttribute(static_cast<uint8_t>(below(2) ? 0xE4 : random()));
      con.WriteAt(below(80) + 1, below(25) + 1,
                  std::string(static_cast<size_t>(below(90)), static_cast<char>(ch)));
    }
    con.GotoXY(below(80) + 1, below(25) + 1);
    con.SetShape(below(2) ? CursorShape{} : CursorShape{14, 0});
    bool blink = below(2);
    timeline.Mark(static_cast<uint64_t>(step));
    const ScreenSnapshot& shown = timeline.ShownAt(static_cast<uint64_t>(step));
    emu.Feed(renderer.Render(ScreenFrame{&shown.cells, shown.cursorColumn, shown.cursorRow,
                                         shown.cursorVisible, blink, shown.changedRows}));
    ExpectShows(emu, con, blink);
    if (con.Shape().Visible()) {
      EXPECT_EQ(emu.Cursor().col, con.WhereX() - 1);
      EXPECT_EQ(emu.Cursor().row, con.WhereY() - 1);
    }
  }
}

// The set-up menu's screen: a border, a background of blinking shades, a box with a blinking
// letter.
Console MenuLike() {
  Console con;
  con.SetShape(CursorShape{14, 0});
  con.SetAttribute(0x4E);
  for (int row = 1; row <= 25; ++row) con.WriteAt(1, row, std::string(80, '\xB1'));
  con.SetAttribute(0xE4);
  for (int row = 2; row <= 24; ++row) con.WriteAt(2, row, std::string(78, '\xB0'));
  con.SetAttribute(0x00);
  for (int row = 6; row <= 21; ++row) con.WriteAt(27, row, std::string(29, ' '));
  con.SetAttribute(0x1F);
  for (int row = 5; row <= 20; ++row) con.WriteAt(26, row, std::string(29, ' '));
  con.SetAttribute(0x9E);
  con.WriteAt(29, 11, "H");
  return con;
}

TEST(ScreenRenderer, TheShortFormsShowTheBlinkPhasesCellForCellAsThePlainFormAndCostLess) {
  Console con = MenuLike();
  Emulator plainEmu, shortEmu;
  ScreenRenderer plain = StartedOn(plainEmu, false);
  ScreenRenderer shortForms = StartedOn(shortEmu, true);
  size_t plainBytes = 0, shortBytes = 0;
  for (int phase = 0; phase < 5; ++phase) {
    bool blink = phase % 2 == 0;
    std::string plainFrame = plain.Render(FrameOf(con, blink));
    std::string shortFrame = shortForms.Render(FrameOf(con, blink));
    plainEmu.Feed(plainFrame);
    shortEmu.Feed(shortFrame);
    ExpectShows(plainEmu, con, blink);
    ExpectShows(shortEmu, con, blink);
    if (phase > 0) {
      plainBytes += plainFrame.size();
      shortBytes += shortFrame.size();
    }
  }
  EXPECT_LT(shortBytes * 4, plainBytes);
}

TEST(ScreenRenderer, OnlyATerminalThatRepeatsGetsTheShortForms) {
  ScreenRenderer renderer;
  std::string start = renderer.Start(25);
  EXPECT_NE(start.find("\x1b[2;10H\x1b[8m\xe2\x96\x91\x1b[b\x1b[0m\x1b[6n"), std::string::npos);
  renderer.CursorReported(12, 5);
  EXPECT_FALSE(renderer.UsesShortForms()) << "not an answer to the check";
  renderer.CursorReported(11, 2);
  EXPECT_FALSE(renderer.UsesShortForms()) << "repeats nothing, or only plain ASCII";
  renderer.CursorReported(12, 2);
  EXPECT_FALSE(renderer.UsesShortForms()) << "the check has had its answer";

  ScreenRenderer again;
  again.CursorReported(12, 2);
  EXPECT_FALSE(again.UsesShortForms()) << "no check asked";
  (void)again.Start(0);
  again.CursorReported(12, 2);
  EXPECT_TRUE(again.UsesShortForms());
}

TEST(ScreenRenderer, OnlyChangesAreSent) {
  Console con;
  con.SetShape(CursorShape{14, 0});
  ScreenRenderer renderer;
  renderer.Render(FrameOf(con));
  EXPECT_EQ(renderer.Render(FrameOf(con)), "");
  EXPECT_EQ(renderer.Render(FrameOf(con, false)), "") << "no blinking cells, nothing to redraw";

  con.GotoXY(40, 20);
  EXPECT_EQ(renderer.Render(FrameOf(con)), "") << "a hidden cursor's move shows nothing";

  con.Put(10, 5, Cell{'x', 0x07});
  EXPECT_EQ(renderer.Render(FrameOf(con)), Framed("\x1b[5;10Hx"));
  con.Put(11, 5, Cell{'y', 0x1E});
  EXPECT_EQ(renderer.Render(FrameOf(con)), Framed("\x1b[93;44my")) << "the cursor is already there";

  con.Put(1, 1, Cell{'!', 0x8C});
  std::string shown = renderer.Render(FrameOf(con, true));
  std::string hidden = renderer.Render(FrameOf(con, false));
  EXPECT_NE(shown.find('!'), std::string::npos);
  EXPECT_NE(hidden.find(' '), std::string::npos);
  EXPECT_EQ(hidden.find('!'), std::string::npos);
}

TEST(ScreenRenderer, InvalidateRepaintsEverything) {
  Console con;
  ScreenRenderer renderer;
  renderer.Render(FrameOf(con));
  renderer.Invalidate();
  Emulator emu;
  emu.Feed("\x1b[31mjunk everywhere");
  emu.Feed(renderer.Render(FrameOf(con)));
  ExpectShows(emu, con, true);
}

TEST(ScreenRenderer, ASmallTerminalShowsANoticeUntilItIsLargeEnoughAgain) {
  Console con;
  con.WriteAt(1, 1, "panel");
  ScreenRenderer renderer;
  Emulator emu;
  emu.Feed(renderer.Start(25));
  renderer.Resize(80, 25);
  emu.Feed(renderer.Render(FrameOf(con)));

  renderer.Resize(70, 20);
  std::string notice = renderer.Render(FrameOf(con));
  emu.Feed(notice);
  EXPECT_EQ(RowText(emu, 1), "This terminal is 70 x 20.");
  EXPECT_EQ(RowText(emu, 2), "zuduzer needs 80 x 25 or more:");
  con.WriteAt(1, 3, "changes meanwhile");
  EXPECT_EQ(renderer.Render(FrameOf(con)), "") << "the notice stands";
  renderer.Resize(70, 20);
  EXPECT_EQ(renderer.Render(FrameOf(con)), "") << "the same size again: nothing to tell";
  renderer.Resize(60, 20);
  EXPECT_NE(renderer.Render(FrameOf(con)).find("This terminal is 60 x 20."), std::string::npos);

  renderer.Resize(100, 30);
  std::string repaint = renderer.Render(FrameOf(con));
  EXPECT_EQ(repaint.rfind(kBeginFrame, 0), 0u);
  emu.Feed(repaint);
  ExpectShows(emu, con, true);
}

TEST(ScreenRenderer, TheLastScreenShowsEveryCharacterAndTheCursor) {
  Console con;
  con.SetShape(CursorShape{14, 0});
  con.SetAttribute(0x84);  // blinking red
  con.WriteAt(5, 3, "ALARM");
  con.GotoXY(7, 10);
  ScreenRenderer renderer;
  Emulator emu;
  emu.Feed(renderer.Start(25));
  renderer.Resize(80, 25);
  emu.Feed(renderer.Render(FrameOf(con, false)));
  EXPECT_EQ(RowText(emu, 3), "") << "the blinking word in its hidden phase";

  std::string last = renderer.Finish(FrameOf(con, false));
  emu.Feed(last);
  EXPECT_EQ(RowText(emu, 3), "    ALARM");
  EXPECT_EQ(emu.Cursor().row, 10) << "a new line below the cursor's row";
  EXPECT_EQ(emu.Cursor().col, 0);
  EXPECT_EQ(last.substr(last.size() - 12), "\x1b[0m\x1b[?25h\r\n");
}

}  // namespace
}  // namespace zuduzer
