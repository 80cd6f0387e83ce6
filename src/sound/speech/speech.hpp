// The phoneme speech synthesizer: phoneme strings played as one-bit samples on the speaker's
// data line, with the playback timing fitted to the machine at start-up.
#pragma once

#include <cstdint>
#include <string_view>

namespace zuduzer {

struct Context;

struct SpeechTiming {
  uint16_t speechDelay = 20;  // busy-loop passes after each played bit
  uint16_t speechStep = 1;    // 1, 2, 4 or 8: every speechStep-th bit of a byte is played
};

inline constexpr int kSetupTicks = 11;

void Speak(Context& ctx, std::string_view text);
void SetUpSpeech(Context& ctx);
void SayPhoneme(Context& ctx, std::string_view name);
void PlaySamples(Context& ctx, int block);

}  // namespace zuduzer
