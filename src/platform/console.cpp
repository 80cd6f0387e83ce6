#include "platform/console.hpp"

namespace zuduzer {

Console::Console() {
  cells_.fill(Cell{' ', kTextModeAttribute});
}

void Console::TextColor(Colour colour) {
  int number = ColourNumber(colour);
  attribute_ = static_cast<uint8_t>((attribute_ & 0x70) | (number & 0x8F));
  if (number > 15) attribute_ |= 0x80;
}

void Console::TextBackground(Colour colour) {
  attribute_ = static_cast<uint8_t>((attribute_ & 0x8F) | ((ColourNumber(colour) & 7) << 4));
}

void Console::GotoXY(int column, int row) {
  if (!OnScreen(column, row)) return;
  column_ = column;
  row_ = row;
  CursorMoved();
}

void Console::SetShape(CursorShape shape) {
  if (shape != shape_) ++changes_;
  shape_ = shape;
}

void Console::Write(std::string_view text) {
  for (char ch : text) {
    Set(Index(column_, row_), Cell{static_cast<uint8_t>(ch), attribute_});
    if (++column_ > kColumns) NewLine();
  }
  if (!text.empty()) CursorMoved();
}

void Console::NewLine() {
  column_ = 1;
  if (row_ == kRows) {
    ScrollUp();
  } else {
    ++row_;
  }
  CursorMoved();
}

void Console::WriteAt(int column, int row, std::string_view text) {
  GotoXY(column, row);
  Write(text);
}

void Console::CursorBack() {
  if (column_ > 1) --column_;
  CursorMoved();
}

void Console::SetAllCells(const Cells& cells) {
  for (size_t i = 0; i < cells.size(); ++i) Set(static_cast<int>(i), cells[i]);
}

void Console::ClearScreen() {
  for (int i = 0; i < kColumns * kRows; ++i) Set(i, Cell{' ', attribute_});
  column_ = 1;
  row_ = 1;
  CursorMoved();
}

std::string Console::TextAt(int column, int row, int len) const {
  std::string text;
  for (int c = column; c < column + len && c <= kColumns; ++c) {
    text.push_back(static_cast<char>(At(c, row).ch));
  }
  return text;
}

void Console::ScrollUp() {
  for (int i = 0; i < kColumns * (kRows - 1); ++i)
    Set(i, cells_[static_cast<size_t>(i) + kColumns]);
  for (int i = kColumns * (kRows - 1); i < kColumns * kRows; ++i) Set(i, Cell{' ', attribute_});
}

}  // namespace zuduzer
