#include "platform/linux/wait_loop.hpp"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/linux/linux_clock.hpp"
#include "platform/machine_time.hpp"

namespace zuduzer {
namespace {

timespec TimespecOf(uint64_t us) {
  return timespec{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
}

// Sets an absolute timer; false when it cannot be set.
bool ArmAt(int timer, uint64_t us, int flags) {
  itimerspec spec{};
  spec.it_value = TimespecOf(us);
  return timer >= 0 && timerfd_settime(timer, TFD_TIMER_ABSTIME | flags, &spec, nullptr) == 0;
}

// Takes a timer's expiry count; false when the wall clock was set meanwhile.
bool TakeExpiry(int timer) {
  uint64_t count = 0;
  return read(timer, &count, sizeof count) == sizeof count;
}

}  // namespace

WaitLoop::Watch::Watch(Watch&& other) noexcept : loop_(other.loop_), source_(other.source_) {
  other.loop_ = nullptr;
}

WaitLoop::Watch& WaitLoop::Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
    Drop();
    loop_ = other.loop_;
    source_ = other.source_;
    other.loop_ = nullptr;
  }
  return *this;
}

void WaitLoop::Watch::Drop() {
  if (loop_ != nullptr) loop_->Remove(*source_);
  loop_ = nullptr;
}

WaitLoop::~WaitLoop() {
  for (int timer : {wakeTimer_, minuteTimer_}) {
    if (timer >= 0) close(timer);
  }
}

void WaitLoop::Start() {
  if (wakeTimer_ < 0) wakeTimer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (minuteTimer_ < 0) minuteTimer_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
}

WaitLoop::Watch WaitLoop::Add(WakeSource& source) {
  if (std::find(sources_.begin(), sources_.end(), &source) != sources_.end()) return {};
  sources_.push_back(&source);
  return Watch(*this, source);
}

void WaitLoop::Remove(WakeSource& source) {
  std::erase(sources_, &source);
}

uint64_t WaitLoop::NextLookUs(uint64_t nowUs) const {
  uint64_t next = kForever;
  for (WakeSource* source : sources_) next = std::min(next, source->NextLookUs(nowUs));
  return next;
}

uint64_t WaitLoop::ChangesTaken() const {
  uint64_t sum = 0;
  for (WakeSource* source : sources_) sum += source->ChangesTaken();
  return sum;
}

bool WaitLoop::ArmMinuteTimer() {
  if (minuteArmed_) return true;
  // The clock line shows minutes: the next whole minute of local time, on the wall clock, so
  // that a clock set meanwhile ends the sleep too.
  uint64_t wallUs = WallClockNowUs();
  LocalDateTime local = LocalDateTimeAt(static_cast<int64_t>(wallUs));
  uint64_t intoMinuteUs =
      static_cast<uint64_t>(std::min(local.second, 59)) * 1000000 + local.microsecond;
  minuteArmed_ = ArmAt(minuteTimer_, wallUs - intoMinuteUs + 60000000, TFD_TIMER_CANCEL_ON_SET);
  return minuteArmed_;
}

bool WaitLoop::Sleep(std::span<pollfd> own, uint64_t wakeUs, bool atRest) {
  constexpr uint64_t kLookAtClockUs = 1000000;
  fds_.assign(own.begin(), own.end());
  polled_.clear();
  size_t minuteAt = SIZE_MAX;
  if (atRest) {
    if (ArmMinuteTimer()) {
      minuteAt = fds_.size();
      fds_.push_back({minuteTimer_, POLLIN, 0});
    } else {
      wakeUs = std::min(wakeUs, MonotonicNowUs() + kLookAtClockUs);
    }
    for (WakeSource* source : sources_) {
      for (int fd : source->WakeFds()) {
        if (fd < 0) continue;
        polled_.emplace_back(source, fd);
        fds_.push_back({fd, POLLIN, 0});
      }
    }
  }
  size_t sourcesAt = fds_.size() - polled_.size();
  timespec timeout{};
  timespec* timeoutPtr = nullptr;
  if (wakeUs != kForever) {
    if (ArmAt(wakeTimer_, wakeUs, 0)) {
      fds_.push_back({wakeTimer_, POLLIN, 0});
    } else {
      uint64_t now = MonotonicNowUs();
      timeout = TimespecOf(wakeUs > now ? wakeUs - now : 0);
      timeoutPtr = &timeout;
    }
  }
  int n = ppoll(fds_.data(), fds_.size(), timeoutPtr, nullptr);
  for (size_t i = 0; i < own.size(); ++i) own[i].revents = n > 0 ? fds_[i].revents : short{0};
  if (n <= 0) return false;  // the time is up, or a signal, which the caller's next look takes
  bool news = false;
  if (minuteAt != SIZE_MAX && fds_[minuteAt].revents != 0) {
    TakeExpiry(minuteTimer_);
    minuteArmed_ = false;
    news = true;
  }
  for (size_t i = 0; i < polled_.size(); ++i) {
    auto [source, fd] = polled_[i];
    if (fds_[sourcesAt + i].revents != 0 && source->Woken(fd, MonotonicNowUs())) news = true;
  }
  news_ = news_ || news;
  return news;
}

void WaitLoop::NotePass() {
  quietPasses_ = passQuiet_ ? quietPasses_ + 1 : 0;
  passBeforeKeyTests_ = lastPassKeyTests_;
  lastPassKeyTests_ = passKeyTests_;
  passKeyTests_ = 0;
  passQuiet_ = true;
}

WaitLoop::KeyTestWait WaitLoop::JudgeKeyTest(uint64_t nowUs, bool screenChanged,
                                             const std::function<uint64_t()>& screenHash) {
  uint64_t taken = ChangesTaken();
  bool busy = busy_ || news_ || taken != changesTaken_;
  busy_ = news_ = false;
  changesTaken_ = taken;
  // A change back to a state that a recent key test saw (a loop that paints the same states
  // again and again) is no progress.
  bool progress = busy || (screenChanged && !SeenRecently(screenHash()));
  if (busy) {
    changingKeyTests_ = 0;
  } else if (screenChanged) {
    ++changingKeyTests_;
    lastChangeUs_ = nowUs;
  }
  ++passKeyTests_;
  if (progress) {
    quietKeyTests_ = 0;
    quietPasses_ = 0;
    passQuiet_ = false;
    quietRepaints_ = false;
  } else {
    ++quietKeyTests_;
    quietRepaints_ = quietRepaints_ || screenChanged;
  }
  // An animation goes on through a pass that happened to leave the screen as it was.
  bool animating =
      changingKeyTests_ >= kAnimationKeyTests && nowUs - lastChangeUs_ < 2 * kAnimationFrameUs;
  if (!animating && !screenChanged) changingKeyTests_ = 0;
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
  bool lookDue = NextLookUs(nowUs) <= nowUs;
  if ((!animating && !atRest) || lookDue) return KeyTestWait::None;
  return animating || quietRepaints_ ? KeyTestWait::OneFrame : KeyTestWait::UntilNews;
}

bool WaitLoop::SeenRecently(uint64_t hash) {
  bool seen = std::find(recentScreens_.begin(), recentScreens_.end(), hash) != recentScreens_.end();
  recentScreens_[nextRecent_] = hash;
  nextRecent_ = (nextRecent_ + 1) % recentScreens_.size();
  return seen;
}

}  // namespace zuduzer
