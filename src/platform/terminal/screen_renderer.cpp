#include "platform/terminal/screen_renderer.hpp"

#include "platform/terminal/cp437.hpp"

namespace zuduzer {
namespace {

// The PC orders colours blue, green, red in bits 0 to 2; ECMA-48 orders them red, green, blue.
int AnsiOrder(int pcColour) {
  return ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2);
}

// What a cell shows in a blink phase; the blink bit itself is never sent.
Cell Visible(Cell cell, bool blinkVisible) {
  Cell shown{cell.ch, static_cast<uint8_t>(cell.attr & 0x7F)};
  if (LookOf(cell.attr).blinking && !blinkVisible) shown.ch = ' ';
  return shown;
}

// Unchanged cells worth re-sending in place of a cursor move (a move costs 3 bytes or more).
constexpr int kMaxGap = 3;

}  // namespace

int AnsiForeground(int pcColour) {
  return (pcColour & 8) ? 90 + AnsiOrder(pcColour & 7) : 30 + AnsiOrder(pcColour & 7);
}

int AnsiBackground(int pcColour) {
  return 40 + AnsiOrder(pcColour & 7);
}

CellLook LookOf(uint8_t attr) {
  return {attr & 15, (attr >> 4) & 7, (attr & 0x80) != 0};
}

bool ScreenRenderer::HasBlinking(const Console::Cells& cells) {
  for (const Cell& cell : cells) {
    if (LookOf(cell.attr).blinking) return true;
  }
  return false;
}

void ScreenRenderer::MoveTo(std::string& out, int column, int row) {
  if (row == row_ && column == column_) return;
  if (row == row_ && column_ != 0 && column > column_) {
    int n = column - column_;
    out += n == 1 ? "\x1b[C" : "\x1b[" + std::to_string(n) + "C";
  } else if (column == 1) {
    out += "\x1b[" + std::to_string(row) + "H";
  } else {
    out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  }
  column_ = column;
  row_ = row;
}

void ScreenRenderer::SetPen(std::string& out, uint8_t attr) {
  if (penAttr_ == attr) return;
  CellLook look = LookOf(attr);
  int fg = look.foreground;
  int bg = look.background;
  if (penAttr_ < 0) {
    out += "\x1b[0;" + std::to_string(AnsiForeground(fg)) + ";" +
           std::to_string(AnsiBackground(bg)) + "m";
  } else {
    bool fgChanged = (penAttr_ & 15) != fg;
    bool bgChanged = ((penAttr_ >> 4) & 7) != bg;
    out += "\x1b[";
    if (fgChanged) out += std::to_string(AnsiForeground(fg));
    if (fgChanged && bgChanged) out += ";";
    if (bgChanged) out += std::to_string(AnsiBackground(bg));
    out += "m";
  }
  penAttr_ = attr;
}

void ScreenRenderer::PutCell(std::string& out, Cell cell) {
  SetPen(out, cell.attr);
  AppendUtf8(out, Cp437ToCodePoint(cell.ch));
  // After the last column the terminal holds a pending wrap: the next cell needs a move.
  column_ = column_ == Console::kColumns ? 0 : column_ + 1;
  if (column_ == 0) row_ = 0;
}

std::string ScreenRenderer::Render(const ScreenFrame& frame) {
  const Console::Cells& cells = *frame.cells;
  std::string out;
  bool repaint = !valid_;
  if (repaint) {
    out += "\x1b[0m\x1b[2J";
    penAttr_ = -1;
    column_ = row_ = 0;
  }

  std::string body;
  for (int row = 1; row <= Console::kRows; ++row) {
    int lastColumn = 0;  // last cell sent in this row
    for (int column = 1; column <= Console::kColumns; ++column) {
      int index = (row - 1) * Console::kColumns + (column - 1);
      Cell want = Visible(cells[index], frame.blinkVisible);
      if (!repaint && shown_[index] == want) continue;
      // A short run of unchanged cells in the same colours is cheaper to send again.
      if (lastColumn != 0 && column_ == lastColumn + 1 && column - lastColumn - 1 <= kMaxGap) {
        bool samePen = true;
        for (int c = lastColumn + 1; c < column; ++c) {
          samePen = samePen && shown_[index - (column - c)].attr == penAttr_;
        }
        if (samePen) {
          for (int c = lastColumn + 1; c < column; ++c) PutCell(body, shown_[index - (column - c)]);
        }
      }
      MoveTo(body, column, row);
      PutCell(body, want);
      shown_[index] = want;
      lastColumn = column;
    }
  }
  valid_ = true;

  // The cursor is hidden while cells are painted, so that it does not flicker across the screen.
  bool hide = !frame.cursorVisible || !body.empty();
  if (hide && (cursorShown_ || !cursorKnown_)) {
    out += "\x1b[?25l";
    cursorShown_ = false;
  }
  out += body;
  if (frame.cursorVisible) {
    MoveTo(out, frame.cursorColumn, frame.cursorRow);
    if (!cursorShown_ || !cursorKnown_) out += "\x1b[?25h";
    cursorShown_ = true;
  }
  cursorKnown_ = true;
  return out;
}

}  // namespace zuduzer
