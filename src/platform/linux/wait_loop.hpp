// The front end's wait loop. Every sleep is one ppoll on the caller's own descriptors (the
// terminal, the signals' pipe), a timer for the next moment the caller must act and, while the
// program's loop is at rest, every registered source of news and the clock line's next minute.
// Whether the loop is at rest is the rest rule's to say (platform/terminal/rest_rule.hpp).
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/wake_source.hpp"

namespace zuduzer {

class WaitLoop {
 public:
  static constexpr uint64_t kForever = UINT64_MAX;

  // A source stays registered while its Watch lives; the loop must outlive every Watch.
  class Watch {
   public:
    Watch() = default;
    ~Watch() { Drop(); }
    Watch(Watch&& other) noexcept;
    Watch& operator=(Watch&& other) noexcept;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

   private:
    friend class WaitLoop;
    Watch(WaitLoop& loop, WakeSource& source) : loop_(&loop), source_(&source) {}
    void Drop();
    WaitLoop* loop_ = nullptr;
    WakeSource* source_ = nullptr;
  };

  WaitLoop() = default;
  ~WaitLoop();
  WaitLoop(const WaitLoop&) = delete;
  WaitLoop& operator=(const WaitLoop&) = delete;

  // Makes the timers. Without them the sleeps fall back on ppoll's own time-out, which may end
  // a long sleep later by a thousandth of its length, and on a look at the clock line once a
  // second.
  void Start();

  // Watches a source at every sleep at rest, with all its descriptors and its next look, as
  // long as the returned Watch lives. Any number of sources; one added again while watched
  // counts once, and the Watch of that second Add holds nothing.
  [[nodiscard]] Watch Add(WakeSource& source);
  size_t Sources() const { return sources_.size(); }

  // The first of the sources' next looks; kForever when none needs one.
  uint64_t NextLookUs(uint64_t nowUs) const;
  // The sum of the changes the sources have taken in by themselves.
  uint64_t ChangesTaken() const;

  // Sleeps until one of own's descriptors is ready (their revents are set), wakeUs (kForever:
  // no limit) or, atRest, a source's news or the next minute of the clock; true for those last
  // two (news for the rest rule).
  bool Sleep(std::span<pollfd> own, uint64_t wakeUs, bool atRest);

 private:
  void Remove(WakeSource& source);
  bool ArmMinuteTimer();

  std::vector<WakeSource*> sources_;
  std::vector<pollfd> fds_;                          // of the sleep under way, kept for reuse
  std::vector<std::pair<WakeSource*, int>> polled_;  // the sources' part of fds_, in order
  int wakeTimer_ = -1;                               // monotonic timer of the next wake
  int minuteTimer_ = -1;                             // wall-clock timer of the next minute
  bool minuteArmed_ = false;
};

}  // namespace zuduzer
