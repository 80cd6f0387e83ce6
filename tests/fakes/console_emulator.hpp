// A terminal emulator of the console's size, fed with the renderer's bytes and read back cell by
// cell; it answers the renderer's start-up check of the terminal as a real one does.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.hpp"

namespace zuduzer::fake {

class ConsoleEmulator {
 public:
  ConsoleEmulator() : vt_(vterm_new(Console::kRows, Console::kColumns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(
        vt_,
        [](const char* s, size_t len, void* self) {
          static_cast<ConsoleEmulator*>(self)->answer_.append(s, len);
        },
        this);
  }
  ~ConsoleEmulator() { vterm_free(vt_); }
  ConsoleEmulator(const ConsoleEmulator&) = delete;
  ConsoleEmulator& operator=(const ConsoleEmulator&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  // The cursor position report the terminal sent, if any: "ESC [ row ; column R".
  bool Answer(int& column, int& row) const {
    return std::sscanf(answer_.c_str(), "\x1b[%d;%dR", &row, &column) == 2;
  }
  // The cell at a column and row counted from 1.
  VTermScreenCell At(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  // Every cell as the eye sees it: the character (an erased cell is a space) and its colours.
  std::vector<uint32_t> Cells() const {
    std::vector<uint32_t> cells;
    for (int row = 1; row <= Console::kRows; ++row) {
      for (int column = 1; column <= Console::kColumns; ++column) {
        VTermScreenCell cell = At(column, row);
        cells.push_back(cell.chars[0] == 0 ? ' ' : cell.chars[0]);
        cells.push_back(cell.fg.indexed.idx << 8 | cell.bg.indexed.idx);
      }
    }
    return cells;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  std::string answer_;
};

}  // namespace zuduzer::fake
