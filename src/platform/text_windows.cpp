#include "platform/text_windows.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/program_exit.hpp"

namespace zuduzer {
namespace {

struct FrameChars {
  uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

// In the order of Frame.
constexpr FrameChars kFrames[] = {
    {' ', ' ', ' ', ' ', ' ', ' '}, {218, 191, 192, 217, 196, 179}, {201, 187, 200, 188, 205, 186},
    {214, 183, 211, 189, 196, 186}, {213, 184, 212, 190, 205, 179},
};

constexpr int kWipeRowStepMs = 50;
// A growth delay above this adds a pause to every step of a growing box.
constexpr int kNoPauseGrowthDelay = 100;
constexpr int kGrowthDelayPerPauseMs = 25;  // 200 gives 4 ms per step

int GrowthPauseMs(int growthDelay) {
  return std::max(0, growthDelay - kNoPauseGrowthDelay) / kGrowthDelayPerPauseMs;
}

}  // namespace

void TextWindows::FillArea(Rect area, ColourPair colours, uint8_t ch) {
  uint8_t attribute = AttributeOf(colours);
  for (int y = area.y1; y <= area.y2; ++y) {
    for (int x = area.x1; x <= area.x2; ++x) {
      if (Console::OnScreen(x, y)) console_.Put(x, y, Cell{ch, attribute});
    }
  }
}

void TextWindows::DrawFrame(Rect box, uint8_t attribute, Frame frame) {
  const size_t style = static_cast<size_t>(frame);
  const FrameChars& f = kFrames[style < std::size(kFrames) ? style : 0];
  for (int y = box.y1; y <= box.y2; ++y) {
    for (int x = box.x1; x <= box.x2; ++x) {
      if (!Console::OnScreen(x, y)) continue;
      uint8_t ch = ' ';
      bool top = y == box.y1, bottom = y == box.y2, left = x == box.x1, right = x == box.x2;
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
void TextWindows::Grow(Rect box, uint8_t attribute, Frame frame, int growthDelay) {
  const auto [x1, y1, x2, y2] = box;
  int midX1 = (x1 + x2) / 2, midX2 = (x1 + x2 + 1) / 2;
  int midY1 = (y1 + y2) / 2, midY2 = (y1 + y2 + 1) / 2;
  int steps = std::max({midX1 - x1, midY1 - y1, 0});
  int pauseMs = GrowthPauseMs(growthDelay);
  for (int step = 0; step < steps; ++step) {
    auto part = [&](int mid, int edge) { return mid + (edge - mid) * step / steps; };
    DrawFrame({part(midX1, x1), part(midY1, y1), part(midX2, x2), part(midY2, y2)}, attribute,
              frame);
    clock_.DelayMs(pauseMs);
  }
  DrawFrame(box, attribute, frame);
}

void TextWindows::DrawBox(Rect box, ColourPair colours, Frame frame) {
  Grow(box, AttributeOf(colours), frame, growthDelay_);
}

void TextWindows::PushWindow(Rect box) {
  if (static_cast<int>(windows_.size()) >= kMaxWindows) Fatal(1, "Too many windows open");
  OpenedWindow w{box, {}, console_.WhereX(), console_.WhereY(), console_.Shape()};
  for (int y = box.y1; y <= box.y2; ++y) {
    for (int x = box.x1; x <= box.x2; ++x) {
      if (Console::OnScreen(x, y)) w.under.push_back(console_.At(x, y));
    }
  }
  windows_.push_back(std::move(w));
}

void TextWindows::OpenWindow(Rect box, ColourPair colours, Frame frame) {
  PushWindow(box);
  DrawFrame(box, AttributeOf(colours), frame);
}

void TextWindows::GrowWindow(Rect box, ColourPair colours, Frame frame) {
  PushWindow(box);
  Grow(box, AttributeOf(colours), frame, kStartGrowthDelay);
}

void TextWindows::CloseWindow() {
  if (windows_.empty()) return;
  OpenedWindow& w = windows_.back();
  size_t i = 0;
  for (int y = w.box.y1; y <= w.box.y2; ++y) {
    for (int x = w.box.x1; x <= w.box.x2; ++x) {
      if (Console::OnScreen(x, y)) console_.Put(x, y, w.under[i++]);
    }
  }
  console_.GotoXY(w.column, w.row);
  console_.SetShape(w.shape);
  windows_.pop_back();
}

void TextWindows::SaveScreen(ScreenSlot slot) {
  const int number = static_cast<int>(slot);
  if (number < 1 || number > kSlots) Fatal(2, "Invalid screen slot");
  slots_[static_cast<size_t>(number - 1)] =
      ScreenImage{console_.AllCells(), console_.WhereX(), console_.WhereY(), console_.Shape()};
}

bool TextWindows::SlotSaved(ScreenSlot slot) const {
  const int number = static_cast<int>(slot);
  return number >= 1 && number <= kSlots && slots_[static_cast<size_t>(number - 1)].has_value();
}

// Each wipe is a number of steps; step i (from 1) moves the image i rows or columns into the
// screen from its edge, over what the screen showed, and the last step shows all of it.
void TextWindows::RestoreScreen(ScreenSlot slot, Wipe wipe) {
  if (!SlotSaved(slot)) Fatal(3, "Screen slot was never saved");
  const ScreenImage& image = *slots_[static_cast<size_t>(slot) - 1];
  auto copy = [&](int toColumn, int toRow, int fromColumn, int fromRow) {
    size_t from =
        static_cast<size_t>(fromRow - 1) * Console::kColumns + static_cast<size_t>(fromColumn - 1);
    console_.Put(toColumn, toRow, image.cells[from]);
  };
  constexpr int kWidth = Console::kColumns, kHeight = Console::kRows;
  switch (wipe) {
    case Wipe::UpFromBottom:  // the image's top i rows on the screen's bottom i rows
    case Wipe::DownFromTop:   // the image's last i rows on the screen's top i rows
      for (int i = 1; i <= kHeight; ++i) {
        for (int r = 1; r <= i; ++r) {
          int toRow = wipe == Wipe::UpFromBottom ? kHeight - i + r : r;
          int fromRow = wipe == Wipe::UpFromBottom ? r : kHeight - i + r;
          for (int c = 1; c <= kWidth; ++c) copy(c, toRow, c, fromRow);
        }
        clock_.DelayMs(kWipeRowStepMs);
      }
      break;
    case Wipe::InFromRight:  // the image's first i columns on the screen's last i columns
    case Wipe::InFromLeft:   // the image's last i columns on the screen's first i columns
      for (int i = 1; i <= kWidth; ++i) {
        for (int k = 1; k <= i; ++k) {
          int toColumn = wipe == Wipe::InFromRight ? kWidth - i + k : k;
          int fromColumn = wipe == Wipe::InFromRight ? k : kWidth - i + k;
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
  console_.SetAttribute(AttributeOf({.fore = Colour::White, .back = Colour::Black}));
  console_.WriteAt(1, Console::kRows, std::string(Console::kColumns - 1, ' '));
  console_.WriteAt(1, Console::kRows, line);
  clock_.DelayMs(5000);
  EndProgram(0);
}

}  // namespace zuduzer
