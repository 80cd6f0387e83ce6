// The text-mode window toolkit: boxes, filled areas, nested windows, saved screens with wipes.
// Portable code on top of the console and the clock, shared by the real and the fake platform.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/screen_names.hpp"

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

  // Frame on the border, spaces inside, all in fore on back (AttributeOf); grows from the
  // centre with the growth delay. The screen underneath is not saved. Any frame beyond the five
  // styles draws as a blank one.
  void DrawBox(Rect box, ColourPair colours, Frame frame);
  // Every cell of the area gets ch in fore on back.
  void FillArea(Rect area, ColourPair colours, uint8_t ch);
  // Saves the rectangle and the cursor, then draws the box at once. The eleventh is fatal.
  void OpenWindow(Rect box, ColourPair colours, Frame frame);
  // As OpenWindow, but the box grows like DrawBox, always with the start growth delay.
  void GrowWindow(Rect box, ColourPair colours, Frame frame);
  // Puts back the cells and cursor under the latest window; nothing when none is open.
  void CloseWindow();
  // Saves the whole screen and cursor in slot 1..10; a slot above 10 is fatal.
  void SaveScreen(ScreenSlot slot);
  // Puts a saved slot back with a wipe (screen_names.hpp), then restores its cursor; unsaved
  // is fatal. The row wipes take 25 steps of 50 ms, the column wipes 80 steps with no pause.
  void RestoreScreen(ScreenSlot slot, Wipe wipe);
  // Cursor shape start line 14, end line 0.
  void HideCursor();

  // The growth delay: 200 at start, 100 after the title screen. A growing box takes one step
  // for each column (or row, if more) it widens by on each side; each step but the last pauses
  // (delay - 100) / 25 ms, so 200 pauses 4 ms a step (the full screen: 39 steps, 156 ms) and
  // 100 not at all.
  int GrowthDelay() const { return growthDelay_; }
  void SetGrowthDelay(int growthDelay) { growthDelay_ = growthDelay; }
  bool SlotSaved(ScreenSlot slot) const;

 private:
  struct OpenedWindow {
    Rect box;
    std::vector<Cell> under;
    int column, row;
    CursorShape shape;
  };

  // Writes one line with an error number and text, waits 5 s and ends the program (code 0).
  [[noreturn]] void Fatal(int number, const char* text);
  void DrawFrame(Rect box, uint8_t attribute, Frame frame);
  void Grow(Rect box, uint8_t attribute, Frame frame, int growthDelay);
  void PushWindow(Rect box);

  Console& console_;
  Clock& clock_;
  int growthDelay_ = kStartGrowthDelay;
  std::vector<OpenedWindow> windows_;
  std::array<std::optional<ScreenImage>, kSlots> slots_;
};

}  // namespace zuduzer
