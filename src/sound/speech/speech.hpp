// The phoneme speech synthesizer: phoneme strings played as one-bit samples on the speaker's
// data line, with the playback timing fitted to the machine at start-up.
#pragma once

#include <cstdint>
#include <string_view>

namespace zuduzer {

struct Context;

// What the playback loop costs on the time cursor: the machine it runs on, as far as the
// speech is concerned. The defaults model this platform as a machine on which the set-up takes
// about 5 s and settles on every bit with about 40 delay passes (117 ms a phoneme); tests make
// faster or slower machines.
struct SpeechCosts {
  double portWriteUs = 1.5;  // one write of the speaker port
  double delayPassUs = 0.6;  // one pass of the busy-wait loop
};

struct SpeechTiming {
  uint16_t speechDelay = 20;  // busy-loop passes after each played bit
  uint16_t speechStep = 1;    // 1, 2, 4 or 8: every speechStep-th bit of a byte is played
  SpeechCosts costs;
};

// NOLINTNEXTLINE(readability-identifier-naming): the speech keeps its own name for it
inline constexpr int setupTicks = 11;
inline constexpr size_t kMaxSpeechText = 255;

void Speak(Context& ctx, std::string_view text);
void SetUpSpeech(Context& ctx);
// The timing SetUpSpeech settles on, found from the costs alone: no sound and no time spent.
// For a start that leaves the set-up phase out.
void FitSpeechTimingQuietly(Context& ctx);

}  // namespace zuduzer
