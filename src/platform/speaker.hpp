// The PC speaker as the program drives it: timer channel 2 as a square-wave generator and the
// speaker control port 61h (bit 0 gates the timer to the speaker, bit 1 is the data line).
// Portable: every change goes, stamped with the platform's time cursor, to a sink that renders
// it (the sound card, a WAV file) or records it (tests).
#pragma once

#include <cstdint>

#include "platform/clock.hpp"

namespace zuduzer {

inline constexpr uint32_t kTimerHz = 1193181;

struct SpeakerState {
  uint8_t port61 = 0;    // bit 0 timer gate, bit 1 data line
  uint32_t divisor = 0;  // timer channel 2 divisor; 0 until a tone was set
  bool operator==(const SpeakerState&) const = default;
  bool TimerGated() const { return (port61 & 1) != 0; }
  bool DataLine() const { return (port61 & 2) != 0; }
};

class SpeakerSink {
 public:
  virtual ~SpeakerSink() = default;
  virtual void OnSpeakerChange(uint64_t timeUs, const SpeakerState& state) = 0;
};

class Speaker {
 public:
  Speaker(Clock& clock, SpeakerSink& sink) : clock_(clock), sink_(sink) {}

  // Sounds f Hz (divisor 1193181 div f) with both port bits set. Below 19 Hz nothing changes;
  // a tone that already sounds only has its divisor reloaded, with no gap.
  void Tone(int hz);
  // Clears bits 0 and 1 of port 61h: silence at once.
  void ToneOff();
  uint8_t ReadPort61() const { return state_.port61; }
  void WritePort61(uint8_t value);
  const SpeakerState& State() const { return state_; }

 private:
  void Publish(SpeakerState next);

  Clock& clock_;
  SpeakerSink& sink_;
  SpeakerState state_;
};

}  // namespace zuduzer
