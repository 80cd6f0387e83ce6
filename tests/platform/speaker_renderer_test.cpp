#include "platform/speaker_renderer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "fakes/fake_platform.hpp"
#include "platform/linux/audio_output.hpp"
#include "sound/effects.hpp"

namespace zuduzer {
namespace {

// A WAV recording made through the real output on the fake clock, read back as samples.
struct Recording {
  fake::FakePlatform fake;
  std::string path = (fake.dir.Path() / "out.wav").string();
  std::unique_ptr<AudioOutput> output;
  Speaker speaker{fake.clock, *output};

  Recording() : output(Open(fake.clock, path)) {}
  static std::unique_ptr<AudioOutput> Open(Clock& clock, const std::string& path) {
    std::string error;
    auto out = MakeAudioOutput("wav:" + path, clock, error);
    EXPECT_NE(out, nullptr) << error;
    return out;
  }

  std::vector<float> Finish() {
    output->Close();
    std::string bytes = fake.dir.Read("out.wav");
    EXPECT_GE(bytes.size(), 44u);
    auto u32 = [&bytes](size_t at) {
      uint32_t v = 0;
      for (size_t i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
      return v;
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(u32(34) & 0xFFFF, 16u);
    EXPECT_EQ(u32(40), bytes.size() - 44);
    std::vector<float> samples((bytes.size() - 44) / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
      auto v = int16_t(uint16_t(uint8_t(bytes[44 + 2 * i]) | uint8_t(bytes[45 + 2 * i]) << 8));
      samples[i] = float(v) / 32767.0f;
    }
    raw = bytes;
    return samples;
  }
  std::string raw;
};

// Power at hz over samples [from, to), by Goertzel, as a share of the window's whole power.
double PowerShare(const std::vector<float>& s, double hz, size_t from, size_t to) {
  double w = 2 * std::numbers::pi * hz / kAudioSampleRate;
  double c = 2 * std::cos(w), s1 = 0, s2 = 0, total = 0;
  for (size_t i = from; i < to; ++i) {
    double s0 = s[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
    total += double(s[i]) * s[i];
  }
  double n = double(to - from);
  double power = (s1 * s1 + s2 * s2 - c * s1 * s2) * 2 / (n * n);  // mean power of the sine
  return power / (total / n);
}

double Peak(const std::vector<float>& s) {
  double peak = 0;
  for (float v : s) peak = std::max(peak, double(std::abs(v)));
  return peak;
}

TEST(SpeakerRenderer, ToneHasItsEnergyAtItsPitch) {
  Recording rec;
  rec.speaker.Tone(1000);
  rec.fake.clock.DelayMs(1000);
  rec.speaker.ToneOff();
  std::vector<float> s = rec.Finish();
  ASSERT_EQ(s.size(), 48000u);
  double f0 = double(kTimerHz) / (kTimerHz / 1000);
  EXPECT_GT(PowerShare(s, f0, 4800, 43200), 0.75);  // a square wave's fundamental holds 81 %
  EXPECT_LT(PowerShare(s, 2 * f0, 4800, 43200), 1e-3);
  EXPECT_GT(PowerShare(s, 3 * f0, 4800, 43200), 0.05);
  double peak = Peak(s);
  EXPECT_GT(peak, 0.2);  // a moderate level, well short of clipping
  EXPECT_LT(peak, 0.7);
}

TEST(SpeakerRenderer, HighToneDoesNotAlias) {
  Recording rec;
  rec.speaker.Tone(12000);  // sounds 1193181 / 99 Hz
  rec.fake.clock.DelayMs(500);
  std::vector<float> s = rec.Finish();
  double f0 = double(kTimerHz) / 99;
  double fundamental = PowerShare(s, f0, 2400, 24000);
  EXPECT_GT(fundamental, 0.5);
  // Sampled naively, the third and fifth harmonics would fold back to these.
  for (double alias : {3 * f0 - kAudioSampleRate, 5 * f0 - kAudioSampleRate}) {
    EXPECT_LT(PowerShare(s, std::abs(alias), 2400, 24000) / fundamental, 1e-5) << alias;
  }
}

TEST(SpeakerRenderer, ClickStartsAtItsSample) {
  Recording rec;
  rec.fake.clock.DelayMs(100);
  rec.speaker.Tone(1000);
  rec.fake.clock.DelayMs(5);
  rec.speaker.ToneOff();
  rec.fake.clock.DelayMs(100);
  std::vector<float> s = rec.Finish();
  ASSERT_EQ(s.size(), 9840u);
  double peak = Peak(s);
  for (size_t i = 0; i < 4800 - SpeakerRenderer::kStepHalfWidth; ++i) ASSERT_EQ(s[i], 0) << i;
  size_t first = 0;
  while (std::abs(s[first]) < 0.25 * peak) ++first;
  EXPECT_GE(first, 4799u);
  EXPECT_LE(first, 4802u);
}

// Where the tone starts and ends: the first and last sample-to-sample changes above 5 % of the
// largest, which leaves out the slow settling of the speaker after it is switched off.
std::pair<size_t, size_t> SoundingSpan(const std::vector<float>& s) {
  std::vector<float> change(s.size());
  for (size_t i = 1; i < s.size(); ++i) change[i] = s[i] - s[i - 1];
  double threshold = 0.05 * Peak(change);
  size_t first = 0, last = s.size() - 1;
  while (std::abs(change[first]) < threshold) ++first;
  while (std::abs(change[last]) < threshold) --last;
  return {first, last};
}

TEST(SpeakerRenderer, HavicSoundLasts636MsInTheFileAndRendersTheSameTwice) {
  std::string first;
  for (int run = 0; run < 2; ++run) {
    Recording rec;
    rec.fake.clock.DelayMs(100);
    fake::Fixture effect;
    effect.fake.clock.Advance(100000);
    HavicSound(effect.ctx);
    for (const fake::SpeakerEvent& e : effect.fake.speakerLog.events) {
      rec.output->OnSpeakerChange(e.timeUs, e.state);
    }
    rec.fake.clock.Advance(636000 + 100000);
    std::vector<float> s = rec.Finish();
    auto [start, end] = SoundingSpan(s);
    EXPECT_NEAR(double(start), 4800, 2);
    EXPECT_NEAR(double(end - start) / 48, 636, 2);
    if (run == 0) first = rec.raw;
    if (run == 1) {
      EXPECT_TRUE(rec.raw == first) << "the same timeline renders to other bytes";
    }
  }
}

// The level in 2.5 ms windows: no dip anywhere inside the tone.
TEST(SpeakerRenderer, ChirpIsOneUnbrokenTone) {
  Recording rec;
  fake::Fixture effect;
  Chirp(effect.ctx);
  for (const fake::SpeakerEvent& e : effect.fake.speakerLog.events) {
    rec.output->OnSpeakerChange(e.timeUs, e.state);
  }
  rec.fake.clock.Advance(250000);
  std::vector<float> s = rec.Finish();
  std::vector<double> rms;
  for (size_t at = 480; at + 120 <= 9600 - 480; at += 120) {
    double sum = 0;
    for (size_t i = at; i < at + 120; ++i) sum += double(s[i]) * s[i];
    rms.push_back(std::sqrt(sum / 120));
  }
  auto [lo, hi] = std::minmax_element(rms.begin(), rms.end());
  EXPECT_GT(*lo, 0.85 * *hi);
}

TEST(SpeakerRenderer, PortBitsDecideWhatTheSpeakerFollows) {
  struct Case {
    const char* name;
    uint8_t high, low;  // port 61h values written alternately every 500 us
    bool sounds;
  } cases[] = {
      {"data line toggled, timer gate clear", 2, 0, true},
      {"data line held on", 2, 2, false},
      {"timer gated, data line clear", 1, 1, false},
      {"data line toggled while a tone was set", 2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recording rec;
    rec.speaker.Tone(3000);
    rec.speaker.WritePort61(c.low);
    for (int i = 0; i < 400; ++i) {
      rec.speaker.WritePort61(i % 2 == 0 ? c.high : c.low);
      rec.fake.clock.SpendUs(500);
    }
    std::vector<float> s = rec.Finish();
    double rms = 0;
    for (size_t i = 4800; i < 9600; ++i) rms += double(s[i]) * s[i];
    rms = std::sqrt(rms / 4800);
    if (c.sounds) {
      EXPECT_GT(PowerShare(s, 1000, 4800, 9600), 0.75);
    } else {
      EXPECT_LT(rms, 1e-3);
    }
  }
}

// The tools' rendering of one-bit speech: bits at their rate, then the quiet tail.
TEST(SpeakerRenderer, DataLineBitsPlayAtTheirRate) {
  std::vector<uint8_t> bits;
  for (int i = 0; i < 38000; ++i) bits.push_back(uint8_t((i / 38) % 2));  // 500 Hz for a second
  std::vector<float> s = RenderDataLine(bits, 38000, 100000);
  EXPECT_EQ(s.size(), 52800u);
  EXPECT_GT(PowerShare(s, 500, 4800, 43200), 0.75);
  EXPECT_LT(Peak(std::vector<float>(s.begin() + 49000, s.end())), 1e-3);
}

}  // namespace
}  // namespace zuduzer
