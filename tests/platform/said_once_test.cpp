// A thing said over and over is said once, then counted; a state that flaps, a line a minute.
#include "platform/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuduzer {
namespace {

struct SaidOnceFixture : testing::Test {
  std::vector<std::string> lines;
  uint64_t nowUs = 1'000'000;
  SaidOnce said{[this](const std::string& line) { lines.push_back(line); },
                [this] { return nowUs; }};
};

TEST_F(SaidOnceFixture, SaysOnceThenCountsAtMostOnceAMinuteAndWhenOver) {
  EXPECT_TRUE(said.Say("bridge offline"));
  for (int i = 0; i < 599; ++i) EXPECT_FALSE(said.Say("bridge offline"));
  EXPECT_EQ(lines, std::vector<std::string>{"bridge offline"});

  nowUs += SaidOnce::kCountEveryUs;
  said.Say("bridge offline");
  EXPECT_EQ(lines.back(), "bridge offline (again 600 times)");
  said.Say("bridge offline");
  said.Over();
  EXPECT_EQ(lines.back(), "bridge offline (again 1 time)");
  EXPECT_EQ(lines.size(), 3U);

  said.Over();  // nothing more to tell
  EXPECT_EQ(lines.size(), 3U);
  EXPECT_TRUE(said.Say("bridge offline"));  // over, so said in full again
  EXPECT_EQ(said.Times(), 1U);
}

TEST_F(SaidOnceFixture, ANewMessageIsSaidAtOnceAfterTheLastOnesCount) {
  said.Say("cannot open /dev/gpiochip0: busy");
  said.Say("cannot open /dev/gpiochip0: busy");
  EXPECT_TRUE(said.Say("cannot open /dev/gpiochip0: gone"));
  EXPECT_EQ(lines, (std::vector<std::string>{"cannot open /dev/gpiochip0: busy",
                                             "cannot open /dev/gpiochip0: busy (again 1 time)",
                                             "cannot open /dev/gpiochip0: gone"}));
}

TEST_F(SaidOnceFixture, DetailsThatVaryAreCountedByTheirSubject) {
  EXPECT_TRUE(said.Say("z2m/door: cannot read", "z2m/door: cannot read \"x1\""));
  EXPECT_FALSE(said.Say("z2m/door: cannot read", "z2m/door: cannot read \"x2\""));
  said.Over();
  EXPECT_EQ(lines, (std::vector<std::string>{"z2m/door: cannot read \"x1\"",
                                             "z2m/door: cannot read (again 1 time)"}));
}

TEST_F(SaidOnceFixture, AFlappingStateIsCountedAndTheLatestToldLast) {
  const std::string on = "point 1: trouble: bridge-offline";
  const std::string off = "point 1: the trouble is over (bridge-offline)";
  for (int i = 0; i < 300; ++i) {
    said.Say(on);
    said.Say(off);
  }
  said.Say(on);
  EXPECT_EQ(lines, (std::vector<std::string>{on, off}));
  nowUs += SaidOnce::kCountEveryUs;
  said.TellDue();  // the caller's pass, with nothing new to say
  EXPECT_EQ(lines, (std::vector<std::string>{on, off, off + " (again 299 times)",
                                             on + " (again 300 times)"}));
  said.TellDue();
  EXPECT_EQ(lines.size(), 4U);

  // A minute without either: both forgotten, so the next one is news again.
  nowUs += SaidOnce::kCountEveryUs;
  said.TellDue();
  nowUs += SaidOnce::kCountEveryUs;
  said.TellDue();
  EXPECT_TRUE(said.Say(off));
  EXPECT_EQ(lines.back(), off);
}

}  // namespace
}  // namespace zuduzer
