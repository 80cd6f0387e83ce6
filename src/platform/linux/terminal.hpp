// The terminal front end: the terminal modes (raw while the program runs, restored on every
// ending), the waits of the clock and the terminal's input, turned into BIOS key codes. Every
// wait is one loop over a poll of every source that can bring news (the terminal, the signals,
// the game port's backend, timers); in it the screen is shown in time with the cursor (a
// ScreenTimeline of frames, handed to the renderer, which sends what changed), keys are read,
// and signals and resizes acted on.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/keyboard.hpp"
#include "platform/linux/linux_clock.hpp"
#include "platform/linux/signals.hpp"
#include "platform/wake_source.hpp"
#include "platform/speaker.hpp"
#include "platform/supervisor.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/screen_renderer.hpp"
#include "platform/terminal/screen_timeline.hpp"

namespace zuduzer {

class Terminal : public ClockHost {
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

  Terminal(Console& console, int inputFd, int outputFd);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Raw mode, signal handlers, the screen cleared for the console. False (and error) when the
  // terminal modes or the signal handlers cannot be set.
  bool Start(std::string& error);
  // The last screen painted in full, colours reset, the cursor shown at the console's cursor
  // and a new line below it, the terminal modes of the start put back. Safe to call twice.
  void Restore();

  uint64_t MonotonicUs() override;
  void MarkScreen(uint64_t cursorUs) override { timeline_.Mark(cursorUs); }
  void WaitUntilUs(uint64_t deadlineUs, WaitKind kind) override;
  LocalDateTime LocalAt(uint64_t monotonicUs) override;

  // A key test found no key waiting. While the program is busy (a delay, a sound or a key taken
  // since the last key test) it only services the terminal, as the PC's key test took no time;
  // when the program only looks (its loop at rest) it sleeps until something can change: a key, a
  // signal, news from a watched source, the next pass a source needs, the next frame due,
  // the next blink phase while blinking cells are shown, the next minute of the clock. Whether
  // a key is waiting as of the test: one that comes while it sleeps is left for the next test.
  bool KeyTest();
  // Waits for a key with no time limit.
  void WaitForKey();
  // Services the terminal and reads what input is there, without waiting.
  void Service(bool readInput);
  KeyBuffer& Keys() { return keys_; }

  // The program is busy (a sound is being made, a key was taken): the next key test only yields.
  void NoteBusy() { busy_ = true; }
  // A scan loop begins a pass. Once a whole pass has brought nothing new (no key, no sound, no
  // news, no screen that the recent key tests had not seen), the next pass is the same one
  // again, and its key test where the last one ended may sleep.
  void NotePass();
  // Adds a source of news that a key test at rest watches (the game port's backend; a remote
  // interface's key queue); null adds nothing.
  void Watch(WakeSource* source) {
    if (source != nullptr) sources_.push_back(source);
  }

 private:
  static constexpr uint64_t kForever = UINT64_MAX;

  // Services the terminal and sleeps until untilUs (kForever: no limit); endOnKey also ends it
  // when a key is waiting; atRest also watches the sources and the clock's minute and ends the
  // wait on their news.
  void Wait(uint64_t untilUs, bool endOnKey, bool atRest);
  // Sleeps until input, a signal, wakeUs (kForever: no limit) or, at rest, a source's news or
  // the next minute; true for those last two.
  bool Sleep(uint64_t wakeUs, bool atRest);
  void CheckSignals();
  void ReadInput();
  void UpdateSize();
  void Paint();
  void Write(const std::string& bytes);
  // Reads input until the answer to the start's check has come or cannot be due any more.
  void AwaitReport();
  // The next moment the front end must act without input (a frame due, a blink phase, the ESC
  // timeout); kForever when there is none.
  uint64_t NextTimerUs(uint64_t nowUs) const;
  bool BlinkVisible(uint64_t nowUs) const;
  bool ArmMinuteTimer();
  // The first of the sources' next looks; kForever when none needs one.
  uint64_t NextLookUs(uint64_t nowUs) const;
  // The sum of the sources' changes taken in by themselves.
  uint64_t ChangesTaken() const;
  // A fingerprint of what the console shows, cursor included.
  uint64_t ScreenHash() const;
  // Whether one of the last key tests saw this screen; remembers it.
  bool SeenRecently(uint64_t hash);

  Console& console_;
  int inputFd_;
  int outputFd_;
  bool started_ = false;
  bool outputBroken_ = false;
  bool hungUp_ = false;
  termios savedModes_{};
  SignalWatch signals_;
  int wakeTimer_ = -1;    // monotonic timer of the next wake
  int minuteTimer_ = -1;  // wall-clock timer of the next minute
  bool minuteArmed_ = false;
  std::vector<WakeSource*> sources_;

  KeyBuffer keys_;
  KeyDecoder decoder_{keys_};
  uint64_t lastInputUs_ = 0;
  bool inputReady_ = false;

  // What the key tests have seen of the program.
  bool busy_ = false;
  bool news_ = false;  // the last sleep at rest ended on news, for a pass yet to come
  uint64_t keyTestFrames_ = 0;
  int quietKeyTests_ = 0;
  bool quietRepaints_ = false;  // the quiet key tests saw the screen change
  int changingKeyTests_ = 0;
  int passKeyTests_ = 0;      // in the pass under way
  int lastPassKeyTests_ = 0;  // in the last whole pass
  bool passQuiet_ = false;    // the pass under way has brought nothing new so far
  int quietPasses_ = 0;       // whole passes in a row that brought nothing new
  uint64_t changesTaken_ = 0;
  std::array<uint64_t, kRecentScreens> recentScreens_{};
  size_t nextRecent_ = 0;
  uint64_t lastChangeUs_ = 0;

  ScreenTimeline timeline_;
  ScreenRenderer renderer_;
  uint64_t startUs_ = 0;
  uint64_t startedUs_ = 0;  // when the start's check was sent
};

// The keyboard of the real platform: the front end's key buffer, with every test and read a
// wait of the clock (real time first catches up with the time cursor).
class TerminalKeyboard : public Keyboard {
 public:
  TerminalKeyboard(Terminal& terminal, LinuxClock& clock) : terminal_(terminal), clock_(clock) {}

  bool KeyPressed() override;
  uint8_t ReadKey() override;
  void Flush() override;

 private:
  Terminal& terminal_;
  LinuxClock& clock_;
};

// Between the speaker and the sound output: passes every change on and tells the front end
// that a sound is being made, so that key tests meanwhile only yield.
class SoundTap : public SpeakerSink {
 public:
  SoundTap(Terminal& terminal, SpeakerSink& output) : terminal_(terminal), output_(output) {}
  void OnSpeakerChange(uint64_t timeUs, const SpeakerState& state) override {
    terminal_.NoteBusy();
    output_.OnSpeakerChange(timeUs, state);
  }

 private:
  Terminal& terminal_;
  SpeakerSink& output_;
};

// Between the scan loops and the service manager, passing every call on: each pass's alive call
// also tells the front end that a pass begins.
class PassTap : public Supervisor {
 public:
  PassTap(Terminal& terminal, Supervisor& inner) : terminal_(terminal), inner_(inner) {}
  void Ready() override { inner_.Ready(); }
  void Alive() override {
    terminal_.NotePass();
    inner_.Alive();
  }
  void Note(std::string_view line) override { inner_.Note(line); }

 private:
  Terminal& terminal_;
  Supervisor& inner_;
};

}  // namespace zuduzer
