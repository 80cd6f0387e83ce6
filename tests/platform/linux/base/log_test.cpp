// The log: a thing said over and over is said once, then counted.
#include "platform/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuduzer {
namespace {

struct SaidOnceFixture : testing::Test {
  std::vector<std::string> lines;
  uint64_t nowUs = 1'000'000;
  // Declared after the lines and the time that its two functions reach, so both outlive it.
  SaidOnce said{LogPriority::kWarning, [this](const std::string& line) { lines.push_back(line); },
                [this] { return nowUs; }};
};

TEST_F(SaidOnceFixture, SaysOnceThenCountsAtMostOnceAMinuteAndWhenOver) {
  EXPECT_TRUE(said.Say("bridge offline"));
  // These 599 repeats are only counted. The one after the time step is the 600th, and it writes
  // the count.
  for (int i = 0; i < 599; ++i) EXPECT_FALSE(said.Say("bridge offline"));
  EXPECT_EQ(lines, std::vector<std::string>{"bridge offline"});

  nowUs += SaidOnce::kCountEveryUs;
  said.Say("bridge offline");
  EXPECT_EQ(lines.back(), "bridge offline (again 600 times)");
  // The count started again at zero after it was written, so this single repeat is what Over tells
  // of.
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
  // One repeat is still waiting to be told when the message changes, so its count is written
  // before the new message, which keeps the log in order.
  said.Say("cannot open /dev/gpiochip0: busy");
  said.Say("cannot open /dev/gpiochip0: busy");
  EXPECT_TRUE(said.Say("cannot open /dev/gpiochip0: gone"));
  EXPECT_EQ(lines, (std::vector<std::string>{"cannot open /dev/gpiochip0: busy",
                                             "cannot open /dev/gpiochip0: busy (again 1 time)",
                                             "cannot open /dev/gpiochip0: gone"}));
}

}  // namespace
}  // namespace zuduzer
