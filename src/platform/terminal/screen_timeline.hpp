// The screen kept in time with the program's time cursor. Busy work (the speech, the game
// port's timed reads) moves the cursor ahead of real time without waiting, and the sound plays
// on the cursor's timeline: so what the program writes after a spoken phrase must not reach the
// display before the phrase has been heard. Each frame is stamped with the moment of the cursor
// at which it was written and is due when real time reaches that moment; a frame overtaken by a
// later one that is due as well is never shown. The work follows what changed: only the rows the
// console says changed are compared and kept. No system calls: unit-testable.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/console.hpp"

namespace zuduzer {

struct ScreenSnapshot {
  Console::Cells cells{};
  int cursorColumn = 1;
  int cursorRow = 1;
  bool cursorVisible = false;
  // The rows that may differ from the snapshot the previous ShownAt gave.
  Console::RowMask changedRows = Console::kAllRows;
  // Whether two snapshots show the same.
  bool operator==(const ScreenSnapshot& other) const {
    return cells == other.cells && cursorColumn == other.cursorColumn &&
           cursorRow == other.cursorRow && cursorVisible == other.cursorVisible;
  }
};

class ScreenTimeline {
 public:
  static constexpr uint64_t kNone = UINT64_MAX;
  // Frames waiting at most; a flood of changes inside one busy stretch merges into the last.
  static constexpr size_t kMaxWaiting = 32;

  explicit ScreenTimeline(const Console& console);

  // What the console holds was written by the cursor moment cursorUs: called before busy work
  // moves the cursor on and at the start of every wait.
  void Mark(uint64_t cursorUs) {
    // Busy work tells it thousands of times a second: the common case costs one comparison.
    if (console_.Changes() != markedChanges_) MarkChanged(cursorUs);
  }
  // The frame to show at realUs: the latest one due by then.
  const ScreenSnapshot& ShownAt(uint64_t realUs);
  // When the next waiting frame is due; kNone when none waits.
  uint64_t NextDueUs() const { return count_ == 0 ? kNone : waiting_[first_].dueUs; }
  // How many frames have been marked: it moves whenever what the console shows has changed.
  uint64_t Frames() const { return frames_; }

 private:
  struct Cursor {
    int column = 1;
    int row = 1;
    bool visible = false;
    bool operator==(const Cursor&) const = default;
  };
  // A frame waiting for its moment: the rows it changed (only those rows of cells hold it) and
  // the cursor.
  struct Waiting {
    uint64_t dueUs = 0;
    Console::RowMask rows = 0;
    Cursor cursor;
    Console::Cells cells{};
  };
  void MarkChanged(uint64_t cursorUs);
  static Cursor CursorOf(const Console& console);
  Waiting& Last() { return waiting_[(first_ + count_ - 1) % kMaxWaiting]; }

  const Console& console_;
  uint64_t markedChanges_ = 0;
  uint64_t frames_ = 0;
  // What the latest frame shows, waiting or not.
  Console::Cells latest_{};
  Cursor latestCursor_;
  ScreenSnapshot shown_;
  std::vector<Waiting> waiting_ = std::vector<Waiting>(kMaxWaiting);  // a ring
  size_t first_ = 0;
  size_t count_ = 0;
};

}  // namespace zuduzer
