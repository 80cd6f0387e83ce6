#include "sound/speech/speech.hpp"

#include <cstddef>

#include "context.hpp"
#include "sound/private/sound.hpp"
#include "sound/speech/phoneme_table.hpp"
#include "sound/speech/sample_store.hpp"
#include "text/text.hpp"

namespace zuduzer {
namespace {

bool IsLetter(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

int NormalisedStep(uint16_t step) {
  if (step <= 2) return step == 0 ? 1 : step;
  return step <= 5 ? 4 : 8;
}

// Plays sample block 1..35 on the speaker's data line; the port's bits are put back after.
void PlaySamples(Context& ctx, int block);

}  // namespace

void Speak(Context& ctx, std::string_view text) {
  text = text.substr(0, kMaxSpeechText);
  // Letters gather into one name, so the pending name is always a run of text.
  size_t pendingStart = 0;
  size_t pendingLength = 0;
  auto sayPending = [&] {
    if (pendingLength > 0) SayPhoneme(ctx, text.substr(pendingStart, pendingLength));
    pendingLength = 0;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (IsLetter(ch)) {
      if (pendingLength == 0) pendingStart = i;
      ++pendingLength;
      continue;
    }
    sayPending();
    if (ch == ' ') SayPhoneme(ctx, " ");
  }
  sayPending();
}

void SayPhoneme(Context& ctx, std::string_view name) {
  if (text::EqualsNoCase(name, "I")) {
    SayPhoneme(ctx, "AH");
    SayPhoneme(ctx, "EE");
    return;
  }
  for (int k = 0; k < kPhonemeCount; ++k) {
    if (text::EqualsNoCase(name, PhonemeTable[k])) {
      PlaySamples(ctx, k + 1);
      return;
    }
  }
}

namespace {

void PlaySamples(Context& ctx, int block) {
  if (block < 1 || block > kPhonemeCount) return;
  Clock& clock = ctx.platform.clock;
  Speaker& speaker = ctx.platform.speaker;
  const int step = NormalisedStep(ctx.speech.speechStep);
  const double writeUs = ctx.speech.costs.portWriteUs;
  const double waitUs = ctx.speech.speechDelay * ctx.speech.costs.delayPassUs;

  const uint8_t kept = speaker.ReadPort61();
  const uint8_t base = static_cast<uint8_t>(kept & ~3);
  const uint8_t* bytes = SampleStore.data() + std::ptrdiff_t{block - 1} * phonemeBlockSize;
  for (int b = 0; b < phonemeBlockSize; ++b) {
    for (int i = 0; i < 8; i += step) {
      int bit = (bytes[b] >> kBitPlayOrder[i]) & 1;
      speaker.WritePort61(static_cast<uint8_t>(base + 2 * bit));
      clock.SpendUs(writeUs);
      clock.SpendUs(waitUs);
    }
  }
  speaker.WritePort61(kept);
  clock.SpendUs(writeUs);
}

}  // namespace

namespace {

// The set-up's search: from the fastest timing, the delay grows (and on a slow machine fewer
// bits are played) until five blank phonemes take setupTicks BIOS ticks. measure() answers the
// ticks that the five take with the timing as it stands.
template <typename Measure>
void FitTiming(SpeechTiming& timing, Measure measure) {
  timing.speechStep = 8;
  timing.speechDelay = 1;
  uint32_t measured = 0;
  while (measured < setupTicks) {
    measured = measure();
    if (measured >= setupTicks) break;
    timing.speechDelay = static_cast<uint16_t>(timing.speechDelay + (setupTicks - measured));
    if (timing.speechDelay > 8 && timing.speechStep > 1) {
      int shift = timing.speechDelay / 8;
      int step = timing.speechStep >> shift;
      timing.speechStep = static_cast<uint16_t>(step < 1 ? 1 : step);
      timing.speechDelay = 1;
    }
  }
}

}  // namespace

void SetUpSpeech(Context& ctx) {
  FitTiming(ctx.speech, [&] {
    uint32_t before = ctx.platform.clock.BiosTicks();
    for (int i = 0; i < 5; ++i) SayPhoneme(ctx, " ");
    uint32_t after = ctx.platform.clock.BiosTicks();
    // Modulo 65536, so a run across midnight ends the phase.
    return (after - before) & 0xFFFFu;
  });
}

void FitSpeechTimingQuietly(Context& ctx) {
  SpeechTiming& timing = ctx.speech;
  // The set-up's time on its own clock, from the start of a tick: what PlaySamples spends on
  // the time cursor for each blank phoneme.
  double elapsedUs = 0;
  FitTiming(timing, [&] {
    const double bitUs = timing.costs.portWriteUs + timing.speechDelay * timing.costs.delayPassUs;
    const double bitsPerByte = 8.0 / NormalisedStep(timing.speechStep);
    const double phonemeUs = phonemeBlockSize * bitsPerByte * bitUs + timing.costs.portWriteUs;
    uint32_t before = TicksSinceMidnight(elapsedUs / 1e6);
    elapsedUs += 5 * phonemeUs;
    return TicksSinceMidnight(elapsedUs / 1e6) - before;
  });
}

}  // namespace zuduzer
