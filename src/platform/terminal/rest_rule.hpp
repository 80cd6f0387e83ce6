// The rest rule: from what a program's key tests see (busy work, the passes of its scan loops,
// the screens they show, the news of the sources), whether its loop is at rest, so that a key
// test that finds no key may sleep until something can change, and for how long. The machine
// tells it everything; it keeps no time and makes no system call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/screen_names.hpp"

namespace zuduzer {

class RestRule {
 public:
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

  // The program is busy (a delay, a sound, a key taken): the next key test only yields.
  void NoteBusy() { busy_ = true; }
  // A sleep at rest ended on a source's news or the clock's minute, for the pass yet to come.
  void NoteNews() { news_ = true; }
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
  // What the machine sees at a key test.
  struct KeyTest {
    uint64_t nowUs = 0;
    bool screenChanged = false;  // a new frame since the last key test
    uint64_t changesTaken = 0;   // the sum of the sources' changes taken in by themselves
    bool lookDue = false;        // a look that a source needs is due
  };
  // Judges a key test; screenHash gives a fingerprint of what the screen shows, asked only when
  // it is needed.
  KeyTestWait Judge(const KeyTest& test, const std::function<uint64_t()>& screenHash);

 private:
  // Whether one of the last key tests saw this screen; remembers it.
  bool SeenRecently(uint64_t hash);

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
