#include "platform/terminal/screen_renderer.hpp"

#include <cstring>

#include "platform/terminal/cp437.hpp"

namespace zuduzer {
namespace {

static_assert(sizeof(Cell) == 2, "cells are compared as bytes");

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

std::string SizeNotice(int columns, int rows) {
  return "\x1b[0m\x1b[H\x1b[2J"
         "This terminal is " +
         std::to_string(columns) + " x " + std::to_string(rows) +
         ".\r\nzuduzer needs 80 x 25 or more:\r\n"
         "please make the window larger.\r\n"
         "The program goes on meanwhile.\r\n";
}

std::string Framed(const std::string& body) {
  std::string out;
  out.reserve(kBeginFrame.size() + body.size() + kEndFrame.size());
  out.append(kBeginFrame).append(body).append(kEndFrame);
  return out;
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

std::string ScreenRenderer::Start(int terminalRows) {
  std::string out = "\x1b[0m\x1b[?25l";
  if (terminalRows > 0) {
    out += "\x1b[" + std::to_string(terminalRows) + "H" +
           std::string(static_cast<size_t>(terminalRows), '\n');
  }
  out += "\x1b[H";
  Invalidate();
  penAttr_ = -1;
  column_ = row_ = 0;
  cursorShown_ = false;
  cursorKnown_ = true;
  return out;
}

void ScreenRenderer::Resize(int columns, int rows) {
  bool changed = columns != columns_ || rows != rows_;
  bool small = columns < Console::kColumns || rows < Console::kRows;
  if (small && (changed || !tooSmall_)) noticeDue_ = true;
  columns_ = columns;
  rows_ = rows;
  tooSmall_ = small;
  Invalidate();
}

std::string ScreenRenderer::Render(const ScreenFrame& frame) {
  if (tooSmall_) {
    if (!noticeDue_) return "";
    noticeDue_ = false;
    penAttr_ = -1;
    column_ = row_ = 0;
    return Framed(SizeNotice(columns_, rows_));
  }
  if (valid_ && Unchanged(frame)) return "";
  std::string body = Paint(frame);
  return body.empty() ? body : Framed(body);
}

std::string ScreenRenderer::Finish(const ScreenFrame& frame) {
  std::string out;
  if (!tooSmall_) {
    ScreenFrame last = frame;
    last.cursorVisible = true;
    last.blinkVisible = true;
    out = Render(last);
  }
  return out + "\x1b[0m\x1b[?25h\r\n";
}

bool ScreenRenderer::Unchanged(const ScreenFrame& frame) const {
  // A hidden cursor's moves show nothing: the scan loops move it twice a pass.
  bool cursorSame = frame.cursorVisible == frameCursorVisible_ &&
                    (!frame.cursorVisible || (frame.cursorColumn == frameCursorColumn_ &&
                                              frame.cursorRow == frameCursorRow_));
  bool blinkSame = frame.blinkVisible == shownBlink_ || !blinking_;
  return cursorSame && blinkSame &&
         std::memcmp(frame.cells->data(), shown_.data(), sizeof(shown_)) == 0;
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

std::string ScreenRenderer::Paint(const ScreenFrame& frame) {
  const Console::Cells& cells = *frame.cells;
  std::string out;
  bool repaint = !valid_;
  if (repaint) {
    out += "\x1b[0m\x1b[2J";
    penAttr_ = -1;
    column_ = row_ = 0;
  }

  std::string body;
  bool cellsChanged = repaint;
  for (int row = 1; row <= Console::kRows; ++row) {
    int lastColumn = 0;  // last cell sent in this row
    for (int column = 1; column <= Console::kColumns; ++column) {
      int index = (row - 1) * Console::kColumns + (column - 1);
      cellsChanged = cellsChanged || cells[index] != shown_[index];
      Cell want = Visible(cells[index], frame.blinkVisible);
      if (!repaint && Visible(shown_[index], shownBlink_) == want) continue;
      // A short run of unchanged cells in the same colours is cheaper to send again.
      if (lastColumn != 0 && column_ == lastColumn + 1 && column - lastColumn - 1 <= kMaxGap) {
        bool samePen = true;
        for (int c = lastColumn + 1; c < column; ++c) {
          samePen = samePen && (cells[index - (column - c)].attr & 0x7F) == penAttr_;
        }
        if (samePen) {
          for (int c = lastColumn + 1; c < column; ++c) {
            PutCell(body, Visible(cells[index - (column - c)], frame.blinkVisible));
          }
        }
      }
      MoveTo(body, column, row);
      PutCell(body, want);
      lastColumn = column;
    }
  }
  // Every cell not sent shows the same in the new phase as it did in the old one.
  shown_ = cells;
  shownBlink_ = frame.blinkVisible;
  if (cellsChanged) blinking_ = HasBlinking(cells);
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
  frameCursorVisible_ = frame.cursorVisible;
  frameCursorColumn_ = frame.cursorColumn;
  frameCursorRow_ = frame.cursorRow;
  return out;
}

}  // namespace zuduzer
