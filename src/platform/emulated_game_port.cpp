#include "platform/emulated_game_port.hpp"

#include <algorithm>

namespace zuduzer {
namespace {

constexpr int64_t kMaxReads = 65535;

// The largest resistance whose timer falls before the last read of a measurement; above it the
// input times out, which is the same as nothing connected. Checking it before multiplying keeps
// any resistance from overflowing, and a timer of the PC's length from outlasting a change.
constexpr int64_t kMaxMeasurableOhms =
    ((kMaxReads - 1) * kReadCostNs - kTimerBaseNs) / kTimerNsPerOhm;

// Timer length in ns, or -1 for a timer that never ends.
int64_t TimerNs(const InputValue& input) {
  switch (input.kind) {
    case InputValue::Kind::Ohms:
      if (input.value > kMaxMeasurableOhms) return -1;
      return kTimerBaseNs + kTimerNsPerOhm * std::max<int64_t>(input.value, 0);
    case InputValue::Kind::Count:
      if (input.value >= kMaxReads) return -1;
      return std::max<int64_t>(input.value, 1) * kReadCostNs - kReadCostNs / 2;
    case InputValue::Kind::Open:
      break;
  }
  return -1;
}

}  // namespace

uint8_t EmulatedGamePort::Read() {
  clock_.SpendUs(1.0);
  portNowNs_ += kReadCostNs;
  if (++readsSinceClockLook_ >= kReadsPerClockLook) {
    portNowNs_ = std::max(portNowNs_, ClockNs());
    readsSinceClockLook_ = 0;
  }
  int64_t now = portNowNs_;
  unsigned down = source_.ButtonsDown() & 0x0Fu;
  auto bits = static_cast<uint8_t>(0xF0u & ~(down << 4));
  for (size_t i = 0; i < timerEndNs_.size(); ++i) {
    if (now < timerEndNs_[i]) bits = static_cast<uint8_t>(bits | (1u << i));
  }
  return bits;
}

void EmulatedGamePort::Write(uint8_t) {
  // Real time catches up with what the reads have cost, so a pass takes as long as on the PC.
  clock_.DelayMs(0);
  source_.Refresh();
  InputValues inputs = source_.Inputs();
  int64_t now = portNowNs_ = ClockNs();
  readsSinceClockLook_ = 0;
  for (size_t i = 0; i < timerEndNs_.size(); ++i) {
    int64_t length = TimerNs(inputs[i]);
    if (length < 0) {
      timerEndNs_[i] = kNever;  // nothing connected: the timer never falls
      continue;
    }
    bool running = now < timerEndNs_[i] && timerEndNs_[i] != kNever;
    if (!running) timerEndNs_[i] = now + length;  // a running one-shot ignores the trigger
  }
}

int64_t ExpectedReads(const InputValue& input) {
  int64_t length = TimerNs(input);
  if (length < 0) return kMaxReads;
  return std::min((length + kReadCostNs - 1) / kReadCostNs, kMaxReads);
}

}  // namespace zuduzer
