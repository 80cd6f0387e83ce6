#include "platform/terminal/screen_renderer.hpp"

#include <algorithm>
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

constexpr size_t kRowBytes = sizeof(Cell) * Console::kColumns;

// A control sequence with one number, left out when it is 1 (the default).
void AppendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) out += std::to_string(n);
  out += final;
}

size_t CsiSize(int n) {
  return n == 1 ? 3 : n < 10 ? 4 : n < 100 ? 5 : 6;
}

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

std::string ScreenRenderer::Start(int terminalRows) {
  std::string out = "\x1b[0m\x1b[?25l";
  if (terminalRows > 0) {
    out += "\x1b[" + std::to_string(terminalRows) + "H" +
           std::string(static_cast<size_t>(terminalRows), '\n');
  }
  // A terminal that repeats only plain ASCII characters, or none, leaves the cursor one column
  // on. The first frame clears what the check wrote.
  out += "\x1b[" + std::to_string(kProbeRow) + ";" + std::to_string(kProbeColumn) + "H\x1b[8m";
  AppendUtf8(out, Cp437ToCodePoint(0xB0));
  out += "\x1b[b\x1b[0m\x1b[6n\x1b[H";
  probing_ = true;
  Invalidate();
  penAttr_ = -1;
  column_ = row_ = 0;
  cursorShown_ = false;
  cursorKnown_ = true;
  return out;
}

void ScreenRenderer::CursorReported(int column, int row) {
  if (!probing_ || row != kProbeRow) return;
  probing_ = false;
  shortForms_ = column == kProbeColumn + 2;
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
  bool blinkSame = frame.blinkVisible == shownBlink_ || blinkingRows_ == 0;
  if (!cursorSame || !blinkSame) return false;
  for (int row = 1; row <= Console::kRows; ++row) {
    size_t at = Console::RowStart(row);
    if ((frame.changedRows & Console::RowBit(row)) &&
        std::memcmp(frame.cells->data() + at, shown_.data() + at, kRowBytes) != 0) {
      return false;
    }
  }
  return true;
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

void ScreenRenderer::Advance(int cells) {
  // After the last column the terminal holds a pending wrap: the next cell needs a move.
  column_ += cells;
  if (column_ > Console::kColumns) column_ = row_ = 0;
}

void ScreenRenderer::SendSpan(std::string& out, int row, const Cell* cells, int from, int to,
                              bool blinkVisible) {
  std::string glyph;
  for (int column = from; column <= to;) {
    Cell cell = Visible(cells[column - 1], blinkVisible);
    int n = 1;
    while (column + n <= to && Visible(cells[column + n - 1], blinkVisible) == cell) ++n;
    MoveTo(out, column, row);
    SetPen(out, cell.attr);
    glyph.clear();
    AppendUtf8(glyph, Cp437ToCodePoint(cell.ch));
    size_t plain = glyph.size() * static_cast<size_t>(n);
    size_t repeated = n > 1 ? glyph.size() + CsiSize(n - 1) : plain;
    // An erase leaves the cursor where it was: only for the last run, which a move follows.
    bool erase =
        shortForms_ && glyph == " " && column + n > to && CsiSize(n) < std::min(plain, repeated);
    if (erase) {
      AppendCsi(out, n, 'X');
    } else if (shortForms_ && repeated < plain) {
      out += glyph;
      AppendCsi(out, n - 1, 'b');
      Advance(n);
      // Some terminals take a repeat that stops short of the last column as if it had filled
      // it: the next cell there comes after an absolute move.
      if (column_ == Console::kColumns) column_ = row_ = 0;
    } else {
      for (int i = 0; i < n; ++i) out += glyph;
      Advance(n);
    }
    column += n;
  }
}

void ScreenRenderer::PaintRow(std::string& out, const ScreenFrame& frame, int row, bool repaint) {
  size_t at = Console::RowStart(row);
  const Cell* cells = frame.cells->data() + at;
  Cell* shown = shown_.data() + at;
  bool cellsDiffer = std::memcmp(cells, shown, kRowBytes) != 0;
  // The spans of cells to send: the cells that show differently, and between two of them a short
  // run of unchanged cells in the same colours, which is cheaper to send again than to skip.
  int from = 0, to = 0;  // the open span; 0: none
  for (int column = 1; column <= Console::kColumns; ++column) {
    Cell want = Visible(cells[column - 1], frame.blinkVisible);
    if (!repaint && Visible(shown[column - 1], shownBlink_) == want) continue;
    if (from != 0) {
      bool bridge = column - to - 1 <= kMaxGap;
      for (int c = to + 1; bridge && c < column; ++c) {
        bridge = (cells[c - 1].attr & 0x7F) == (cells[to - 1].attr & 0x7F);
      }
      if (bridge) {
        to = column;
        continue;
      }
      SendSpan(out, row, cells, from, to, frame.blinkVisible);
    }
    from = to = column;
  }
  if (from != 0) {
    SendSpan(out, row, cells, from, to, frame.blinkVisible);
  }
  if (!cellsDiffer && !repaint) return;
  std::memcpy(shown, cells, kRowBytes);
  bool blinks = false;
  for (int c = 0; c < Console::kColumns; ++c) blinks = blinks || LookOf(cells[c].attr).blinking;
  if (blinks) {
    blinkingRows_ |= Console::RowBit(row);
  } else {
    blinkingRows_ &= ~Console::RowBit(row);
  }
}

std::string ScreenRenderer::Paint(const ScreenFrame& frame) {
  std::string out;
  bool repaint = !valid_;
  if (repaint) {
    out += "\x1b[0m\x1b[2J";
    penAttr_ = -1;
    column_ = row_ = 0;
  }
  // Every row not looked at shows the same in the new phase as it did in the old one.
  Console::RowMask rows = frame.changedRows;
  if (frame.blinkVisible != shownBlink_) rows |= blinkingRows_;
  if (repaint) rows = Console::kAllRows;
  std::string body;
  for (int row = 1; row <= Console::kRows; ++row) {
    if (rows & Console::RowBit(row)) PaintRow(body, frame, row, repaint);
  }
  shownBlink_ = frame.blinkVisible;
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
