// The game port modelled in software: four one-shot timers whose lengths follow what is wired
// to each input, the four button bits, and the cost of every port read on the time cursor.
#pragma once

#include <array>
#include <cstdint>

#include "platform/clock.hpp"
#include "platform/game_port.hpp"

namespace zuduzer {

// What one input sees: a resistance, nothing at all, or a reading fixed in advance.
struct InputValue {
  enum class Kind : uint8_t { Ohms, Open, Count };
  Kind kind = Kind::Open;
  int64_t value = 0;  // ohms (0 or more) or the exact count (1 to 65535)

  static InputValue Resistance(int64_t ohms) { return {Kind::Ohms, ohms}; }
  static InputValue Nothing() { return {Kind::Open, 0}; }
  static InputValue ExactCount(int64_t count) { return {Kind::Count, count}; }
  bool operator==(const InputValue&) const = default;
};

using InputValues = std::array<InputValue, 4>;  // in port-bit order

// Where the emulated port learns what is connected. Refresh runs at every trigger, outside any
// timed loop, so a source may look at its file or device there.
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void Refresh() {}
  virtual InputValues Inputs() = 0;
  // Bits 0 to 3: buttons 1 to 4 held down.
  virtual uint8_t ButtonsDown() { return 0; }
  virtual PointTroubles Troubles() { return {}; }
};

// A source whose values the owner sets directly (tests, and "no game port": all open).
class FixedInputs : public InputSource {
 public:
  InputValues Inputs() override { return values; }
  PointTroubles Troubles() override { return troubles; }
  InputValues values{};
  PointTroubles troubles{};
};

// Timer length of an input in nanoseconds: 24200 + 11 x ohms (24.2 us + 0.011 us per ohm);
// an exact count N runs N x 1000 - 500 ns, so that it is found by the N-th read; open: never ends.
// A resistance above 5955436 ohms would outlast the 65535 reads of a measurement and counts as
// open.
inline constexpr int64_t kTimerBaseNs = 24200;
inline constexpr int64_t kTimerNsPerOhm = 11;
inline constexpr int64_t kReadCostNs = 1000;

// Bit i of a read is 1 while timer i runs; bits 4 to 7 are 1 unless the button is held. A read
// costs 1 us of the time cursor and samples the timers at its end, so an input of R ohms is
// found fallen by read number ceil((24200 + 11 R) / 1000): 25 reads at 0 ohms, 1125 at 100 k.
// A write starts every timer that is not already running (the one-shots do not retrigger).
class EmulatedGamePort : public GamePort {
 public:
  EmulatedGamePort(Clock& clock, InputSource& source) : clock_(clock), source_(source) {}

  uint8_t Read() override;
  void Write(uint8_t value) override;
  PointTroubles Troubles() override { return source_.Troubles(); }

 private:
  static constexpr int64_t kNever = INT64_MAX;
  // The port keeps its own time between looks at the clock: inside a timed loop every read
  // only moves the cursor on by its own cost, and asking the machine's clock at every read
  // would cost more processor than the reads themselves.
  static constexpr int kReadsPerClockLook = 64;
  int64_t ClockNs() { return static_cast<int64_t>(clock_.NowUs()) * 1000; }

  Clock& clock_;
  InputSource& source_;
  std::array<int64_t, 4> timerEndNs_{0, 0, 0, 0};
  int64_t portNowNs_ = 0;
  int readsSinceClockLook_ = kReadsPerClockLook;
};

// The count a lone measurement of the input gives: reads up to and including the one that
// finds the bit fallen, at most 65535.
int64_t ExpectedReads(const InputValue& input);

}  // namespace zuduzer
