// The DOS text console the program writes to: an 80 x 25 buffer of code-page-437 characters and
// attribute bytes, the current colours, and the cursor. Portable; the terminal front end shows it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen_names.hpp"

namespace zuduzer {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = kTextModeAttribute;  // bits 0-3 text colour, 4-6 background, 7 blink
  bool operator==(const Cell&) const = default;
};

struct CursorShape {
  int startLine = 6;
  int endLine = 7;
  // The cursor is hidden when its start line lies below its end line (HideCursor sets 14 and 0)
  // or bit 5 of the start line is set, as on the PC.
  bool Visible() const { return (startLine & 0x20) == 0 && startLine <= endLine; }
  bool operator==(const CursorShape&) const = default;
};

class Console {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  using Cells = std::array<Cell, size_t{kColumns} * kRows>;
  // A set of rows: bit r - 1 stands for row r.
  using RowMask = uint32_t;
  static constexpr RowMask kAllRows = (RowMask{1} << kRows) - 1;
  static constexpr RowMask RowBit(int row) { return RowMask{1} << (row - 1); }
  // Where a row (from 1) starts in Cells.
  static constexpr size_t RowStart(int row) { return static_cast<size_t>(row - 1) * kColumns; }

  Console();

  // Text colour: 0..15 is that colour; 16 or more shows the colour of its low four bits,
  // blinking. The blink bit belongs to the text colour, as on DOS.
  void TextColor(Colour colour);
  // Background: only the low three bits count (15 shows light grey, 12 red).
  void TextBackground(Colour colour);
  uint8_t Attribute() const { return attribute_; }
  void SetAttribute(uint8_t attribute) { attribute_ = attribute; }

  // Cursor position, (column, row) from 1. Positions outside the screen are ignored.
  void GotoXY(int column, int row);
  int WhereX() const { return column_; }
  int WhereY() const { return row_; }
  CursorShape Shape() const { return shape_; }
  void SetShape(CursorShape shape);

  // Writes the bytes at the cursor in the current attribute. Every byte is a glyph; the cursor
  // wraps after column 80, and passing row 25 scrolls the screen up one row.
  void Write(std::string_view text);
  void Write(char ch) { Write(std::string_view(&ch, 1)); }
  // Ends the line: the cursor moves to column 1 of the next row, scrolling at row 25.
  void NewLine();
  void WriteLine(std::string_view text) {
    Write(text);
    NewLine();
  }
  // Writes at a position: GotoXY then Write.
  void WriteAt(int column, int row, std::string_view text);
  // Moves the cursor one column back within the row (for line editing).
  void CursorBack();

  // Fills the screen with spaces in the current attribute; cursor to (1, 1).
  void ClearScreen();

  Cell At(int column, int row) const { return cells_[Index(column, row)]; }
  void Put(int column, int row, Cell cell) { Set(Index(column, row), cell); }
  // The characters of a row from a column on (len cells), as bytes.
  std::string TextAt(int column, int row, int len) const;
  const Cells& AllCells() const { return cells_; }
  void SetAllCells(const Cells& cells);

  // Moves on whenever what the console shows changes (a cell, the cursor's shape, the place of
  // a visible cursor): when it stands still, the screen is the same. Writing a cell with what it
  // holds already changes nothing.
  uint64_t Changes() const { return changes_; }
  // The value of Changes() just after a cell of the row (from 1) last changed: the rows changed
  // since Changes() was c are those whose RowChangedAt is above c.
  uint64_t RowChangedAt(int row) const { return rowChangedAt_[static_cast<size_t>(row - 1)]; }

  static bool OnScreen(int column, int row) {
    return column >= 1 && column <= kColumns && row >= 1 && row <= kRows;
  }

 private:
  static int Index(int column, int row) { return (row - 1) * kColumns + (column - 1); }
  void Set(int index, Cell cell) {
    Cell& now = cells_[static_cast<size_t>(index)];
    if (now == cell) return;
    now = cell;
    rowChangedAt_[static_cast<size_t>(index / kColumns)] = ++changes_;
  }
  void ScrollUp();
  void CursorMoved() {
    if (shape_.Visible()) ++changes_;
  }

  Cells cells_;
  uint8_t attribute_ = kTextModeAttribute;
  int column_ = 1;
  int row_ = 1;
  CursorShape shape_;
  uint64_t changes_ = 0;
  std::array<uint64_t, kRows> rowChangedAt_{};
};

}  // namespace zuduzer
