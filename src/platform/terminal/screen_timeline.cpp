#include "platform/terminal/screen_timeline.hpp"

#include <algorithm>
#include <cstring>

namespace zuduzer {
namespace {

constexpr size_t kRowBytes = sizeof(Cell) * Console::kColumns;

Cell* RowOf(Console::Cells& cells, int row) {
  return cells.data() + Console::RowStart(row);
}
const Cell* RowOf(const Console::Cells& cells, int row) {
  return cells.data() + Console::RowStart(row);
}

void CopyRows(Console::Cells& to, const Console::Cells& from, Console::RowMask rows) {
  for (int row = 1; row <= Console::kRows; ++row) {
    if (rows & Console::RowBit(row)) std::memcpy(RowOf(to, row), RowOf(from, row), kRowBytes);
  }
}

}  // namespace

ScreenTimeline::Cursor ScreenTimeline::CursorOf(const Console& console) {
  // A hidden cursor's place shows nothing.
  if (!console.Shape().Visible()) return Cursor{};
  return Cursor{console.WhereX(), console.WhereY(), true};
}

ScreenTimeline::ScreenTimeline(const Console& console)
    : console_(console),
      markedChanges_(console.Changes()),
      latest_(console.AllCells()),
      latestCursor_(CursorOf(console)) {
  shown_.cells = latest_;
  shown_.cursorColumn = latestCursor_.column;
  shown_.cursorRow = latestCursor_.row;
  shown_.cursorVisible = latestCursor_.visible;
}

void ScreenTimeline::MarkChanged(uint64_t cursorUs) {
  uint64_t since = markedChanges_;
  markedChanges_ = console_.Changes();
  // Only the rows written since the last mark can differ from the latest frame.
  Console::RowMask rows = 0;
  const Console::Cells& now = console_.AllCells();
  for (int row = 1; row <= Console::kRows; ++row) {
    if (console_.RowChangedAt(row) <= since) continue;
    if (std::memcmp(RowOf(now, row), RowOf(latest_, row), kRowBytes) == 0) continue;
    std::memcpy(RowOf(latest_, row), RowOf(now, row), kRowBytes);
    rows |= Console::RowBit(row);
  }
  Cursor cursor = CursorOf(console_);
  if (rows == 0 && cursor == latestCursor_) return;
  latestCursor_ = cursor;
  ++frames_;
  // Written at the same moment as the last one, or no room left: the newer frame takes the last
  // one's place (and its own moment), so that nothing shows early.
  if (count_ > 0 && (Last().dueUs >= cursorUs || count_ >= kMaxWaiting)) {
    Last().dueUs = std::max(cursorUs, Last().dueUs);
  } else {
    ++count_;
    Last().dueUs = cursorUs;
    Last().rows = 0;
  }
  Waiting& frame = Last();
  CopyRows(frame.cells, latest_, rows);
  frame.rows |= rows;
  frame.cursor = cursor;
}

const ScreenSnapshot& ScreenTimeline::ShownAt(uint64_t realUs) {
  shown_.changedRows = 0;
  while (count_ > 0 && waiting_[first_].dueUs <= realUs) {
    const Waiting& frame = waiting_[first_];
    CopyRows(shown_.cells, frame.cells, frame.rows);
    shown_.changedRows |= frame.rows;
    shown_.cursorColumn = frame.cursor.column;
    shown_.cursorRow = frame.cursor.row;
    shown_.cursorVisible = frame.cursor.visible;
    first_ = (first_ + 1) % kMaxWaiting;
    --count_;
  }
  return shown_;
}

}  // namespace zuduzer
