#include "annunciator/panel.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"
#include "recorder/private/recorder.hpp"
#include "recorder/texts.hpp"

namespace zuduzer {
namespace {

constexpr uint8_t Attr(int fore, int back) {
  return static_cast<uint8_t>(fore | (back & 7) << 4);
}

constexpr uint8_t kPatternAttr = Attr(1, 0);

struct PanelFixture : fake::Fixture {
  explicit PanelFixture(PanelMode mode) {
    DrawPanelFrame(ctx);
    DrawPanelGuides(ctx);
    DrawInformationLine(ctx, mode);
  }
};

// A run of text at a position and the attribute of its first cell.
struct Expected {
  int column;
  int row;
  std::string text;
  uint8_t attr;
};

void ExpectCells(const fake::FakePlatform& fake, const std::vector<Expected>& cells) {
  for (const Expected& e : cells) {
    int len = static_cast<int>(e.text.size());
    EXPECT_EQ(fake.Text(e.column, e.row, len), e.text)
        << "at (" << e.column << ", " << e.row << ")";
    EXPECT_EQ(fake.Attr(e.column, e.row), e.attr) << "at (" << e.column << ", " << e.row << ")";
  }
}

// The areas the three drawing operations cover; every other cell keeps the background pattern.
bool Covered(int column, int row) {
  if (row == 1) return true;
  if ((row >= 3 && row <= 15) || (row >= 17 && row <= 21)) return column >= 3 && column <= 78;
  if (row >= 22) return column >= 2 && column <= 79;
  return false;
}

TEST(Panel, BackgroundPatternShowsExactlyOutsideTheDrawnAreas) {
  for (PanelMode mode : {PanelMode::Alarm, PanelMode::Demo}) {
    PanelFixture f(mode);
    for (int row = 1; row <= Console::kRows; ++row) {
      for (int column = 1; column <= Console::kColumns; ++column) {
        Cell cell = f.fake.console.At(column, row);
        bool pattern = cell == Cell{0xB0, kPatternAttr};
        EXPECT_EQ(pattern, !Covered(column, row)) << "at (" << column << ", " << row << ")\n"
                                                  << f.fake.Dump();
      }
    }
  }
}

TEST(Panel, KeyGuideIsOneRowOfEightyCharacters) {
  PanelFixture f(PanelMode::Alarm);
  EXPECT_EQ(f.fake.Text(1, 1, 80),
            "(A)cknowledge,(R)eset to Normal,(P)rinter Toggle,(F)ile Event Toggle,(Q)uit SYS ");
  ExpectCells(f.fake, {{1, 1, "(", Attr(14, 4)},
                       {2, 1, "A", Attr(14, 4)},
                       {4, 1, "c", Attr(12, 4)},
                       {16, 1, "R", Attr(14, 4)},
                       {34, 1, "P", Attr(14, 4)},
                       {36, 1, "r", Attr(12, 4)},
                       {51, 1, "F", Attr(14, 4)},
                       {71, 1, "Q", Attr(14, 4)},
                       {80, 1, " ", Attr(12, 4)}});
}

TEST(Panel, FrameTitleAndPointRows) {
  PanelFixture f(PanelMode::Alarm);
  const uint8_t white = Attr(15, 0);
  const uint8_t normal = Attr(10, 0);
  ExpectCells(
      f.fake,
      {
          // Corners and joints of the double frame.
          {3, 3, "\xC9\xCD", white},
          {78, 3, "\xBB", white},
          {3, 5, "\xCC\xCD\xCD\xCD\xCD\xCD\xD1", white},
          {40, 5, "\xCB\xCB", white},
          {78, 5, "\xB9", white},
          {14, 7, "\xD8", white},
          {40, 7, "\xCE\xCE", white},
          {3, 9, "\xC7\xC4", white},
          {19, 9, "\xC5", white},
          {40, 13, "\xB6\xC7", white},
          {3, 15, "\xC8", white},
          {9, 15, "\xCF", white},
          {40, 15, "\xCA\xCA", white},
          {78, 15, "\xBC", white},
          // Title and column headers.
          {3, 4, "\xBA", white},
          {4, 4, "                      The X.E.B.   ANNUNCIATOR SYSTEM            Ver 1.0  ",
           Attr(14, 12)},
          {78, 4, "\xBA", white},
          {3, 6,
           "\xBALine#\xB3Stat\xB3"
           "Code\xB3       Legend       \xBA",
           white},
          {41, 6,
           "\xBALine#\xB3Stat\xB3"
           "Code\xB3       Legend       \xBA",
           white},
          // Point rows: the number, a normal light and code, an empty legend.
          {3, 8, "\xBA  1  \xB3", white},
          {10, 8, "\xB0\xB0\xB0\xB0", normal},
          {16, 8, "NO", normal},
          {21, 8, std::string(18, ' '), white},
          {41, 14, "\xBA  8  \xB3", white},
          {48, 14, "\xB0\xB0\xB0\xB0", normal},
          {54, 14, "NO", normal},
          {59, 14, std::string(18, ' '), white},
          {6, 12, "3", white},
          {44, 10, "6", white},
      });
  for (int point = 1; point <= kPointCount; ++point) {
    const PointInfo& info = InfoOf(point);
    EXPECT_EQ(f.fake.Text(info.lightColumn - 4, info.row, 1), std::to_string(point));
    EXPECT_EQ(f.fake.Text(info.lightColumn, info.row, 4), "\xB0\xB0\xB0\xB0");
    EXPECT_EQ(f.fake.Attr(info.codeColumn, info.row), normal);
  }
  std::string bottom = f.fake.Text(2, 25, 78);
  EXPECT_EQ(bottom.substr(78 - 24), "The X.E.B.  Ver 1.0     ");
  EXPECT_EQ(f.fake.Attr(2, 25), Attr(14, 4));
}

TEST(Panel, GuideBoxesShowTheirSamplesInTheirOwnColours) {
  PanelFixture f(PanelMode::Alarm);
  const uint8_t box = Attr(4, 15);
  const uint8_t explanation = Attr(1, 15);
  ExpectCells(f.fake, {
                          {3, 17, "\xD6\xC4", box},
                          {18, 17, ">STAT<", box},
                          {40, 17, "\xB7\xD6", box},
                          {55, 17, ">CODE<", box},
                          {3, 20, "\xD3", box},
                          {40, 20, "\xBD\xD3", box},
                          {78, 20, "\xBD", box},
                          {5, 18, "\xDB\xDB\xDB", Attr(4, 0)},
                          {8, 18, "=Alarm(Flash)", explanation},
                          {21, 18, "\xB1\xB1\xB1", Attr(14, 0)},
                          {24, 18, "=Return to Norm", explanation},
                          {39, 18, " \xBA", box},
                          {5, 19, "\xB2\xB2\xB2", Attr(4, 0)},
                          {8, 19, "=Alarm(Ack)", explanation},
                          {21, 19, "\xB0\xB0\xB0", Attr(10, 0)},
                          {24, 19, "=Norm State", explanation},
                          {43, 18, "AL", Attr(4, 15)},
                          {45, 18, "=Alarm", explanation},
                          {57, 18, "RN", Attr(14, 15)},
                          {59, 18, "=Return to Norm", explanation},
                          {43, 19, "AA", Attr(12, 15)},
                          {45, 19, "=Alarm(Ack)", explanation},
                          {57, 19, "NO", Attr(2, 15)},
                          {59, 19, "=Norm State", explanation},
                          {70, 19, "        \xBA", box},
                      });
  // The spaces between the samples keep the box colours.
  EXPECT_EQ(f.fake.Attr(19, 19), box);
  EXPECT_EQ(f.fake.Attr(51, 18), box);
}

TEST(Panel, InformationLineInBothForms) {
  struct Case {
    PanelMode mode;
    std::string label;
  };
  for (const Case& c : {Case{PanelMode::Alarm, "ERR\\OPTION:"}, Case{PanelMode::Demo,
                                                                     "\xB3"
                                                                     "ERR/OPTION:"}}) {
    PanelFixture f(c.mode);
    const uint8_t frame = Attr(14, 0);
    ExpectCells(f.fake, {
                            {3, 21, std::string(76, ' '), Attr(14, 1)},
                            {2, 22, "\xD5\xCD", frame},
                            {79, 22, "\xB8", frame},
                            {2, 23, "\xB3", frame},
                            {3, 23, "INFORMATION LINE:", Attr(0, 2)},
                            {20, 23, std::string(29, ' '), Attr(0, 15)},
                            {49, 23, c.label + std::string(30 - c.label.size(), ' '), Attr(14, 4)},
                            {79, 23, "\xB3", frame},
                            {2, 24, "\xD4", frame},
                            {79, 24, "\xBE", frame},
                        });
    EXPECT_EQ(f.fake.Attr(48, 23), Attr(0, 15));
    EXPECT_EQ(f.fake.Attr(78, 23), Attr(14, 4));
    EXPECT_EQ(f.ctx.console.Attribute(), 0) << "the colours end as 0 on 0";

    // A 16-character message fills the field up to the frame and leaves the frame intact.
    ShowDeviceError(f.ctx, 152);
    EXPECT_EQ(f.fake.Text(63, 23, 17), "DEVICE NOT READY\xB3");
    EXPECT_EQ(f.fake.Attr(79, 23), frame);
  }
}

}  // namespace
}  // namespace zuduzer
