#include "platform/console.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fakes/fake_platform.hpp"
#include "platform/line_input.hpp"

namespace zuduzer {
namespace {

TEST(Console, ColourRules) {
  struct Case {
    int fore, back;
    uint8_t attr;
  } cases[] = {
      {132, 0, 0x84},  // blinking red
      {30, 0, 0x8E},   // blinking yellow
      {14, 15, 0x7E},  // background keeps its low three bits
      {12, 12, 0x4C}, {137, 0, 0x89}, {15, 4, 0x4F},
  };
  for (const Case& c : cases) {
    Console con;
    con.TextColor(static_cast<Colour>(c.fore));
    con.TextBackground(static_cast<Colour>(c.back));
    EXPECT_EQ(con.Attribute(), c.attr) << "fore " << c.fore << " back " << c.back;
  }
}

TEST(Console, EightyCharactersWrapAndTheLastRowScrolls) {
  Console con;
  con.WriteAt(1, 3, std::string(80, 'x'));
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(con.WhereY(), 4);
  con.WriteAt(1, 25, std::string(79, 'y'));
  EXPECT_EQ(con.WhereX(), 80);
  EXPECT_EQ(con.At(1, 25).ch, 'y');
  con.Write("z");  // the 80th column of row 25 scrolls the screen up
  EXPECT_EQ(con.At(80, 24).ch, 'z');
  EXPECT_EQ(con.At(1, 2).ch, 'x');
  EXPECT_EQ(con.At(1, 25).ch, ' ');
  EXPECT_EQ(con.WhereY(), 25);
}

TEST(Console, PositionsOffTheScreenAreIgnoredAndClearScreenHomesTheCursor) {
  Console con;
  con.GotoXY(10, 5);
  for (auto [column, row] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 26}}) {
    con.GotoXY(column, row);
    EXPECT_EQ(con.WhereX(), 10);
    EXPECT_EQ(con.WhereY(), 5);
  }
  con.TextBackground(Colour::Blue);
  con.ClearScreen();
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(con.WhereY(), 1);
  EXPECT_EQ(con.At(80, 25), (Cell{' ', 0x17}));
}

// The rows whose cells changed since Changes() was since.
std::vector<int> RowsChangedSince(const Console& con, uint64_t since) {
  std::vector<int> rows;
  for (int row = 1; row <= Console::kRows; ++row) {
    if (con.RowChangedAt(row) > since) rows.push_back(row);
  }
  return rows;
}

TEST(Console, OnlyWhatChangesTheScreenCountsAsAChangeOfItsRows) {
  Console con;
  con.SetShape(CursorShape{14, 0});
  con.WriteAt(1, 21, "Date: Mon.  9:05");
  con.WriteAt(70, 3, "wraps onto row 4");
  uint64_t before = con.Changes();
  struct Case {
    const char* name;
    std::function<void(Console&)> act;
    std::vector<int> rows;
  } cases[] = {
      {"the same text again", [](Console& c) { c.WriteAt(1, 21, "Date: Mon.  9:05"); }, {}},
      {"a hidden cursor's moves", [](Console& c) { c.GotoXY(5, 5), c.CursorBack(); }, {}},
      {"the same cell put", [](Console& c) { c.Put(2, 21, c.At(2, 21)); }, {}},
      {"the same screen set", [](Console& c) { c.SetAllCells(Console::Cells(c.AllCells())); }, {}},
      {"one new minute", [](Console& c) { c.WriteAt(1, 21, "Date: Mon.  9:06"); }, {21}},
      {"a text that wraps", [](Console& c) { c.WriteAt(70, 3, "WRAPS onto row 4"); }, {3}},
      {"a new colour only",
       [](Console& c) { c.TextColor(Colour::Red), c.WriteAt(1, 4, "row"); },
       {4}},
      {"a scroll moves every row that differs from the one below",
       [](Console& c) { c.GotoXY(1, 25), c.NewLine(); },
       {2, 3, 4, 20, 21}},
  };
  for (const Case& c : cases) {
    Console changed = con;
    c.act(changed);
    EXPECT_EQ(RowsChangedSince(changed, before), c.rows) << c.name;
    EXPECT_EQ(changed.Changes() != before, !c.rows.empty()) << c.name;
  }
  con.SetShape(CursorShape{});
  uint64_t shown = con.Changes();
  con.GotoXY(5, 5);
  EXPECT_NE(con.Changes(), shown) << "a visible cursor's move shows";
  EXPECT_TRUE(RowsChangedSince(con, shown).empty());
}

struct LineRead : ::testing::Test {
  fake::FakePlatform fake;
  std::string Read(std::string_view keys) {
    fake.keyboard.Type(keys);
    return ReadLine(fake.console, fake.keyboard);
  }
};

TEST_F(LineRead, EchoesInTheCurrentColoursAndBackspaceEdits) {
  fake.console.TextColor(Colour::Yellow);
  fake.console.TextBackground(Colour::Blue);
  fake.console.GotoXY(5, 3);
  fake.keyboard.TypeScanAt(0, scan::kLeft);  // keys without a character do nothing
  EXPECT_EQ(Read("\b\tabc\b\bd\r"), "ad");   // Backspace on an empty line does nothing either
  EXPECT_EQ(fake.Text(5, 3, 4), "ad  ");
  EXPECT_EQ(fake.Attr(5, 3), 0x1E);
  EXPECT_EQ(fake.Attr(7, 3), 0x1E);  // the rubbed-out cells keep the colours too
  EXPECT_EQ(fake.console.WhereX(), 1);
  EXPECT_EQ(fake.console.WhereY(), 4);
}

TEST_F(LineRead, EnterOnTheLastRowScrollsAndTheLineStopsAt255) {
  fake.console.WriteAt(1, 24, "above");
  fake.console.GotoXY(1, 25);
  EXPECT_EQ(Read("xy\r"), "xy");
  EXPECT_EQ(fake.Text(1, 23, 5), "above");
  EXPECT_EQ(fake.Text(1, 24, 3), "xy ");
  EXPECT_EQ(fake.Text(1, 25, 80), std::string(80, ' '));
  EXPECT_EQ(fake.console.WhereX(), 1);
  EXPECT_EQ(fake.console.WhereY(), 25);

  fake.console.GotoXY(1, 1);
  EXPECT_EQ(Read(std::string(300, 'k') + "\r"), std::string(255, 'k'));
}

}  // namespace
}  // namespace zuduzer
