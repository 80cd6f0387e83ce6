#include "platform/console.hpp"

#include <gtest/gtest.h>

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
    con.TextColor(c.fore);
    con.TextBackground(c.back);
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

}  // namespace
}  // namespace zuduzer
