#include "sound/effects.hpp"

#include <gtest/gtest.h>

#include "sound/tone_timeline.hpp"

namespace zuduzer {
namespace {

using fake::Silence;
using fake::Tone;
using fake::ToneSpan;

// Tones from `from` to `to` inclusive, each sounding ms.
std::vector<ToneSpan> Sweep(int from, int to, int step, uint64_t ms) {
  std::vector<ToneSpan> spans;
  for (int f = from; step > 0 ? f <= to : f >= to; f += step) spans.push_back(Tone(f, ms));
  return spans;
}

std::vector<ToneSpan> Repeat(int times, const std::vector<ToneSpan>& part) {
  std::vector<ToneSpan> spans;
  for (int i = 0; i < times; ++i) spans.insert(spans.end(), part.begin(), part.end());
  return spans;
}

std::vector<ToneSpan> Then(std::vector<ToneSpan> spans, const ToneSpan& last) {
  spans.push_back(last);
  return spans;
}

std::vector<ToneSpan> DrillTimeline() {
  std::vector<ToneSpan> spans;
  for (int burst = 0; burst < 20; ++burst) {
    for (int f : {5700, 7200, 8700, 10200, 11700, 13200, 14700}) {
      spans.push_back(Tone(f, 5));
      spans.push_back(Silence(0));
    }
  }
  spans.back() = Silence(300);
  return spans;
}

struct Played {
  std::vector<ToneSpan> spans;
  uint64_t startUs;  // time of the first change
  uint64_t totalMs;  // time until the sound returned
  uint8_t finalPort;
};

Played Play(void (*sound)(Context&)) {
  fake::Fixture f;
  sound(f.ctx);
  const auto& events = f.fake.speakerLog.events;
  return {fake::ToneSpans(events, f.fake.clock.NowUs()), events.empty() ? 0 : events[0].timeUs,
          f.fake.clock.NowUs() / 1000, f.fake.speaker.ReadPort61()};
}

TEST(Effects, EachSoundIsItsTimelineOfTonesAndWaits) {
  struct Case {
    const char* name;
    void (*sound)(Context&);
    uint64_t totalMs;
    std::vector<ToneSpan> spans;
  } cases[] = {
      // Falls to 1500 Hz and never sounds 1400.
      {"HavicSound", HavicSound, 636, Then(Sweep(12000, 1500, -100, 6), Silence(0))},
      // Both 37 and 100 Hz sound.
      {"ConLowSound", ConLowSound, 384, Then(Sweep(37, 100, 1, 6), Silence(0))},
      // Clicks up to 14700 Hz, each cut off at once, then 300 ms of silence.
      {"DrillSound", DrillSound, 1000, DrillTimeline()},
      {"ExtraSound", ExtraSound, 400, Then(Repeat(5, Sweep(300, 1650, 150, 8)), Silence(0))},
      {"LowBuzz", LowBuzz, 300, Repeat(2, {Tone(50, 100), Silence(50)})},
      {"Warble", Warble, 300, Then(Repeat(3, {Tone(700, 50), Tone(400, 50)}), Silence(0))},
      // One unbroken tone: retuned at the same pitch, never silenced in between.
      {"Chirp", Chirp, 200, Then(Repeat(4, {Tone(900, 50)}), Silence(0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Played played = Play(c.sound);
    EXPECT_EQ(played.startUs, 0u);
    EXPECT_EQ(played.totalMs, c.totalMs);
    EXPECT_EQ(played.spans, c.spans);
    EXPECT_EQ(played.finalPort & 3, 0) << "ends with the speaker silent";
  }
}

TEST(Effects, MachSoundRoundsItsTripleTonesAndStopsAfterTheRoundAt110) {
  Played played = Play(MachSound);
  EXPECT_EQ(played.totalMs, 270u);
  ASSERT_EQ(played.spans.size(), 91u);  // 30 rounds of three tones, then silence
  for (size_t i = 0; i < 90; ++i) EXPECT_EQ(played.spans[i].ms, 3u) << "tone " << i;
  std::vector<ToneSpan> firstRound(played.spans.begin(), played.spans.begin() + 3);
  std::vector<ToneSpan> lastRound(played.spans.begin() + 87, played.spans.begin() + 90);
  EXPECT_EQ(firstRound, (std::vector<ToneSpan>{Tone(400, 3), Tone(237, 3), Tone(170, 3)}));
  EXPECT_EQ(lastRound, (std::vector<ToneSpan>{Tone(110, 3), Tone(92, 3), Tone(74, 3)}));
  EXPECT_EQ(played.spans.back(), Silence(0));
}

TEST(Effects, PlaySoundStyleChoosesTheEffectAndIgnoresOtherValues) {
  struct Case {
    int16_t style;
    void (*sound)(Context&);
  } cases[] = {{1, DrillSound}, {2, ConLowSound}, {3, ExtraSound}, {4, MachSound},
               {5, HavicSound}, {0, nullptr},     {6, nullptr},    {-1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    fake::Fixture f;
    PlaySoundStyle(f.ctx, c.style);
    if (c.sound == nullptr) {
      EXPECT_TRUE(f.fake.speakerLog.events.empty());
      EXPECT_EQ(f.fake.clock.NowUs(), 0u);
    } else {
      EXPECT_EQ(fake::ToneSpans(f.fake.speakerLog.events, f.fake.clock.NowUs()),
                Play(c.sound).spans);
    }
  }
}

TEST(Effects, FlushKeyboardEmptiesTheBufferWithoutWaiting) {
  fake::Fixture f;
  FlushKeyboard(f.ctx);  // nothing typed
  EXPECT_EQ(f.fake.clock.NowUs(), 0u);
  f.fake.keyboard.Type("ab\r");
  f.fake.keyboard.TypeScanAt(0, scan::kUp);
  f.fake.keyboard.TypeScanAt(0, scan::kF1);
  FlushKeyboard(f.ctx);
  EXPECT_EQ(f.fake.clock.NowUs(), 0u);
  EXPECT_FALSE(f.fake.keyboard.KeyPressed());
}

}  // namespace
}  // namespace zuduzer
