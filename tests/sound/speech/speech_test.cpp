#include "sound/speech/speech.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fakes/fake_platform.hpp"
#include "sound/private/sound.hpp"
#include "sound/speech/sample_store.hpp"

namespace zuduzer {
namespace {

// The blocks a stretch of speaker events played: each block is one run of bit writes that
// ends with the write-back of the kept port value, and is told by its bits.
struct Played {
  std::vector<int> blocks;  // table entries 1 to 35 (0: bits matching no block)
  uint64_t elapsedUs = 0;
};

std::vector<uint8_t> BlockBits(int block, int step) {
  std::vector<uint8_t> bits;
  const uint8_t* bytes = SampleStore.data() + (block - 1) * phonemeBlockSize;
  for (int b = 0; b < phonemeBlockSize; ++b) {
    for (int i = 0; i < 8; i += step) bits.push_back((bytes[b] >> kBitPlayOrder[i]) & 1);
  }
  return bits;
}

Played PlayedBlocks(const std::vector<fake::SpeakerEvent>& events, int step = 1) {
  Played played;
  if (!events.empty()) played.elapsedUs = events.back().timeUs - events.front().timeUs;
  const size_t blockWrites = static_cast<size_t>(phonemeBlockSize) * (8 / step) + 1;
  for (size_t at = 0; at + blockWrites <= events.size(); at += blockWrites) {
    std::vector<uint8_t> bits;
    for (size_t i = at; i + 1 < at + blockWrites; ++i) bits.push_back(events[i].state.DataLine());
    int found = 0;
    for (int k = 1; k <= kPhonemeCount && found == 0; ++k) {
      if (BlockBits(k, step) == bits) found = k;
    }
    played.blocks.push_back(found);
  }
  return played;
}

int Entry(std::string_view name) {
  for (int k = 0; k < kPhonemeCount; ++k) {
    if (PhonemeTable[k] == name) return k + 1;
  }
  return 0;
}

std::vector<int> Entries(std::initializer_list<std::string_view> names) {
  std::vector<int> out;
  for (auto name : names) out.push_back(Entry(name));
  return out;
}

TEST(Speak, SplitsTheTextIntoPhonemes) {
  struct Case {
    std::string text;
    std::vector<int> blocks;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"---", {}},
      {"AH--EE", Entries({"AH", "EE"})},
      {"i", Entries({"AH", "EE"})},
      {"I", Entries({"AH", "EE"})},
      {"IH", Entries({"IH"})},
      {"TZ", Entries({"TZ"})},
      {"T-Z", Entries({"T", "Z"})},
      {"A H", Entries({"A", " ", "H"})},
      {"A  H", Entries({"A", " ", " ", "H"})},
      {"P-R-EE-Z-EH-NT-S", Entries({"P", "R", "EE", "Z", "EH", "S"})},
      {"AHEE", {}},
      {"Wh-UH-N", Entries({"WH", "UH", "N"})},
      {"F-ah-EE-V", Entries({"F", "AH", "EE", "V"})},
      {"S1EH.N\xC4M", Entries({"S", "EH", "N", "M"})},
      // 300 characters, cut to 255 just before the M.
      {std::string(253, '-') + "B-M" + std::string(44, '-'), Entries({"B"})},
  };
  for (const Case& c : cases) {
    fake::Fixture f;
    f.fake.speaker.WritePort61(0x4C);
    f.fake.speakerLog.events.clear();
    Speak(f.ctx, c.text);
    Played played = PlayedBlocks(f.fake.speakerLog.events);
    EXPECT_EQ(played.blocks, c.blocks) << "text \"" << c.text << "\"";
    EXPECT_EQ(f.fake.speaker.ReadPort61(), 0x4C) << "text \"" << c.text << "\"";
  }
}

TEST(Speak, PlaysEveryBitOnTheDataLineAndRestoresTheTone) {
  fake::Fixture f;
  f.fake.speaker.Tone(880);
  const SpeakerState before = f.fake.speaker.State();
  f.fake.speakerLog.events.clear();
  Speak(f.ctx, "M");

  const auto& events = f.fake.speakerLog.events;
  ASSERT_EQ(events.size(), 4600u + 1);
  std::vector<uint8_t> bits = BlockBits(Entry("M"), 1);
  for (size_t i = 0; i < bits.size(); ++i) {
    // Bit 0 (the tone's gate) is off and the other bits of the port kept while samples play.
    ASSERT_EQ(events[i].state.port61, (before.port61 & ~3) | (bits[i] << 1)) << "bit " << i;
  }
  EXPECT_EQ(events.back().state, before);
  // Before the set-up, 20 delay passes follow each bit.
  const SpeechCosts& costs = f.ctx.speech.costs;
  double expectedUs = 4600 * (costs.portWriteUs + 20 * costs.delayPassUs);
  EXPECT_NEAR(static_cast<double>(events.back().timeUs - events.front().timeUs), expectedUs, 2.0);
}

TEST(Speak, StepPlaysOnlyEveryStepthBitOfTheOrder) {
  for (int step : {2, 3, 6, 9}) {
    fake::Fixture f;
    f.ctx.speech.speechStep = static_cast<uint16_t>(step);
    Speak(f.ctx, "S");
    int normalised = step == 2 ? 2 : step == 3 ? 4 : 8;
    Played played = PlayedBlocks(f.fake.speakerLog.events, normalised);
    EXPECT_EQ(played.blocks, Entries({"S"})) << "step " << step;
  }
}

// A machine of the given speed: the costs of a port write and of a delay pass.
struct SetUpRun {
  uint16_t step;
  uint16_t delay;
  double setUpSeconds;
  double phonemeMs;  // one phoneme with the fitted timing
};

SetUpRun RunSetUp(SpeechCosts costs) {
  fake::Fixture f;
  f.fake.clock.start = {1990, 1, 15, 1, 0, 0, 0, 0};  // midnight, where a tick starts
  f.ctx.speech.costs = costs;
  SetUpSpeech(f.ctx);
  SetUpRun run{f.ctx.speech.speechStep, f.ctx.speech.speechDelay,
               static_cast<double>(f.fake.clock.NowUs()) / 1e6, 0};
  uint64_t before = f.fake.clock.NowUs();
  uint32_t ticksBefore = f.fake.clock.BiosTicks();
  for (int i = 0; i < 5; ++i) SayPhoneme(f.ctx, " ");
  run.phonemeMs = static_cast<double>(f.fake.clock.NowUs() - before) / 1000.0 / 5;
  EXPECT_GE(f.fake.clock.BiosTicks() - ticksBefore, static_cast<uint32_t>(setupTicks) - 1);
  // The set-up is silent: every bit it played was 0.
  for (const auto& e : f.fake.speakerLog.events) EXPECT_FALSE(e.state.DataLine());
  return run;
}

TEST(SetUpSpeech, FitsEveryBitOnThisPlatform) {
  SetUpRun run = RunSetUp(SpeechCosts{});
  EXPECT_EQ(run.step, 1);
  EXPECT_GE(run.delay, 1);
  // The screen announces 4 to 10 seconds.
  EXPECT_GE(run.setUpSeconds, 4.0);
  EXPECT_LE(run.setUpSeconds, 10.0);
  EXPECT_NEAR(run.phonemeMs, 121.0, 12.0);
}

TEST(SetUpSpeech, AFastMachinePlaysEveryBitWithALongerDelay) {
  SetUpRun run = RunSetUp(SpeechCosts{0.2, 0.25});
  EXPECT_EQ(run.step, 1);
  EXPECT_GT(run.delay, 50);
  EXPECT_NEAR(run.phonemeMs, 121.0, 12.0);
}

TEST(SetUpSpeech, ASlowMachineKeepsThePhonemeLengthWithFewerBits) {
  // A bit with a single delay pass takes 30 us, longer than the 26 us of 38000 bits a second.
  SetUpRun run = RunSetUp(SpeechCosts{20.0, 10.0});
  EXPECT_GT(run.step, 1);
  EXPECT_GE(run.delay, 1);
  EXPECT_GE(run.phonemeMs, 100.0);
}

// The quiet fit settles where the played set-up does when that starts with a tick, silently
// and at once.
TEST(SetUpSpeech, TheQuietFitMatchesThePlayedSetUpOnEveryMachine) {
  for (SpeechCosts costs : {SpeechCosts{}, SpeechCosts{0.2, 0.25}, SpeechCosts{20.0, 10.0}}) {
    SetUpRun played = RunSetUp(costs);
    fake::Fixture f;
    f.ctx.speech.costs = costs;
    FitSpeechTimingQuietly(f.ctx);
    EXPECT_EQ(f.ctx.speech.speechStep, played.step) << costs.portWriteUs;
    EXPECT_EQ(f.ctx.speech.speechDelay, played.delay) << costs.portWriteUs;
    EXPECT_EQ(f.fake.clock.NowUs(), 0u);
    EXPECT_TRUE(f.fake.speakerLog.events.empty());
  }
}

TEST(SampleStore, ShowsTheTellingRows) {
  auto block = [](std::string_view name) {
    return SampleStore.begin() + (Entry(name) - 1) * phonemeBlockSize;
  };
  auto solidShare = [&](std::string_view name) {
    auto b = block(name);
    return static_cast<double>(std::count_if(b, b + phonemeBlockSize,
                                             [](uint8_t v) { return v == 0 || v == 255; })) /
           phonemeBlockSize;
  };
  EXPECT_TRUE(
      std::all_of(block(" "), block(" ") + phonemeBlockSize, [](uint8_t v) { return v == 0; }));
  for (auto name : {"M", "N", "L", "W", "OO", "OH", "AW", "B", "P"}) {
    EXPECT_GE(solidShare(name), 0.60) << name;
    EXPECT_LE(solidShare(name), 0.85) << name;
  }
  for (auto name : {"S", "F", "ZH", "TZ", "SH"}) EXPECT_LE(solidShare(name), 0.08) << name;
  EXPECT_TRUE(std::all_of(block("M"), block("M") + 8, [](uint8_t v) { return v == 255; }));
  const std::vector<uint8_t> sStart = {7, 129, 240, 224, 240, 120, 62, 56};
  EXPECT_EQ(std::vector<uint8_t>(block("S"), block("S") + 8), sStart);
}

TEST(SampleStore, IsWhatTheSynthesizerMakes) {
  std::string path = ::testing::TempDir() + "phoneme_store.bin";
  std::string command = std::string(ZUDUZER_TOOLS_DIR) + "/phoneme_synth --out " + path;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> made{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::remove(path.c_str());
  ASSERT_EQ(made.size(), SampleStore.size());
  EXPECT_TRUE(std::equal(made.begin(), made.end(), SampleStore.begin()))
      << "run phoneme_synth --cpp src/sound/speech/sample_store_data.cpp";
}

}  // namespace
}  // namespace zuduzer
