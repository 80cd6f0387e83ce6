// Turns the console's cells into the bytes that bring the user's terminal up to date: ECMA-48 /
// xterm sequences on the normal screen, only the cells that changed, 16 text colours on 8
// backgrounds. A terminal that proves at the start that it repeats a character (REP) gets a run of
// one cell as the cell and a repeat, and a run of blanks that ends what is sent as an erase (ECH);
// any other terminal gets every cell written out. Blinking is drawn here (the blink phase hides the
// characters of blinking cells), so it never depends on the terminal's own SGR 5. The renderer
// alone knows what the terminal shows: the taking over at the start, every frame, the notice of a
// terminal too small, the last screen at the end. No system calls: unit-testable.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/console.hpp"

namespace zuduzer {

struct ScreenFrame {
  const Console::Cells* cells = nullptr;
  int cursorColumn = 1;  // from 1
  int cursorRow = 1;
  bool cursorVisible = false;
  bool blinkVisible = true;  // the blink phase: false hides the characters of blinking cells
  // The rows whose cells may differ from the previous frame rendered; the others are not looked
  // at (but for a blink phase's blinking cells).
  Console::RowMask changedRows = Console::kAllRows;
};

// The SGR colour number of a console text colour (0..15, PC order) or background (0..7).
int AnsiForeground(int pcColour);
int AnsiBackground(int pcColour);

// Each frame that sends anything is wrapped in these (synchronized update), so that a terminal
// that knows them shows the frame whole; others ignore them.
inline constexpr std::string_view kBeginFrame = "\x1b[?2026h";
inline constexpr std::string_view kEndFrame = "\x1b[?2026l";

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
  // Where the start's check of the terminal writes: a concealed code-page glyph and one repeat of
  // it, then a request for the cursor's position. The answer comes as input.
  static constexpr int kProbeColumn = 10;
  static constexpr int kProbeRow = 2;

  // The bytes that take the terminal over: what it showed scrolls up into its history (rows: its
  // height, 0 when unknown), colours reset, the check of the terminal, the cursor hidden and at
  // the top-left corner. The next frame paints every cell.
  std::string Start(int terminalRows);
  // The terminal's report of its cursor position (from 1). The answer to the start's check: a
  // cursor two columns on from where the check wrote means that the terminal repeats, and the
  // frames from then on use the short forms. Any other report changes nothing.
  void CursorReported(int column, int row);
  bool UsesShortForms() const { return shortForms_; }
  // The start's check is still waiting for its answer.
  bool AwaitsReport() const { return probing_; }

  // The terminal's size, at the start and after every resize. Any resize may have reflowed or
  // cut the screen: the next frame paints everything. A terminal smaller than the console shows
  // a notice instead of the frames, written again when the size changes.
  void Resize(int columns, int rows);

  // The bytes that make the terminal show the frame, given what it shows now; empty when it
  // shows the frame already (the same cells, a hidden cursor that only moved, a blink phase with
  // no blinking cell) or while the notice stands.
  std::string Render(const ScreenFrame& frame);

  // The last bytes of a run: the frame with every character shown and the cursor visible where
  // the frame has it, colours reset and a new line below the cursor.
  std::string Finish(const ScreenFrame& frame);

  // Forgets what the terminal shows: the next Render clears the terminal and paints every cell.
  void Invalidate() {
    valid_ = false;
    cursorKnown_ = false;
  }

  // Whether the blink phase changes what the terminal shows.
  bool ShowsBlinking() const { return !tooSmall_ && valid_ && blinkingRows_ != 0; }

 private:
  bool Unchanged(const ScreenFrame& frame) const;
  std::string Paint(const ScreenFrame& frame);
  // Sends the cells of a row that show differently from what the terminal shows (all of them
  // when repaint), and takes the row into shown_.
  void PaintRow(std::string& out, const ScreenFrame& frame, int row, bool repaint);
  // Sends cells [from, to] of a row, each run of one cell in its shortest form.
  void SendSpan(std::string& out, int row, const Cell* cells, int from, int to, bool blinkVisible);
  void MoveTo(std::string& out, int column, int row);
  void SetPen(std::string& out, uint8_t attr);
  void Advance(int cells);

  // The cells of the last frame as the program wrote them, and its blink phase: the terminal
  // shows each with its character hidden when it blinks and the phase hides it.
  Console::Cells shown_{};
  bool shownBlink_ = true;
  Console::RowMask blinkingRows_ = 0;  // the rows of shown_ that hold blinking cells
  bool valid_ = false;
  bool probing_ = false;  // the start's check waits for its answer
  bool shortForms_ = false;
  int penAttr_ = -1;  // -1: unknown
  int column_ = 0;    // the terminal's cursor; 0: unknown
  int row_ = 0;
  bool cursorShown_ = true;
  bool cursorKnown_ = false;
  // The cursor the last frame asked for.
  bool frameCursorVisible_ = false;
  int frameCursorColumn_ = 0;
  int frameCursorRow_ = 0;

  int columns_ = Console::kColumns;
  int rows_ = Console::kRows;
  bool tooSmall_ = false;
  bool noticeDue_ = false;
};

}  // namespace zuduzer
