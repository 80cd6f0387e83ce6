// The text-mode window toolkit: boxes, filled areas, nested windows, saved screens with wipes.
// Portable code on top of the console and the clock, shared by the real and the fake platform.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "platform/clock.hpp"
#include "platform/console.hpp"

namespace zuduzer {

struct ScreenImage {
  Console::Cells cells;
  int column = 1;
  int row = 1;
  CursorShape shape;
};

class TextWindows {
 public:
  static constexpr int kMaxWindows = 10;
  static constexpr int kSlots = 10;
  static constexpr int kStartGrowthDelay = 200;

  TextWindows(Console& console, Clock& clock) : console_(console), clock_(clock) {}

  // Frame on the border, spaces inside, all in fore on back (attribute fore + 16 x back, kept
  // to 8 bits); grows from the centre with the growth delay. The screen underneath is not saved.
  // Frame styles 0 to 4; any other style draws as 0.
  void DrawBox(int x1, int y1, int x2, int y2, int fore, int back, int frame);
  // Every cell of the rectangle gets ch in fore on back.
  void FillArea(int x1, int y1, int x2, int y2, int fore, int back, uint8_t ch);
  // Saves the rectangle and the cursor, then draws the box at once. The eleventh is fatal.
  void OpenWindow(int x1, int y1, int x2, int y2, int fore, int back, int frame);
  // As OpenWindow, but the box grows like DrawBox, always with the start growth delay.
  void GrowWindow(int x1, int y1, int x2, int y2, int fore, int back, int frame);
  // Puts back the cells and cursor under the latest window; nothing when none is open.
  void CloseWindow();
  // Saves the whole screen and cursor in slot 1..10; a slot above 10 is fatal.
  void SaveScreen(int slot);
  // Puts a saved slot back with a wipe, then restores its cursor; unsaved is fatal. The image
  // slides in: 0 up from the bottom and 1 down from the top, one row per 50 ms step (25 steps);
  // 2 in from the right and 3 in from the left, one column per step with no pause (80 steps);
  // any other wipe restores the cursor only.
  void RestoreScreen(int slot, int wipe);
  // Cursor shape start line 14, end line 0.
  void HideCursor();

  // The growth delay: 200 at start, 100 after the title screen. A growing box takes one step
  // for each column (or row, if more) it widens by on each side; each step but the last pauses
  // (delay - 100) / 25 ms, so 200 pauses 4 ms a step (the full screen: 39 steps, 156 ms) and
  // 100 not at all.
  int GrowthDelay() const { return growthDelay_; }
  static int GrowthPauseMs(int growthDelay);
  void SetGrowthDelay(int delay) { growthDelay_ = delay; }
  bool SlotSaved(int slot) const;

 private:
  struct OpenedWindow {
    int x1, y1, x2, y2;
    std::vector<Cell> under;
    int column, row;
    CursorShape shape;
  };

  // Writes one line with an error number and text, waits 5 s and ends the program (code 0).
  [[noreturn]] void Fatal(int number, const char* text);
  void DrawFrame(int x1, int y1, int x2, int y2, uint8_t attribute, int frame);
  void Grow(int x1, int y1, int x2, int y2, uint8_t attribute, int frame, int delay);
  void PushWindow(int x1, int y1, int x2, int y2);

  Console& console_;
  Clock& clock_;
  int growthDelay_ = kStartGrowthDelay;
  std::vector<OpenedWindow> windows_;
  std::array<std::optional<ScreenImage>, kSlots> slots_;
};

}  // namespace zuduzer
