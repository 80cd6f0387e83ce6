#include "platform/linux/linux_clock.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zuduzer {
namespace {

// Real time that moves only when the clock sleeps (and by a set overshoot past each deadline).
class ScriptedHost : public ClockHost {
 public:
  uint64_t MonotonicUs() override { return realUs; }
  void MarkScreen(uint64_t cursorUs) override { marks.push_back(cursorUs); }
  void WaitUntilUs(uint64_t deadlineUs, WaitKind kind) override {
    waits.push_back(deadlineUs);
    delays += kind == WaitKind::Delay;
    if (realUs < deadlineUs) realUs = deadlineUs + overshootUs;
  }
  LocalDateTime LocalAt(uint64_t us) override {
    LocalDateTime t;
    t.hour = 10;
    t.second = static_cast<int>(us / 1000000);
    return t;
  }
  uint64_t realUs = 5000000;
  uint64_t overshootUs = 0;
  std::vector<uint64_t> waits;
  std::vector<uint64_t> marks;  // the cursor at each mark of the screen
  int delays = 0;
};

TEST(LinuxClock, NowFollowsRealTimeAndSpendingRunsAhead) {
  ScriptedHost host;
  LinuxClock clock(host);
  EXPECT_EQ(clock.NowUs(), 5000000u);
  clock.SpendUs(250.5);
  clock.SpendUs(0.5);
  EXPECT_EQ(clock.NowUs(), 5000251u);  // fractions add up
  EXPECT_TRUE(host.waits.empty()) << "spending never sleeps";
  // What was written before each piece of busy work was written at the cursor before it.
  EXPECT_EQ(host.marks, (std::vector<uint64_t>{5000000, 5000250}));
  host.realUs = 6000000;
  EXPECT_EQ(clock.NowUs(), 6000000u);
}

TEST(LinuxClock, DelaysEndExactlyOnTheirDeadlines) {
  ScriptedHost host;
  host.overshootUs = 80;
  LinuxClock clock(host);
  clock.SpendUs(1500);  // busy work ahead of real time
  clock.DelayMs(5);
  // First real time catches up with the cursor, then the delay runs from there: the machine's
  // late wake-ups do not add up over a sequence of delays.
  clock.DelayMs(5);
  ASSERT_EQ(host.waits.size(), 4u);
  EXPECT_EQ(host.delays, 2) << "two of the waits are delays, two let real time catch up";
  EXPECT_EQ(host.marks.back(), 5006500u) << "the screen is marked at the start of each wait";
  EXPECT_EQ(host.waits[0], 5001500u);
  EXPECT_EQ(host.waits[1], 5006500u);
  EXPECT_EQ(host.waits[3], 5011500u);
  EXPECT_EQ(clock.NowUs(), 5011500u);
  // After a longer gap (a person taking their time) the cursor follows real time again.
  host.realUs += 1000000;
  EXPECT_EQ(clock.NowUs(), host.realUs);
}

TEST(LinuxClock, ALeadUnderAMillisecondIsNotSleptOff) {
  ScriptedHost host;
  LinuxClock clock(host);
  clock.SpendUs(300);
  clock.DelayMs(0);
  ASSERT_EQ(host.waits.size(), 1u);
  EXPECT_EQ(host.waits[0], 5000000u) << "the terminal is serviced without sleeping";
  EXPECT_EQ(clock.NowUs(), 5000300u) << "the cursor keeps its lead";
}

TEST(LinuxClock, TicksAreAsOfTheCursorAfterCatchingUp) {
  ScriptedHost host;
  LinuxClock clock(host);
  clock.SpendUs(2000000);
  uint32_t ticks = clock.BiosTicks();
  ASSERT_FALSE(host.waits.empty());
  EXPECT_EQ(host.waits.back(), 7000000u);
  EXPECT_EQ(ticks, TicksSinceMidnight(10 * 3600 + 7));
}

}  // namespace
}  // namespace zuduzer
