// The terminal front end: the terminal modes (raw while the program runs, restored on every
// ending), the waits of the clock and the terminal's input, turned into BIOS key codes. It is
// serviced at every point where the program waits: the console is handed to the renderer, which
// sends what changed, keys are read, and signals and resizes acted on.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>

#include "platform/console.hpp"
#include "platform/keyboard.hpp"
#include "platform/linux/linux_clock.hpp"
#include "platform/linux/signals.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/screen_renderer.hpp"

namespace zuduzer {

class Terminal : public ClockHost {
 public:
  // Each blink phase lasts this long (the display adapter blinks about twice a second).
  static constexpr uint64_t kBlinkPhaseUs = 250000;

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
  void WaitUntilUs(uint64_t deadlineUs) override;
  LocalDateTime LocalAt(uint64_t monotonicUs) override;

  // Unless a key is waiting, waits at most maxWaitUs for one (forever when negative), servicing
  // the terminal meanwhile; the decoded keys go to Keys().
  void WaitForInput(int64_t maxWaitUs);
  // Services the terminal and reads what input is there, without waiting.
  void Service(bool readInput);
  KeyBuffer& Keys() { return keys_; }

 private:
  void CheckSignals();
  void ReadInput();
  void UpdateSize();
  void Paint();
  ScreenFrame Frame(bool blinkVisible) const;
  void Write(const std::string& bytes);
  // Sleeps until input, a signal, or timeoutUs (forever when negative).
  void Sleep(int64_t timeoutUs);
  // Microseconds to the next moment the front end must act without input (a blink phase, the
  // ESC timeout); negative when there is none.
  int64_t NextTimerUs(uint64_t nowUs) const;
  bool BlinkVisible(uint64_t nowUs) const;

  Console& console_;
  int inputFd_;
  int outputFd_;
  bool started_ = false;
  bool outputBroken_ = false;
  bool hungUp_ = false;
  termios savedModes_{};
  SignalWatch signals_;

  KeyBuffer keys_;
  KeyDecoder decoder_{keys_};
  uint64_t lastInputUs_ = 0;
  bool inputReady_ = false;

  ScreenRenderer renderer_;
  uint64_t startUs_ = 0;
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

}  // namespace zuduzer
