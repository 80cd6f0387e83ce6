#include "platform/terminal/rest_rule.hpp"

#include <algorithm>

namespace zuduzer {

void RestRule::NotePass() {
  quietPasses_ = passQuiet_ ? quietPasses_ + 1 : 0;
  passBeforeKeyTests_ = lastPassKeyTests_;
  lastPassKeyTests_ = passKeyTests_;
  passKeyTests_ = 0;
  passQuiet_ = true;
}

RestRule::KeyTestWait RestRule::Judge(const KeyTest& test,
                                      const std::function<uint64_t()>& screenHash) {
  bool busy = busy_ || news_ || test.changesTaken != changesTaken_;
  busy_ = news_ = false;
  changesTaken_ = test.changesTaken;
  // A change back to a state that a recent key test saw (a loop that paints the same states
  // again and again) is no progress.
  bool progress = busy || (test.screenChanged && !SeenRecently(screenHash()));
  if (busy) {
    changingKeyTests_ = 0;
  } else if (test.screenChanged) {
    ++changingKeyTests_;
    lastChangeUs_ = test.nowUs;
  }
  ++passKeyTests_;
  if (progress) {
    quietKeyTests_ = 0;
    quietPasses_ = 0;
    passQuiet_ = false;
    quietRepaints_ = false;
  } else {
    ++quietKeyTests_;
    quietRepaints_ = quietRepaints_ || test.screenChanged;
  }
  // An animation goes on through a pass that happened to leave the screen as it was.
  bool animating =
      changingKeyTests_ >= kAnimationKeyTests && test.nowUs - lastChangeUs_ < 2 * kAnimationFrameUs;
  if (!animating && !test.screenChanged) changingKeyTests_ = 0;
  // At rest: this pass has reached the test where the last one ended, and everything since
  // then, one whole round of the loop, brought nothing new: either the last pass was quiet
  // too, or it had the same number of key tests as the one before it, so that the news it
  // brought left the pass as it was and this test is where this pass ends too. A pass whose
  // news changed its length is followed by one whole quiet pass first, so that a pass that goes
  // on past this test is never slept through in the middle. In a loop that marks no passes,
  // enough key tests in a row must be quiet. A loop at rest that still paints (the same states
  // over and over) makes one pass a frame; one that paints nothing sleeps until there is news.
  bool sameLength = lastPassKeyTests_ > 0 && lastPassKeyTests_ == passBeforeKeyTests_;
  bool passesAtRest = (quietPasses_ >= 1 && passKeyTests_ >= lastPassKeyTests_) ||
                      (passQuiet_ && sameLength && passKeyTests_ == lastPassKeyTests_);
  bool atRest = passesAtRest || quietKeyTests_ >= kQuietKeyTests;
  // A look that a source needs is due: the loop goes on to the pass that makes it.
  if ((!animating && !atRest) || test.lookDue) return KeyTestWait::None;
  return animating || quietRepaints_ ? KeyTestWait::OneFrame : KeyTestWait::UntilNews;
}

bool RestRule::SeenRecently(uint64_t hash) {
  bool seen = std::find(recentScreens_.begin(), recentScreens_.end(), hash) != recentScreens_.end();
  recentScreens_[nextRecent_] = hash;
  nextRecent_ = (nextRecent_ + 1) % recentScreens_.size();
  return seen;
}

}  // namespace zuduzer
