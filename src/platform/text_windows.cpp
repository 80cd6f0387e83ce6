#include "platform/text_windows.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/program_exit.hpp"

namespace zuduzer {
namespace {

struct Frame {
  uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

constexpr Frame kFrames[] = {
    {' ', ' ', ' ', ' ', ' ', ' '}, {218, 191, 192, 217, 196, 179}, {201, 187, 200, 188, 205, 186},
    {214, 183, 211, 189, 196, 186}, {213, 184, 212, 190, 205, 179},
};

constexpr int kWipeRowStepMs = 50;
// A growth delay above this adds a pause to every step of a growing box.
constexpr int kNoPauseGrowthDelay = 100;
constexpr int kGrowthDelayPerPauseMs = 25;  // 200 gives 4 ms per step

uint8_t MakeAttribute(int fore, int back) {
  return static_cast<uint8_t>(fore + 16 * back);
}

}  // namespace

int TextWindows::GrowthPauseMs(int growthDelay) {
  return std::max(0, growthDelay - kNoPauseGrowthDelay) / kGrowthDelayPerPauseMs;
}

void TextWindows::FillArea(int x1, int y1, int x2, int y2, int fore, int back, uint8_t ch) {
  uint8_t attribute = MakeAttribute(fore, back);
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (Console::OnScreen(x, y)) console_.Put(x, y, Cell{ch, attribute});
    }
  }
}

void TextWindows::DrawFrame(int x1, int y1, int x2, int y2, uint8_t attribute, int frame) {
  const Frame& f = kFrames[(frame >= 0 && frame <= 4) ? frame : 0];
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (!Console::OnScreen(x, y)) continue;
      uint8_t ch = ' ';
      bool top = y == y1, bottom = y == y2, left = x == x1, right = x == x2;
      if (top && left)
        ch = f.topLeft;
      else if (top && right)
        ch = f.topRight;
      else if (bottom && left)
        ch = f.bottomLeft;
      else if (bottom && right)
        ch = f.bottomRight;
      else if (top || bottom)
        ch = f.horizontal;
      else if (left || right)
        ch = f.vertical;
      console_.Put(x, y, Cell{ch, attribute});
    }
  }
}

// The box starts as the one or two middle columns and rows and widens by one column on each side
// per step, its height keeping pace, until the last step draws the whole rectangle.
void TextWindows::Grow(int x1, int y1, int x2, int y2, uint8_t attribute, int frame, int delay) {
  int midX1 = (x1 + x2) / 2, midX2 = (x1 + x2 + 1) / 2;
  int midY1 = (y1 + y2) / 2, midY2 = (y1 + y2 + 1) / 2;
  int steps = std::max({midX1 - x1, midY1 - y1, 0});
  int pauseMs = GrowthPauseMs(delay);
  for (int step = 0; step < steps; ++step) {
    auto part = [&](int mid, int edge) { return mid + (edge - mid) * step / steps; };
    DrawFrame(part(midX1, x1), part(midY1, y1), part(midX2, x2), part(midY2, y2), attribute, frame);
    clock_.DelayMs(pauseMs);
  }
  DrawFrame(x1, y1, x2, y2, attribute, frame);
}

void TextWindows::DrawBox(int x1, int y1, int x2, int y2, int fore, int back, int frame) {
  Grow(x1, y1, x2, y2, MakeAttribute(fore, back), frame, growthDelay_);
}

void TextWindows::PushWindow(int x1, int y1, int x2, int y2) {
  if (static_cast<int>(windows_.size()) >= kMaxWindows) Fatal(1, "Too many windows open");
  OpenedWindow w{x1, y1, x2, y2, {}, console_.WhereX(), console_.WhereY(), console_.Shape()};
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (Console::OnScreen(x, y)) w.under.push_back(console_.At(x, y));
    }
  }
  windows_.push_back(std::move(w));
}

void TextWindows::OpenWindow(int x1, int y1, int x2, int y2, int fore, int back, int frame) {
  PushWindow(x1, y1, x2, y2);
  DrawFrame(x1, y1, x2, y2, MakeAttribute(fore, back), frame);
}

void TextWindows::GrowWindow(int x1, int y1, int x2, int y2, int fore, int back, int frame) {
  PushWindow(x1, y1, x2, y2);
  Grow(x1, y1, x2, y2, MakeAttribute(fore, back), frame, kStartGrowthDelay);
}

void TextWindows::CloseWindow() {
  if (windows_.empty()) return;
  OpenedWindow& w = windows_.back();
  size_t i = 0;
  for (int y = w.y1; y <= w.y2; ++y) {
    for (int x = w.x1; x <= w.x2; ++x) {
      if (Console::OnScreen(x, y)) console_.Put(x, y, w.under[i++]);
    }
  }
  console_.GotoXY(w.column, w.row);
  console_.SetShape(w.shape);
  windows_.pop_back();
}

void TextWindows::SaveScreen(int slot) {
  if (slot < 1 || slot > kSlots) Fatal(2, "Invalid screen slot");
  slots_[static_cast<size_t>(slot - 1)] =
      ScreenImage{console_.AllCells(), console_.WhereX(), console_.WhereY(), console_.Shape()};
}

bool TextWindows::SlotSaved(int slot) const {
  return slot >= 1 && slot <= kSlots && slots_[static_cast<size_t>(slot - 1)].has_value();
}

// Each wipe is a number of steps; step i (from 1) moves the image i rows or columns into the
// screen from its edge, over what the screen showed, and the last step shows all of it.
void TextWindows::RestoreScreen(int slot, int wipe) {
  if (!SlotSaved(slot)) Fatal(3, "Screen slot was never saved");
  const ScreenImage& image = *slots_[static_cast<size_t>(slot - 1)];
  auto copy = [&](int toColumn, int toRow, int fromColumn, int fromRow) {
    size_t from =
        static_cast<size_t>(fromRow - 1) * Console::kColumns + static_cast<size_t>(fromColumn - 1);
    console_.Put(toColumn, toRow, image.cells[from]);
  };
  constexpr int kWidth = Console::kColumns, kHeight = Console::kRows;
  switch (wipe) {
    case 0:  // up from the bottom: the image's top i rows on the screen's bottom i rows
    case 1:  // down from the top: the image's last i rows on the screen's top i rows
      for (int i = 1; i <= kHeight; ++i) {
        for (int r = 1; r <= i; ++r) {
          int toRow = wipe == 0 ? kHeight - i + r : r;
          int fromRow = wipe == 0 ? r : kHeight - i + r;
          for (int c = 1; c <= kWidth; ++c) copy(c, toRow, c, fromRow);
        }
        clock_.DelayMs(kWipeRowStepMs);
      }
      break;
    case 2:  // in from the right: the image's first i columns on the screen's last i columns
    case 3:  // in from the left: the image's last i columns on the screen's first i columns
      for (int i = 1; i <= kWidth; ++i) {
        for (int k = 1; k <= i; ++k) {
          int toColumn = wipe == 2 ? kWidth - i + k : k;
          int fromColumn = wipe == 2 ? k : kWidth - i + k;
          for (int r = 1; r <= kHeight; ++r) copy(toColumn, r, fromColumn, r);
        }
        clock_.DelayMs(0);  // no pause, but the screen is shown at every step
      }
      break;
    default:
      break;
  }
  console_.GotoXY(image.column, image.row);
  console_.SetShape(image.shape);
}

void TextWindows::HideCursor() {
  console_.SetShape(CursorShape{14, 0});
}

void TextWindows::Fatal(int number, const char* text) {
  char line[Console::kColumns];
  std::snprintf(line, sizeof line, "Window error %d: %s", number, text);
  console_.SetAttribute(0x0F);
  console_.WriteAt(1, Console::kRows, std::string(Console::kColumns - 1, ' '));
  console_.WriteAt(1, Console::kRows, line);
  clock_.DelayMs(5000);
  EndProgram(0);
}

}  // namespace zuduzer
