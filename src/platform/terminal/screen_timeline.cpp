#include "platform/terminal/screen_timeline.hpp"

#include <algorithm>

namespace zuduzer {
namespace {

ScreenSnapshot SnapshotOf(const Console& console) {
  bool visible = console.Shape().Visible();
  // A hidden cursor's place shows nothing.
  return ScreenSnapshot{console.AllCells(), visible ? console.WhereX() : 1,
                        visible ? console.WhereY() : 1, visible};
}

}  // namespace

ScreenTimeline::ScreenTimeline(const Console& console)
    : console_(console), markedChanges_(console.Changes()), shown_(SnapshotOf(console)) {}

void ScreenTimeline::MarkChanged(uint64_t cursorUs) {
  markedChanges_ = console_.Changes();
  ScreenSnapshot now = SnapshotOf(console_);
  if (now == Latest()) return;
  ++frames_;
  // Written at the same moment as the last one, or no room left: the newer frame takes the last
  // one's place (and its own moment), so that nothing shows early.
  if (!waiting_.empty() && (waiting_.back().dueUs >= cursorUs || waiting_.size() >= kMaxWaiting)) {
    waiting_.back() = Waiting{std::max(cursorUs, waiting_.back().dueUs), now};
    return;
  }
  waiting_.push_back(Waiting{cursorUs, now});
}

const ScreenSnapshot& ScreenTimeline::ShownAt(uint64_t realUs) {
  while (!waiting_.empty() && waiting_.front().dueUs <= realUs) {
    shown_ = waiting_.front().frame;
    waiting_.pop_front();
  }
  return shown_;
}

}  // namespace zuduzer
