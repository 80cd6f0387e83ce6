#include "annunciator/panel.hpp"

#include <array>
#include <string>
#include <string_view>

#include "annunciator/private/annunciator.hpp"
#include "context.hpp"
#include "recorder/texts.hpp"

namespace zuduzer {
namespace {

// Code-page-437 box and block characters used on the panel.
constexpr char kLightShade = '\xB0';        // 176, the background pattern and the normal light
constexpr char kThinVertical = '\xB3';      // 179
constexpr char kThinHorizontal = '\xC4';    // 196
constexpr char kDoubleVertical = '\xBA';    // 186
constexpr char kDoubleHorizontal = '\xCD';  // 205

// Each half of the point table has four columns: Line# 5 wide, Stat 4, Code 4, Legend 20.
constexpr std::array<int, 4> kColumnWidths = {5, 4, 4, 20};
constexpr int kTableLeftColumn = 3;
constexpr int kTableRightColumn = 41;

// One 38-character half of a table row: its left edge, four column cells divided by the joint,
// and its right edge.
std::string TableHalf(char left, const std::array<std::string, 4>& cells, char joint, char right) {
  std::string half(1, left);
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) half += joint;
    half += cells[i];
  }
  half += right;
  return half;
}

// A ruled half: every column cell filled with one line character.
std::string RuleHalf(char left, char fill, char joint, char right) {
  std::array<std::string, 4> cells;
  for (size_t i = 0; i < cells.size(); ++i) {
    cells[i] = std::string(static_cast<size_t>(kColumnWidths[i]), fill);
  }
  return TableHalf(left, cells, joint, right);
}

struct RuleRow {
  int row;
  std::array<char, 4> leftHalf;  // left edge, fill, joint, right edge
  std::array<char, 4> rightHalf;
};

constexpr std::array<RuleRow, 6> kRuleRows = {{
    {5, {'\xCC', kDoubleHorizontal, '\xD1', '\xCB'}, {'\xCB', kDoubleHorizontal, '\xD1', '\xB9'}},
    {7, {'\xCC', kDoubleHorizontal, '\xD8', '\xCE'}, {'\xCE', kDoubleHorizontal, '\xD8', '\xB9'}},
    {9, {'\xC7', kThinHorizontal, '\xC5', '\xB6'}, {'\xC7', kThinHorizontal, '\xC5', '\xB6'}},
    {11, {'\xC7', kThinHorizontal, '\xC5', '\xB6'}, {'\xC7', kThinHorizontal, '\xC5', '\xB6'}},
    {13, {'\xC7', kThinHorizontal, '\xC5', '\xB6'}, {'\xC7', kThinHorizontal, '\xC5', '\xB6'}},
    {15, {'\xC8', kDoubleHorizontal, '\xCF', '\xCA'}, {'\xCA', kDoubleHorizontal, '\xCF', '\xBC'}},
}};

std::string RuleHalf(const std::array<char, 4>& style) {
  return RuleHalf(style[0], style[1], style[2], style[3]);
}

std::string DataHalf(const std::array<std::string, 4>& cells) {
  return TableHalf(kDoubleVertical, cells, kThinVertical, kDoubleVertical);
}

std::string PointHalf(int point) {
  std::string lineNumber = "  " + std::to_string(point) + "  ";
  return DataHalf({lineNumber, std::string(4, ' '), std::string(4, ' '), std::string(20, ' ')});
}

constexpr std::string_view kTitle =
    "                      The X.E.B.   ANNUNCIATOR SYSTEM            Ver 1.0  ";
static_assert(kTitle.size() == 74);

constexpr std::string_view kBottomLine =
    "  Eight-Point Alarm Annunciator * Game-Port Inputs *  The X.E.B.  Ver 1.0     ";
static_assert(kBottomLine.size() == 78);

// The key guide of row 1: a bracketed key letter in yellow, the rest of its word in light red.
constexpr std::array<std::string_view, 10> kKeyGuide = {
    "(A)", "cknowledge,",       "(R)", "eset to Normal,", "(P)", "rinter Toggle,",
    "(F)", "ile Event Toggle,", "(Q)", "uit SYS "};

constexpr std::array<std::string_view, 4> kGuideBoxRows = {
    // Rows 18 and 19 of the light box and of the code box.
    "\xBA \xDB\xDB\xDB=Alarm(Flash)\xB1\xB1\xB1=Return to Norm \xBA",
    "\xBA AL=Alarm      RN=Return to Norm    \xBA",
    "\xBA \xB2\xB2\xB2=Alarm(Ack)  \xB0\xB0\xB0=Norm State     \xBA",
    "\xBA AA=Alarm(Ack) NO=Norm State        \xBA",
};

// A sample of the guide boxes and its explanation, which follows it in blue on light grey.
struct GuideSample {
  int column;
  int row;
  std::string_view sample;
  ColourPair colours;
  std::string_view explanation;
};

constexpr std::array<GuideSample, 8> kGuideSamples = {{
    {5, 18, "\xDB\xDB\xDB", {.fore = Colour::Red, .back = Colour::Black}, "=Alarm(Flash)"},
    {21, 18, "\xB1\xB1\xB1", {.fore = Colour::Yellow, .back = Colour::Black}, "=Return to Norm"},
    {5, 19, "\xB2\xB2\xB2", {.fore = Colour::Red, .back = Colour::Black}, "=Alarm(Ack)"},
    {21, 19, "\xB0\xB0\xB0", {.fore = Colour::LightGreen, .back = Colour::Black}, "=Norm State"},
    {43, 18, "AL", {.fore = Colour::Red, .back = kLightGreyBackground}, "=Alarm"},
    {57, 18, "RN", {.fore = Colour::Yellow, .back = kLightGreyBackground}, "=Return to Norm"},
    {43, 19, "AA", {.fore = Colour::LightRed, .back = kLightGreyBackground}, "=Alarm(Ack)"},
    {57, 19, "NO", {.fore = Colour::Green, .back = kLightGreyBackground}, "=Norm State"},
}};

void SetColours(Console& con, ColourPair colours) {
  con.TextColor(colours.fore);
  con.TextBackground(colours.back);
}

std::string GuideBoxEdge(char left, std::string_view label, int before, int after, char right) {
  return left + std::string(static_cast<size_t>(before), kThinHorizontal) + std::string(label) +
         std::string(static_cast<size_t>(after), kThinHorizontal) + right;
}

}  // namespace

void DrawPanelFrame(Context& ctx) {
  Console& con = ctx.console;
  con.TextBackground(Colour::Black);
  ctx.windows.HideCursor();
  ctx.windows.FillArea({1, 1, 80, 25}, {.fore = Colour::Blue, .back = Colour::Black},
                       static_cast<uint8_t>(kLightShade));

  SetColours(con, {.fore = Colour::White, .back = Colour::Black});
  con.WriteAt(kTableLeftColumn, 3, '\xC9' + std::string(74, kDoubleHorizontal) + '\xBB');
  con.WriteAt(kTableLeftColumn, 4, kDoubleVertical + std::string(74, ' ') + kDoubleVertical);
  SetColours(con, {.fore = Colour::Yellow, .back = Colour::LightRed});  // shows yellow on red
  con.WriteAt(4, 4, kTitle);

  SetColours(con, {.fore = Colour::White, .back = Colour::Black});
  for (const RuleRow& rule : kRuleRows) {
    con.WriteAt(kTableLeftColumn, rule.row, RuleHalf(rule.leftHalf) + RuleHalf(rule.rightHalf));
  }
  std::string header = DataHalf({"Line#", "Stat", "Code", "       Legend       "});
  con.WriteAt(kTableLeftColumn, 6, header + header);
  for (int point = 1; point <= kPointCount / 2; ++point) {
    con.WriteAt(kTableLeftColumn, InfoOf(point).row, PointHalf(point) + PointHalf(point + 4));
  }

  // Every point shows normal, row by row, left then right.
  SetColours(con, {.fore = Colour::LightGreen, .back = Colour::Black});
  for (int point : {1, 5, 2, 6, 3, 7, 4, 8}) {
    const PointInfo& info = InfoOf(point);
    con.WriteAt(info.lightColumn, info.row, std::string(4, kLightShade));
    con.WriteAt(info.codeColumn, info.row, "NO");
  }

  SetColours(con, {.fore = Colour::Yellow, .back = Colour::Red});
  con.WriteAt(2, 25, kBottomLine);
}

void DrawPanelGuides(Context& ctx) {
  Console& con = ctx.console;
  con.TextBackground(Colour::Red);
  con.GotoXY(1, 1);
  for (size_t i = 0; i < kKeyGuide.size(); ++i) {
    con.TextColor(i % 2 == 0 ? Colour::Yellow : Colour::LightRed);
    con.Write(kKeyGuide[i]);
  }

  SetColours(con, {.fore = Colour::Red, .back = kLightGreyBackground});
  con.WriteAt(kTableLeftColumn, 17, GuideBoxEdge('\xD6', ">STAT<", 14, 16, '\xB7'));
  con.WriteAt(kTableRightColumn, 17, GuideBoxEdge('\xD6', ">CODE<", 13, 17, '\xB7'));
  con.WriteAt(kTableLeftColumn, 18, kGuideBoxRows[0]);
  con.WriteAt(kTableRightColumn, 18, kGuideBoxRows[1]);
  con.WriteAt(kTableLeftColumn, 19, kGuideBoxRows[2]);
  con.WriteAt(kTableRightColumn, 19, kGuideBoxRows[3]);
  std::string bottom = GuideBoxEdge('\xD3', "", 36, 0, '\xBD');
  con.WriteAt(kTableLeftColumn, 20, bottom);
  con.WriteAt(kTableRightColumn, 20, bottom);

  for (const GuideSample& sample : kGuideSamples) {
    SetColours(con, sample.colours);
    con.WriteAt(sample.column, sample.row, sample.sample);
    SetColours(con, {.fore = Colour::Blue, .back = kLightGreyBackground});
    con.Write(sample.explanation);
  }
}

void DrawInformationLine(Context& ctx, PanelMode mode) {
  Console& con = ctx.console;
  bool demo = mode == PanelMode::Demo;
  ctx.windows.DrawBox({2, 22, 79, 24}, {.fore = Colour::Yellow, .back = Colour::Black},
                      Frame::DoubleTop);
  SetColours(con, {.fore = Colour::Yellow, .back = Colour::Blue});
  con.WriteAt(3, 21, std::string(76, ' '));
  SetColours(con, {.fore = Colour::Black, .back = Colour::Green});
  con.WriteAt(3, 23, "INFORMATION LINE:");
  con.TextBackground(kLightGreyBackground);
  con.WriteAt(20, 23, std::string(demo ? 59 : 58, ' '));
  SetColours(con, {.fore = Colour::Yellow, .back = Colour::Red});
  con.WriteAt(49, 23,
              demo ? kThinVertical + std::string("ERR/OPTION:") + std::string(18, ' ')
                   : std::string("ERR\\OPTION:") + std::string(19, ' '));
  SetColours(con, {.fore = Colour::Black, .back = Colour::Black});
}

void WriteClockLine(Context& ctx, int column, std::string_view dateLabel,
                    std::string_view timeLabel) {
  Console& con = ctx.console;
  SetColours(con, {.fore = Colour::Yellow, .back = Colour::Blue});
  con.GotoXY(column, 21);
  con.Write(dateLabel);
  con.Write(DateText(ctx));
  con.Write(timeLabel);
  con.Write(TimeText(ctx));
  con.Write(Spaces(12));
}

}  // namespace zuduzer
