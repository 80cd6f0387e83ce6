#include "platform/text_windows.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"

namespace zuduzer {
namespace {

constexpr Rect kScreen{1, 1, 80, 25};
constexpr ColourPair kWhiteOnBlue{.fore = Colour::White, .back = Colour::Blue};
constexpr ColourPair kBlackOnRed{.fore = Colour::Black, .back = Colour::Red};
constexpr ColourPair kYellowOnRed{.fore = Colour::Yellow, .back = Colour::Red};
constexpr ScreenSlot kSlot{4};

// A fake clock that keeps the screen as it stood at every wait, the moments the terminal shows.
struct FrameClock : fake::FakeClock {
  explicit FrameClock(const Console& c) : console(c) {}
  void DelayMs(int n) override {
    frames.push_back(console.AllCells());
    FakeClock::DelayMs(n);
  }
  const Console& console;
  std::vector<Console::Cells> frames;
};

struct Toolkit : ::testing::Test {
  Console console;
  FrameClock clock{console};
  TextWindows windows{console, clock};

  static Cell CellOf(const Console::Cells& cells, int column, int row) {
    return cells[static_cast<size_t>((row - 1) * Console::kColumns + column - 1)];
  }
};

TEST_F(Toolkit, AttributeIsForePlusSixteenTimesBackInEightBits) {
  struct Case {
    int fore, back;
    uint8_t attr;
  } cases[] = {{14, 4, 0x4E}, {14, 15, 0xFE}, {0, 8, 0x80}, {15, 16, 0x0F}};
  for (const Case& c : cases) {
    windows.FillArea({3, 3, 4, 4}, {static_cast<Colour>(c.fore), static_cast<Colour>(c.back)}, 'x');
    EXPECT_EQ(console.At(4, 4), (Cell{'x', c.attr})) << c.fore << " on " << c.back;
  }
}

TEST_F(Toolkit, FrameStyles) {
  struct Case {
    Frame frame;
    uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
  } cases[] = {
      {Frame::Blank, ' ', ' ', ' ', ' ', ' ', ' '},
      {Frame::Single, 218, 191, 192, 217, 196, 179},
      {Frame::Double, 201, 187, 200, 188, 205, 186},
      {Frame::DoubleSides, 214, 183, 211, 189, 196, 186},
      {Frame::DoubleTop, 213, 184, 212, 190, 205, 179},
  };
  for (const Case& c : cases) {
    console.ClearScreen();
    windows.DrawBox({2, 3, 6, 6}, {.fore = Colour::Yellow, .back = Colour::Blue}, c.frame);
    std::vector<uint8_t> seen = {console.At(2, 3).ch, console.At(6, 3).ch, console.At(2, 6).ch,
                                 console.At(6, 6).ch, console.At(4, 6).ch, console.At(6, 4).ch};
    EXPECT_EQ(seen, (std::vector<uint8_t>{c.topLeft, c.topRight, c.bottomLeft, c.bottomRight,
                                          c.horizontal, c.vertical}))
        << "frame " << static_cast<int>(c.frame);
    EXPECT_EQ(console.At(4, 4), (Cell{' ', 0x1E}));  // inside: spaces in the box colours
    EXPECT_EQ(console.At(7, 4), (Cell{' ', 0x07}));  // outside: untouched
  }
}

TEST_F(Toolkit, BoxesGrowFromTheCentreWithAPauseOnlyAtTheStartDelay) {
  windows.DrawBox(kScreen, kBlackOnRed, Frame::Double);
  ASSERT_EQ(clock.frames.size(), 39u);
  EXPECT_EQ(clock.totalDelayMs, 39u * 4);
  // The first step is the two middle columns of the middle row.
  const Console::Cells& first = clock.frames.front();
  EXPECT_EQ(CellOf(first, 40, 13), (Cell{201, 0x40}));
  EXPECT_EQ(CellOf(first, 41, 13), (Cell{187, 0x40}));
  EXPECT_EQ(CellOf(first, 39, 13), (Cell{' ', 0x07}));
  EXPECT_EQ(CellOf(first, 40, 12), (Cell{' ', 0x07}));
  EXPECT_EQ(console.At(1, 1).ch, 201);
  EXPECT_EQ(console.At(80, 25).ch, 188);

  windows.SetGrowthDelay(100);
  clock.totalDelayMs = 0;
  Console::Cells grown = console.AllCells();
  console.ClearScreen();
  windows.DrawBox(kScreen, kBlackOnRed, Frame::Double);
  EXPECT_EQ(clock.totalDelayMs, 0u);
  EXPECT_EQ(console.AllCells(), grown);

  // GrowWindow keeps the start delay; OpenWindow draws at once.
  windows.GrowWindow({1, 1, 41, 5}, kYellowOnRed, Frame::DoubleTop);
  EXPECT_EQ(clock.totalDelayMs, 20u * 4);
  clock.totalDelayMs = 0;
  windows.OpenWindow({1, 1, 41, 5}, kYellowOnRed, Frame::DoubleTop);
  EXPECT_EQ(clock.totalDelayMs, 0u);
}

TEST_F(Toolkit, WindowsNestAndCloseRestoresCellsAndCursor) {
  console.WriteAt(1, 4, std::string(80, '#'));
  console.GotoXY(7, 9);
  const Console::Cells before = console.AllCells();

  windows.OpenWindow({5, 3, 30, 8}, kWhiteOnBlue, Frame::Single);
  console.WriteAt(6, 4, "inside A");
  windows.HideCursor();
  const Console::Cells withA = console.AllCells();

  windows.GrowWindow({20, 6, 60, 12}, {.fore = Colour::Black, .back = kLightGreyBackground},
                     Frame::Double);
  EXPECT_EQ(console.At(20, 6).ch, 201);
  windows.CloseWindow();
  EXPECT_EQ(console.AllCells(), withA);
  EXPECT_EQ(console.WhereX(), 14);  // after "inside A"
  EXPECT_FALSE(console.Shape().Visible());
  EXPECT_EQ(console.Shape(), (CursorShape{14, 0}));

  windows.CloseWindow();
  EXPECT_EQ(console.AllCells(), before);
  EXPECT_EQ(console.WhereX(), 7);
  EXPECT_EQ(console.WhereY(), 9);
  EXPECT_TRUE(console.Shape().Visible());

  windows.CloseWindow();  // none open: nothing happens
  EXPECT_EQ(console.AllCells(), before);
}

// The saved image: row r holds the letter 'A' + r - 1, and the attribute names the column.
struct Wipes : Toolkit {
  void SetUp() override {
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) console.Put(c, r, Cell{uint8_t('A' + r - 1), uint8_t(c)});
    }
    console.GotoXY(12, 7);
    image = console.AllCells();
    windows.SaveScreen(kSlot);
    console.SetAttribute(0x07);
    console.ClearScreen();
    windows.HideCursor();
  }
  Console::Cells image;
};

TEST_F(Wipes, EachWipeSlidesTheImageInFromItsEdge) {
  constexpr Cell kOld{' ', 0x07};
  struct Probe {
    int column, row;
    Cell expected;
  };
  struct Case {
    Wipe wipe;
    size_t steps;
    uint64_t totalMs;
    std::vector<Probe> atStep3;
  } cases[] = {
      // Up from the bottom: the image's top rows come in first, at the bottom.
      {Wipe::UpFromBottom, 25, 1250, {{5, 23, {'A', 5}}, {5, 25, {'C', 5}}, {5, 22, kOld}}},
      // Down from the top: its last row first.
      {Wipe::DownFromTop, 25, 1250, {{5, 1, {'W', 5}}, {5, 3, {'Y', 5}}, {5, 4, kOld}}},
      // In from the right: its first column first.
      {Wipe::InFromRight, 80, 0, {{78, 9, {'I', 1}}, {80, 9, {'I', 3}}, {77, 9, kOld}}},
      // In from the left: its last column first.
      {Wipe::InFromLeft, 80, 0, {{1, 9, {'I', 78}}, {3, 9, {'I', 80}}, {4, 9, kOld}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("wipe " + std::to_string(static_cast<int>(c.wipe)));
    console.ClearScreen();
    clock.frames.clear();
    clock.totalDelayMs = 0;
    windows.RestoreScreen(kSlot, c.wipe);
    ASSERT_EQ(clock.frames.size(), c.steps);
    EXPECT_EQ(clock.totalDelayMs, c.totalMs);
    for (const Probe& p : c.atStep3) {
      EXPECT_EQ(CellOf(clock.frames[2], p.column, p.row), p.expected)
          << "(" << p.column << ", " << p.row << ")";
    }
    EXPECT_EQ(clock.frames.back(), image);
    EXPECT_EQ(console.AllCells(), image);
    EXPECT_EQ(console.WhereX(), 12);
    EXPECT_EQ(console.WhereY(), 7);
    EXPECT_TRUE(console.Shape().Visible());
    EXPECT_TRUE(windows.SlotSaved(kSlot));
  }
}

TEST_F(Wipes, AnyOtherWipeRestoresOnlyTheCursor) {
  const Console::Cells blank = console.AllCells();
  windows.RestoreScreen(kSlot, Wipe{7});
  EXPECT_EQ(console.AllCells(), blank);
  EXPECT_EQ(console.WhereX(), 12);
  EXPECT_EQ(console.WhereY(), 7);
  EXPECT_TRUE(console.Shape().Visible());
  EXPECT_TRUE(clock.frames.empty());
}

TEST(ToolkitFatal, BeyondTheLimitsShowsTheErrorWaitsFiveSecondsAndEndsWithZero) {
  struct Case {
    const char* what;
    std::function<void(TextWindows&)> act;
    std::string line;
  } cases[] = {
      {"eleventh window",
       [](TextWindows& w) {
         for (int i = 0; i < 11; ++i)
           w.OpenWindow({1 + i, 1, 20 + i, 5}, kWhiteOnBlue, Frame::Single);
       },
       "Window error 1: Too many windows open"},
      {"slot 11", [](TextWindows& w) { w.SaveScreen(ScreenSlot{11}); },
       "Window error 2: Invalid screen slot"},
      {"unsaved slot", [](TextWindows& w) { w.RestoreScreen(ScreenSlot{3}, Wipe::UpFromBottom); },
       "Window error 3: Screen slot was never saved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::Fixture f;
    f.ctx.windows.SetGrowthDelay(100);
    EXPECT_EQ(fake::RunUntilExit([&] { c.act(f.ctx.windows); }), 0);
    EXPECT_EQ(f.fake.Text(1, 25, static_cast<int>(c.line.size()) + 1), c.line + " ");
    EXPECT_EQ(f.fake.clock.totalDelayMs, 5000u);
  }
}

TEST(ToolkitFatal, TenWindowsAndTenSlotsAreAllowed) {
  fake::Fixture f;
  EXPECT_EQ(fake::RunUntilExit([&] {
              for (int i = 0; i < 10; ++i)
                f.ctx.windows.OpenWindow({1, 1, 5, 5}, kWhiteOnBlue, Frame::Single);
              f.ctx.windows.SaveScreen(ScreenSlot{10});
              f.ctx.windows.RestoreScreen(ScreenSlot{10}, Wipe{9});
            }),
            -1);
}

}  // namespace
}  // namespace zuduzer
