/*
 * Puts the front end to sleep in one ppoll and says whether it woke for news. Start makes two
 * timers, one on the monotonic clock for the caller's deadline and one on the wall clock for the
 * minute. Add registers a source, and its Watch removes it again when dropped. Sleep at rest polls
 * the sources' descriptors beside the caller's own and asks a ready source, through Woken, whether
 * its change counts as news.
 */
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
  // The moved-from Watch lets go, or its destructor would remove the source while the new Watch
  // still stands for it.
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
  // An armed timer stays good over many sleeps, so the minute is worked out anew only after it has
  // fired.
  if (minuteArmed_) return true;
  // The clock line shows minutes: the next whole minute of local time, on the wall clock, so
  // that a clock set meanwhile ends the sleep too.
  uint64_t wallUs = WallClockNowUs();
  LocalDateTime local = LocalDateTimeAt(static_cast<int64_t>(wallUs));
  uint64_t intoMinuteUs =
      static_cast<uint64_t>(std::min(local.second, 59)) * 1000000 + local.microsecond;
  // At 56.25 seconds past the minute the timer is set 3.75 seconds ahead. A leap second counts as
  // 59, since 60 would put the target at or before the present moment.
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
  // Taken before the wake timer is added, while the sources' descriptors are still the tail of
  // fds_: with two own, the minute timer and three from sources, 6 - 3 gives 3.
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
  // After a time-out or an error the caller's events are cleared, so that it acts on no stale
  // ones.
  for (size_t i = 0; i < own.size(); ++i) own[i].revents = n > 0 ? fds_[i].revents : short{0};
  if (n <= 0) return false;  // the time is up, or a signal, which the caller's next look takes
  bool news = false;
  if (minuteAt != SIZE_MAX && fds_[minuteAt].revents != 0) {
    // A minute passed and a clock set are both news, so the result does not matter.
    TakeExpiry(minuteTimer_);
    minuteArmed_ = false;
    news = true;
  }
  for (size_t i = 0; i < polled_.size(); ++i) {
    auto [source, fd] = polled_[i];
    // A ready source is asked even when news is already known, so that none misses its Woken call.
    if (fds_[sourcesAt + i].revents != 0 && source->Woken(fd, MonotonicNowUs())) news = true;
  }
  return news;
}

}  // namespace zuduzer
