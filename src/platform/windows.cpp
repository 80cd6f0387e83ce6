#include "platform/windows.hpp"

#include <cstdio>

#include "platform/program_exit.hpp"

namespace zuduzer {
namespace {

struct Frame {
  uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

constexpr Frame kFrames[] = {
    {' ', ' ', ' ', ' ', ' ', ' '},
    {218, 191, 192, 217, 196, 179},
    {201, 187, 200, 188, 205, 186},
    {214, 183, 211, 189, 196, 186},
    {213, 184, 212, 190, 205, 179},
};

uint8_t MakeAttribute(int fore, int back) { return static_cast<uint8_t>(fore + 16 * back); }

}  // namespace

void Windows::FillArea(int x1, int y1, int x2, int y2, int fore, int back, uint8_t ch) {
  uint8_t attribute = MakeAttribute(fore, back);
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (Console::OnScreen(x, y)) console_.Put(x, y, Cell{ch, attribute});
    }
  }
}

void Windows::DrawFrame(int x1, int y1, int x2, int y2, uint8_t attribute, int frame) {
  const Frame& f = kFrames[(frame >= 0 && frame <= 4) ? frame : 0];
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (!Console::OnScreen(x, y)) continue;
      uint8_t ch = ' ';
      bool top = y == y1, bottom = y == y2, left = x == x1, right = x == x2;
      if (top && left) ch = f.topLeft;
      else if (top && right) ch = f.topRight;
      else if (bottom && left) ch = f.bottomLeft;
      else if (bottom && right) ch = f.bottomRight;
      else if (top || bottom) ch = f.horizontal;
      else if (left || right) ch = f.vertical;
      console_.Put(x, y, Cell{ch, attribute});
    }
  }
}

void Windows::Grow(int x1, int y1, int x2, int y2, uint8_t attribute, int frame) {
  DrawFrame(x1, y1, x2, y2, attribute, frame);
}

void Windows::DrawBox(int x1, int y1, int x2, int y2, int fore, int back, int frame) {
  Grow(x1, y1, x2, y2, MakeAttribute(fore, back), frame);
}

void Windows::PushWindow(int x1, int y1, int x2, int y2) {
  if (static_cast<int>(windows_.size()) >= kMaxWindows) Fatal(1, "Too many windows open");
  OpenedWindow w{x1, y1, x2, y2, {}, console_.WhereX(), console_.WhereY(), console_.Shape()};
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) w.under.push_back(console_.At(x, y));
  }
  windows_.push_back(std::move(w));
}

void Windows::OpenWindow(int x1, int y1, int x2, int y2, int fore, int back, int frame) {
  PushWindow(x1, y1, x2, y2);
  DrawFrame(x1, y1, x2, y2, MakeAttribute(fore, back), frame);
}

void Windows::GrowWindow(int x1, int y1, int x2, int y2, int fore, int back, int frame) {
  PushWindow(x1, y1, x2, y2);
  Grow(x1, y1, x2, y2, MakeAttribute(fore, back), frame);
}

void Windows::CloseWindow() {
  if (windows_.empty()) return;
  OpenedWindow& w = windows_.back();
  size_t i = 0;
  for (int y = w.y1; y <= w.y2; ++y) {
    for (int x = w.x1; x <= w.x2; ++x) console_.Put(x, y, w.under[i++]);
  }
  console_.GotoXY(w.column, w.row);
  console_.SetShape(w.shape);
  windows_.pop_back();
}

void Windows::SaveScreen(int slot) {
  if (slot < 1 || slot > kSlots) Fatal(2, "Invalid screen slot");
  slots_[static_cast<size_t>(slot - 1)] =
      ScreenImage{console_.AllCells(), console_.WhereX(), console_.WhereY(), console_.Shape()};
}

bool Windows::SlotSaved(int slot) const {
  return slot >= 1 && slot <= kSlots && slots_[static_cast<size_t>(slot - 1)].has_value();
}

void Windows::RestoreScreen(int slot, int wipe) {
  if (!SlotSaved(slot)) Fatal(3, "Screen slot was never saved");
  const ScreenImage& image = *slots_[static_cast<size_t>(slot - 1)];
  if (wipe >= 0 && wipe <= 3) console_.SetAllCells(image.cells);
  console_.GotoXY(image.column, image.row);
  console_.SetShape(image.shape);
}

void Windows::HideCursor() { console_.SetShape(CursorShape{14, 0}); }

void Windows::Fatal(int number, const char* text) {
  char line[96];
  std::snprintf(line, sizeof line, "Window error %d: %s", number, text);
  console_.SetAttribute(0x0F);
  console_.GotoXY(1, Console::kRows);
  console_.Write(line);
  clock_.DelayMs(5000);
  EndProgram(0);
}

}  // namespace zuduzer
