#include "platform/speaker.hpp"

namespace zuduzer {

void Speaker::Tone(int hz) {
  if (hz < 19) return;
  SpeakerState next = state_;
  next.divisor = kTimerHz / static_cast<uint32_t>(hz);
  next.port61 = static_cast<uint8_t>(next.port61 | 3);
  Publish(next);
}

void Speaker::ToneOff() {
  SpeakerState next = state_;
  next.port61 = static_cast<uint8_t>(next.port61 & ~3);
  Publish(next);
}

void Speaker::WritePort61(uint8_t value) {
  SpeakerState next = state_;
  next.port61 = value;
  Publish(next);
}

void Speaker::Publish(SpeakerState next) {
  // A repeated write of the same state is still an event: the speech writes every bit.
  state_ = next;
  sink_.OnSpeakerChange(clock_.NowUs(), state_);
}

}  // namespace zuduzer
