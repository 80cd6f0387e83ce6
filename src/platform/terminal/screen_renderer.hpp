// Turns the console's cells into the bytes that bring the user's terminal up to date: ECMA-48 /
// xterm sequences on the normal screen, only the cells that changed, 16 text colours on 8
// backgrounds. Blinking is drawn here (the blink phase hides the characters of blinking cells),
// so it never depends on the terminal's own SGR 5. No system calls: unit-testable.
#pragma once

#include <array>
#include <string>

#include "platform/console.hpp"

namespace zuduzer {

struct ScreenFrame {
  const Console::Cells* cells = nullptr;
  int cursorColumn = 1;  // from 1
  int cursorRow = 1;
  bool cursorVisible = false;
  bool blinkVisible = true;  // the blink phase: false hides the characters of blinking cells
};

// The SGR colour number of a console text colour (0..15, PC order) or background (0..7).
int AnsiForeground(int pcColour);
int AnsiBackground(int pcColour);

// How a cell's attribute byte shows: text colour 0..15, background 0..7 (the blink bit is not a
// background colour) and whether it blinks.
struct CellLook {
  int foreground;
  int background;
  bool blinking;
};
CellLook LookOf(uint8_t attr);

class ScreenRenderer {
 public:
  // The bytes that make the terminal show the frame, given what it shows now; empty when it
  // shows the frame already.
  std::string Render(const ScreenFrame& frame);

  // Forgets what the terminal shows: the next Render clears the terminal and paints every cell.
  void Invalidate() {
    valid_ = false;
    cursorKnown_ = false;
  }

  static bool HasBlinking(const Console::Cells& cells);

 private:
  void MoveTo(std::string& out, int column, int row);
  void SetPen(std::string& out, uint8_t attr);
  void PutCell(std::string& out, Cell cell);

  std::array<Cell, Console::kColumns * Console::kRows> shown_{};
  bool valid_ = false;
  int penAttr_ = -1;  // -1: unknown
  int column_ = 0;    // the terminal's cursor; 0: unknown
  int row_ = 0;
  bool cursorShown_ = true;
  bool cursorKnown_ = false;
};

}  // namespace zuduzer
