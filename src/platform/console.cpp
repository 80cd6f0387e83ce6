#include "platform/console.hpp"

#include <algorithm>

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
    cells_[Index(column_, row_)] = Cell{static_cast<uint8_t>(ch), attribute_};
    if (++column_ > kColumns) NewLine();
  }
  ++changes_;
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

void Console::ClearScreen() {
  cells_.fill(Cell{' ', attribute_});
  column_ = 1;
  row_ = 1;
  ++changes_;
}

std::string Console::TextAt(int column, int row, int len) const {
  std::string text;
  for (int c = column; c < column + len && c <= kColumns; ++c) {
    text.push_back(static_cast<char>(At(c, row).ch));
  }
  return text;
}

void Console::ScrollUp() {
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', attribute_});
  ++changes_;
}

}  // namespace zuduzer
