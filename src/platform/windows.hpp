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

class Windows {
 public:
  static constexpr int kMaxWindows = 10;
  static constexpr int kSlots = 10;
  static constexpr int kStartGrowthDelay = 200;

  Windows(Console& console, Clock& clock) : console_(console), clock_(clock) {}

  // Frame on the border, spaces inside, all in fore on back (attribute fore + 16 x back, kept
  // to 8 bits); grows from the centre with the growth delay. The screen underneath is not saved.
  void DrawBox(int x1, int y1, int x2, int y2, int fore, int back, int frame);
  // Every cell of the rectangle gets ch in fore on back.
  void FillArea(int x1, int y1, int x2, int y2, int fore, int back, uint8_t ch);
  // Saves the rectangle and the cursor, then draws the box at once. The eleventh is fatal.
  void OpenWindow(int x1, int y1, int x2, int y2, int fore, int back, int frame);
  // As OpenWindow, but the box grows like DrawBox.
  void GrowWindow(int x1, int y1, int x2, int y2, int fore, int back, int frame);
  // Puts back the cells and cursor under the latest window; nothing when none is open.
  void CloseWindow();
  // Saves the whole screen and cursor in slot 1..10; a slot above 10 is fatal.
  void SaveScreen(int slot);
  // Puts a saved slot back with a wipe (0 up from the bottom, 1 down from the top, 2 in from the
  // right, 3 in from the left, other: cursor only), then restores its cursor. Unsaved is fatal.
  void RestoreScreen(int slot, int wipe);
  // Cursor shape start line 14, end line 0.
  void HideCursor();

  int GrowthDelay() const { return growthDelay_; }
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
  void Grow(int x1, int y1, int x2, int y2, uint8_t attribute, int frame);
  void PushWindow(int x1, int y1, int x2, int y2);

  Console& console_;
  Clock& clock_;
  int growthDelay_ = kStartGrowthDelay;
  std::vector<OpenedWindow> windows_;
  std::array<std::optional<ScreenImage>, kSlots> slots_;
};

}  // namespace zuduzer
