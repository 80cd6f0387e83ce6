// The terminal front end: the terminal modes (raw while the program runs, restored on every
// ending), the waits of the clock and the terminal's input, turned into BIOS key codes. Every
// wait services the terminal and sleeps in the WaitLoop (the terminal, the signals, the sources
// of news, timers) until it must act again; in it the screen is shown in time with the cursor (a
// ScreenTimeline of frames, handed to the renderer, which sends what changed), keys are read,
// and signals and resizes acted on.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>

#include "platform/console.hpp"
#include "platform/keyboard.hpp"
#include "platform/linux/linux_clock.hpp"
#include "platform/linux/signals.hpp"
#include "platform/linux/wait_loop.hpp"
#include "platform/speaker.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/rest_rule.hpp"
#include "platform/terminal/screen_renderer.hpp"
#include "platform/terminal/screen_timeline.hpp"

namespace zuduzer {

class Terminal : public ClockHost {
 public:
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
  void NoteBusy() { rest_.NoteBusy(); }
  // A scan loop begins a pass (see RestRule::NotePass).
  void NotePass() { rest_.NotePass(); }
  // The wait loop, where sources of news are registered (the game port's backend, the remote
  // keys, the service manager's reports).
  WaitLoop& Loop() { return loop_; }

 private:
  static constexpr uint64_t kForever = WaitLoop::kForever;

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
  // A fingerprint of what the console shows, cursor included.
  uint64_t ScreenHash() const;

  Console& console_;
  int inputFd_;
  int outputFd_;
  bool started_ = false;
  bool outputBroken_ = false;
  bool hungUp_ = false;
  termios savedModes_{};
  SignalWatch signals_;
  WaitLoop loop_;
  RestRule rest_;

  KeyBuffer keys_;
  KeyDecoder decoder_{keys_};
  uint64_t lastInputUs_ = 0;
  bool inputReady_ = false;

  uint64_t keyTestFrames_ = 0;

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
  void PassBegins() override { terminal_.NotePass(); }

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

}  // namespace zuduzer
