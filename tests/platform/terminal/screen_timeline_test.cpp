#include "platform/terminal/screen_timeline.hpp"

#include <gtest/gtest.h>

namespace zuduzer {
namespace {

char CharAt(const ScreenSnapshot& frame, int column) {
  return static_cast<char>(frame.cells[static_cast<size_t>(column - 1)].ch);
}

TEST(ScreenTimeline, EachFrameIsShownFromTheMomentItWasWrittenAt) {
  Console con;
  ScreenTimeline timeline(con);
  con.WriteAt(1, 1, "a");
  timeline.Mark(1000);  // busy work follows: the cursor runs ahead of real time
  con.WriteAt(1, 1, "b");
  timeline.Mark(5000);
  timeline.Mark(9000);  // nothing new
  EXPECT_EQ(timeline.Frames(), 2u);
  EXPECT_EQ(timeline.NextDueUs(), 1000u);

  EXPECT_EQ(CharAt(timeline.ShownAt(999), 1), ' ') << "not before its moment";
  EXPECT_EQ(CharAt(timeline.ShownAt(1000), 1), 'a');
  EXPECT_EQ(timeline.NextDueUs(), 5000u);
  EXPECT_EQ(CharAt(timeline.ShownAt(4999), 1), 'a');
  EXPECT_EQ(CharAt(timeline.ShownAt(5000), 1), 'b');
  EXPECT_EQ(timeline.NextDueUs(), ScreenTimeline::kNone);

  // Woken late: of the frames due meanwhile only the latest is shown.
  con.WriteAt(1, 1, "c");
  timeline.Mark(6000);
  con.WriteAt(1, 1, "d");
  timeline.Mark(7000);
  EXPECT_EQ(CharAt(timeline.ShownAt(8000), 1), 'd');
}

TEST(ScreenTimeline, ChangesThatShowNothingMakeNoFrameAndAFloodMergesLate) {
  Console con;
  con.SetShape(CursorShape{14, 0});
  ScreenTimeline timeline(con);
  con.GotoXY(40, 12);      // a hidden cursor's move
  con.WriteAt(1, 1, " ");  // the same cell again
  timeline.Mark(100);
  EXPECT_EQ(timeline.Frames(), 0u);
  EXPECT_EQ(timeline.NextDueUs(), ScreenTimeline::kNone);

  for (size_t i = 0; i < ScreenTimeline::kMaxWaiting + 10; ++i) {
    con.WriteAt(1, 1, std::string(1, static_cast<char>('A' + i % 26)));
    timeline.Mark(1000 * (i + 1));
  }
  // The last frames merged into one at the latest moment: nothing shows early, the last shows.
  uint64_t lastUs = 1000 * (ScreenTimeline::kMaxWaiting + 10);
  EXPECT_EQ(CharAt(timeline.ShownAt(lastUs - 1), 1), 'A' + (ScreenTimeline::kMaxWaiting - 2) % 26);
  EXPECT_EQ(CharAt(timeline.ShownAt(lastUs), 1), 'A' + (ScreenTimeline::kMaxWaiting + 9) % 26);
}

TEST(ScreenTimeline, EachShownFrameNamesTheRowsChangedSinceThePreviousOne) {
  Console con;
  ScreenTimeline timeline(con);
  con.WriteAt(1, 3, "a");
  timeline.Mark(1000);
  con.WriteAt(1, 7, "b");
  con.WriteAt(1, 3, "a");  // as it stands
  timeline.Mark(2000);
  con.WriteAt(1, 9, "c");
  timeline.Mark(3000);
  EXPECT_EQ(timeline.ShownAt(500).changedRows, 0u);
  EXPECT_EQ(timeline.ShownAt(2500).changedRows, Console::RowBit(3) | Console::RowBit(7));
  EXPECT_EQ(timeline.ShownAt(2500).changedRows, 0u);
  const ScreenSnapshot& last = timeline.ShownAt(3000);
  EXPECT_EQ(last.changedRows, Console::RowBit(9));
  EXPECT_TRUE(last.cells == con.AllCells());
}

}  // namespace
}  // namespace zuduzer
