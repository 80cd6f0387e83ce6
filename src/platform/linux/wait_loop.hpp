// The front end's wait loop. Every sleep is one ppoll on the caller's own descriptors (the
// terminal, the signals' pipe), a timer for the next moment the caller must act and, while the
// program's loop is at rest, every registered source of news and the clock line's next minute.
// It also keeps the rest rule: from what the key tests see (busy work, passes, screens, the
// sources' news), whether the program's loop is at rest and a key test may sleep.
#pragma once

#include <poll.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/screen_names.hpp"
#include "platform/wake_source.hpp"

namespace zuduzer {

class WaitLoop {
 public:
  static constexpr uint64_t kForever = UINT64_MAX;
  // A loop that marks no passes (NotePass) is at rest once this many key tests in a row found it
  // neither busy nor showing a screen that no recent key test saw: more than one pass of the
  // longest loop holds, so that a pass that only follows up on a key is never slept through.
  static constexpr int kQuietKeyTests = 32;
  // Screens that the last key tests saw, for telling a repainting loop from one that moves on.
  static constexpr size_t kRecentScreens = 32;
  // A loop that does nothing but change the screen, key test after key test (the title's last
  // prompt in a new colour each pass), is an animation once it has done so this many times in a
  // row; it then makes one pass a frame, at the pace of the blinking.
  static constexpr int kAnimationKeyTests = 24;
  static constexpr uint64_t kAnimationFrameUs = kBlinkPhaseUs;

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

  // Sleeps until one of own's descriptors is ready (their revents are set), wakeUs (kForever:
  // no limit) or, atRest, a source's news or the next minute of the clock; true for those last
  // two, which the next key test counts as news.
  bool Sleep(std::span<pollfd> own, uint64_t wakeUs, bool atRest);

  // The rest rule's view of the program.
  // The program is busy (a delay, a sound, a key taken): the next key test only yields.
  void NoteBusy() { busy_ = true; }
  // A scan loop begins a pass. Once a whole round of the loop has brought nothing new (no key,
  // no sound, no news, no screen that the recent key tests had not seen), the next round is the
  // same one again, and the key test where the last pass ended may sleep: right after news in
  // a pass of unchanged length, else after one whole quiet pass.
  void NotePass();
  // What a key test that finds no key does next.
  enum class KeyTestWait {
    None,       // goes on: the program is busy, or a source's look is due
    UntilNews,  // at rest: sleeps until there is news
    OneFrame,   // at rest but repainting, or animating: sleeps one frame
  };
  // Judges a key test at nowUs; screenChanged: a new frame since the last key test; screenHash
  // gives a fingerprint of what the screen shows, asked only when it is needed.
  KeyTestWait JudgeKeyTest(uint64_t nowUs, bool screenChanged,
                           const std::function<uint64_t()>& screenHash);

 private:
  void Remove(WakeSource& source);
  bool ArmMinuteTimer();
  uint64_t ChangesTaken() const;
  // Whether one of the last key tests saw this screen; remembers it.
  bool SeenRecently(uint64_t hash);

  std::vector<WakeSource*> sources_;
  std::vector<pollfd> fds_;                          // of the sleep under way, kept for reuse
  std::vector<std::pair<WakeSource*, int>> polled_;  // the sources' part of fds_, in order
  int wakeTimer_ = -1;                               // monotonic timer of the next wake
  int minuteTimer_ = -1;                             // wall-clock timer of the next minute
  bool minuteArmed_ = false;

  // What the key tests have seen of the program.
  bool busy_ = false;
  bool news_ = false;  // the last sleep at rest ended on news, for a pass yet to come
  int quietKeyTests_ = 0;
  bool quietRepaints_ = false;  // the quiet key tests saw the screen change
  int changingKeyTests_ = 0;
  int passKeyTests_ = 0;        // in the pass under way
  int lastPassKeyTests_ = 0;    // in the last whole pass
  int passBeforeKeyTests_ = 0;  // in the whole pass before that one
  bool passQuiet_ = false;      // the pass under way has brought nothing new so far
  int quietPasses_ = 0;         // whole passes in a row that brought nothing new
  uint64_t changesTaken_ = 0;
  std::array<uint64_t, kRecentScreens> recentScreens_{};
  size_t nextRecent_ = 0;
  uint64_t lastChangeUs_ = 0;
};

}  // namespace zuduzer
