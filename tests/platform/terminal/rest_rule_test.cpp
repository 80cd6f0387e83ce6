#include "platform/terminal/rest_rule.hpp"

#include <gtest/gtest.h>

namespace zuduzer {
namespace {

using enum RestRule::KeyTestWait;

// What the machine tells the rule at each key test, as a test sets it.
struct Seen {
  uint64_t nowUs = 1000000;
  bool screenChanged = false;
  uint64_t changesTaken = 0;
  bool lookDue = false;
  uint64_t screen = 7;
};

RestRule::KeyTestWait KeyTest(RestRule& rule, const Seen& seen) {
  return rule.Judge({seen.nowUs, seen.screenChanged, seen.changesTaken, seen.lookDue},
                    [&] { return seen.screen; });
}

// A scan loop of keyTests key tests a pass (three unless told).
RestRule::KeyTestWait Pass(RestRule& rule, const Seen& seen = {}, int keyTests = 3) {
  rule.NotePass();
  RestRule::KeyTestWait last = None;
  for (int i = 0; i < keyTests; ++i) last = KeyTest(rule, seen);
  return last;
}

TEST(RestRule, ALoopIsAtRestAfterAWholePassThatBroughtNothingNew) {
  RestRule rule;
  Seen seen;
  EXPECT_EQ(Pass(rule), None) << "the first pass is not yet known to be quiet";
  EXPECT_EQ(Pass(rule), UntilNews);

  // After news in a pass of the same length as the one before it, the next pass sleeps where it
  // ends, once a whole round of the loop has brought nothing more.
  rule.NoteBusy();
  EXPECT_EQ(Pass(rule), None) << "a sound or a key";
  EXPECT_EQ(Pass(rule), UntilNews);

  rule.NoteNews();
  EXPECT_EQ(Pass(rule), None) << "a sleep that ended on a source's news";
  EXPECT_EQ(Pass(rule), UntilNews);

  seen.changesTaken = 1;
  EXPECT_EQ(Pass(rule, seen), None) << "a change a source took in by itself";
  EXPECT_EQ(Pass(rule, seen), UntilNews);

  seen.lookDue = true;
  EXPECT_EQ(Pass(rule, seen), None) << "a look a source needs is due";
  seen.lookDue = false;

  seen.screenChanged = true;
  EXPECT_EQ(Pass(rule, seen), None) << "a screen not seen before";
  Pass(rule, seen);
  EXPECT_EQ(Pass(rule, seen), OneFrame) << "the same screen painted again and again";
}

TEST(RestRule, APassWhoseNewsChangedItsLengthIsFollowedByAWholeQuietPass) {
  RestRule rule;
  Pass(rule);
  ASSERT_EQ(Pass(rule), UntilNews);
  // The news cut its pass short; the next pass may go on past the test where that one ended,
  // and what it does there may follow up on the news.
  rule.NoteBusy();
  EXPECT_EQ(Pass(rule, {}, 2), None);
  EXPECT_EQ(Pass(rule, {}, 1), None);
  EXPECT_EQ(KeyTest(rule, {}), None) << "not known to end where the short pass ended";
  EXPECT_EQ(KeyTest(rule, {}), None);
  EXPECT_EQ(Pass(rule), UntilNews) << "after a whole quiet pass";
}

TEST(RestRule, ALoopWithoutPassesRestsAfterEnoughQuietKeyTestsAndAnAnimationMakesFrames) {
  RestRule rule;
  for (int i = 1; i < RestRule::kQuietKeyTests; ++i) ASSERT_EQ(KeyTest(rule, {}), None) << i;
  EXPECT_EQ(KeyTest(rule, {}), UntilNews);
  rule.NoteBusy();
  EXPECT_EQ(KeyTest(rule, {}), None) << "busy again";

  // A new screen at every key test, never one seen lately: progress, until it has gone on long
  // enough to be an animation, shown one frame a blink phase.
  RestRule animated;
  Seen seen;
  seen.screenChanged = true;
  for (int i = 1; i < RestRule::kAnimationKeyTests; ++i) {
    seen.screen = static_cast<uint64_t>(i);
    ASSERT_EQ(KeyTest(animated, seen), None) << i;
  }
  seen.screen = 1000;
  EXPECT_EQ(KeyTest(animated, seen), OneFrame);
  // A frame that left the screen as it was, within two frames of the last change, goes on.
  seen.screenChanged = false;
  seen.nowUs += RestRule::kAnimationFrameUs;
  EXPECT_EQ(KeyTest(animated, seen), OneFrame);
  seen.nowUs += 2 * RestRule::kAnimationFrameUs;
  EXPECT_EQ(KeyTest(animated, seen), None) << "the animation has stopped";
}

}  // namespace
}  // namespace zuduzer
