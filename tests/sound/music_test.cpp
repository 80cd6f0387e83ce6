#include "sound/music.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "context.hpp"
#include "sound/tone_timeline.hpp"

namespace zuduzer {
namespace {

using fake::Silence;
using fake::Tone;
using fake::ToneSpan;

TEST(Music, FrequencyTableCheckRows) {
  fake::Fixture f;
  InitMusic(f.ctx);
  struct Row {
    int row;
    bool sharps;
    std::array<int, 7> hz;  // A B C D E F G
  } rows[] = {
      {0, false, {28, 31, 33, 37, 41, 44, 49}},
      {3, false, {220, 247, 262, 294, 330, 349, 392}},
      {3, true, {233, 262, 277, 311, 349, 370, 415}},
      {4, false, {440, 494, 523, 587, 659, 698, 784}},
      {7, false, {3520, 3951, 4186, 4699, 5274, 5588, 6272}},
      {7, true, {3729, 4186, 4435, 4978, 5588, 5920, 6645}},
  };
  for (const Row& r : rows) {
    for (int j = 0; j < 7; ++j) {
      size_t index = static_cast<size_t>(7 * r.row + j + 1 + (r.sharps ? 60 : 0));
      EXPECT_EQ(f.ctx.music.frequencies[index], r.hz[static_cast<size_t>(j)])
          << "row " << r.row << (r.sharps ? " sharps" : "") << " note "
          << "ABCDEFG"[j];
    }
  }
  EXPECT_EQ(f.ctx.music.musicOctave, 3);
  EXPECT_EQ(f.ctx.music.musicLength, 4);
  EXPECT_EQ(f.ctx.music.musicTempo, 120);
  EXPECT_EQ(f.ctx.music.musicArticulation, 7);
}

// The fake's key test after each note costs 1 ms, which the player takes off the next wait: a
// span may be 1 ms long, the whole tune at most 1 ms.
void ExpectSpansNear(const std::vector<ToneSpan>& actual, const std::vector<ToneSpan>& expected,
                     uint64_t totalMs) {
  ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].divisor, expected[i].divisor) << "span " << i << ": " << actual[i];
    EXPECT_LE(actual[i].ms, expected[i].ms + 1) << "span " << i << ": " << actual[i];
    EXPECT_GE(actual[i].ms + 1, expected[i].ms) << "span " << i << ": " << actual[i];
  }
  uint64_t nominal = std::accumulate(expected.begin(), expected.end(), uint64_t{0},
                                     [](uint64_t sum, const ToneSpan& s) { return sum + s.ms; });
  EXPECT_GE(totalMs, nominal);
  EXPECT_LE(totalMs, nominal + 1);
}

std::vector<ToneSpan> Repeat(int times, const ToneSpan& span) {
  return std::vector<ToneSpan>(static_cast<size_t>(times), span);
}

std::vector<ToneSpan> Then(std::vector<ToneSpan> spans, const ToneSpan& last) {
  spans.push_back(last);
  return spans;
}

TEST(Music, CommandsAndTheirRoundingRules) {
  struct Case {
    const char* before;  // played first, its state carries over
    std::string tune;
    std::vector<ToneSpan> spans;
  } cases[] = {
      {"", "", {Silence(0)}},
      {"", "C", {Tone(262, 438), Silence(62)}},
      {"", "A", {Tone(440, 438), Silence(62)}},
      {"", "c#e+", {Tone(277, 438), Silence(62), Tone(349, 438), Silence(62)}},
      {"l64mlt115", "o1eo2ae", {Tone(82, 33), Tone(220, 33), Tone(165, 33), Silence(0)}},
      // Legato: no gaps, and the rhythm holds from note to note.
      {"l64mlt115", "cccccccccc", Then(Repeat(10, Tone(262, 33)), Silence(0))},
      {"", "C8", {Tone(262, 219), Silence(31)}},
      {"", "C0", {Tone(262, 438), Silence(62)}},
      {"", "C4.", {Tone(262, 656), Silence(94)}},
      {"", "C4..", {Tone(262, 984), Silence(141)}},
      {"", "O9C", {Tone(262, 438), Silence(62)}},
      {"", "OC", {Tone(33, 438), Silence(62)}},
      {"", "T20C", {Tone(262, 438), Silence(62)}},
      {"", "T300C", {Tone(262, 438), Silence(62)}},
      {"", "T60C", {Tone(262, 875), Silence(125)}},
      {"", "L0C", {Tone(262, 438), Silence(62)}},
      {"", "L65C", {Tone(262, 438), Silence(62)}},
      {"", "L8C", {Tone(262, 219), Silence(31)}},
      {"", "D-", {Tone(277, 438), Silence(62)}},
      {"", "C-", {Tone(262, 438), Silence(62)}},
      {"", "F-", {Tone(349, 438), Silence(62)}},
      {"", "A-", {Tone(415, 438), Silence(62)}},
      {"", "MSC", {Tone(262, 375), Silence(125)}},
      {"", "MXC", {Tone(262, 438), Silence(62)}},
      {"", "CM", {Tone(262, 438), Silence(62)}},  // a lone M at the end changes nothing
      {"", "P", {Silence(480)}},
      {"", "P4.", {Silence(720)}},
      {"", "P65", {Silence(480)}},
      {"L8", "P", {Silence(240)}},
      {"", "x <>N9C", {Tone(262, 438), Silence(62)}},   // no commands: skipped
      {"", std::string(255, ' ') + "C", {Silence(0)}},  // cut to 255 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " then \"" + c.tune + "\"");
    fake::Fixture f;
    InitMusic(f.ctx);
    PlayTune(f.ctx, c.before);
    f.fake.speakerLog.events.clear();
    uint64_t startUs = f.fake.clock.NowUs();
    PlayTune(f.ctx, c.tune);
    uint64_t endUs = f.fake.clock.NowUs();
    ExpectSpansNear(fake::ToneSpans(f.fake.speakerLog.events, endUs), c.spans,
                    (endUs - startUs) / 1000);
    EXPECT_EQ(f.fake.speaker.ReadPort61() & 3, 0);
  }
}

TEST(Music, StateCarriesOverAndOutOfRangeValuesFallBack) {
  fake::Fixture f;
  InitMusic(f.ctx);
  PlayTune(f.ctx, "l64mlt115o5");
  EXPECT_EQ(f.ctx.music.musicLength, 64);
  EXPECT_EQ(f.ctx.music.musicArticulation, 8);
  EXPECT_EQ(f.ctx.music.musicTempo, 115);
  EXPECT_EQ(f.ctx.music.musicOctave, 5);
  EXPECT_TRUE(f.fake.speakerLog.events.size() == 1);  // only the closing silence
  PlayTune(f.ctx, "L65T31O8MN");
  EXPECT_EQ(f.ctx.music.musicLength, 4);
  EXPECT_EQ(f.ctx.music.musicTempo, 120);
  EXPECT_EQ(f.ctx.music.musicOctave, 3);
  EXPECT_EQ(f.ctx.music.musicArticulation, 7);
}

TEST(Music, CtrlCDuringANoteEndsTheProgramSilently) {
  fake::Fixture f;
  InitMusic(f.ctx);
  f.fake.keyboard.TypeAt(100, "\x03");
  int code = fake::RunUntilExit([&] { PlayTune(f.ctx, "CDE"); });
  EXPECT_EQ(code, 0);
  auto spans = fake::ToneSpans(f.fake.speakerLog.events, f.fake.clock.NowUs());
  EXPECT_EQ(spans, (std::vector<ToneSpan>{Tone(262, 438), Silence(62)}));
  EXPECT_EQ(f.fake.speaker.ReadPort61() & 3, 0);
}

TEST(Music, OtherKeysAreTakenOnePerNoteAndLost) {
  fake::Fixture f;
  InitMusic(f.ctx);
  f.fake.keyboard.TypeAt(0, "xyz");
  PlayTune(f.ctx, "l64CD");
  auto spans = fake::ToneSpans(f.fake.speakerLog.events, f.fake.clock.NowUs());
  EXPECT_EQ(spans, (std::vector<ToneSpan>{Tone(262, 27), Silence(4), Tone(294, 27), Silence(4)}));
  ASSERT_TRUE(f.fake.keyboard.KeyPressed());
  EXPECT_EQ(f.fake.keyboard.ReadKey(), 'z');
}

}  // namespace
}  // namespace zuduzer
