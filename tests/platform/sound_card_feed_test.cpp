#include "platform/sound_card_feed.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>
#include "threaded.hpp"

namespace zuduzer {
namespace {

ZUDUZER_THREADED_SUITE(SoundCardFeed);
ZUDUZER_THREADED_SUITE(SoundCardClock);
ZUDUZER_THREADED_SUITE(SpeakerChangeQueue);

using Change = SpeakerChangeQueue::Change;

constexpr SpeakerState kToneOn{3, 1193};  // about 1000 Hz
constexpr SpeakerState kSilent{0, 1193};

SpeakerState DataLine(uint64_t i) {
  return SpeakerState{static_cast<uint8_t>((i & 1) * 2), 1193};
}

std::vector<Change> DrainAll(SpeakerChangeQueue& queue) {
  std::vector<Change> taken;
  Change c{};
  while (queue.Peek(c)) {
    taken.push_back(c);
    queue.Pop();
  }
  return taken;
}

TEST(SpeakerChangeQueue, FullRingKeepsTheNewestChangeInOrder) {
  SpeakerChangeQueue queue(8);
  for (uint64_t i = 0; i < 20; ++i) queue.Push({i, DataLine(i)});
  queue.Push({20, kSilent});  // the tone-off after a stalled consumer
  std::vector<Change> taken = DrainAll(queue);
  ASSERT_EQ(taken.size(), 9u);  // the ring, then the newest change
  for (uint64_t i = 0; i < 8; ++i) EXPECT_EQ(taken[i].timeUs, i);
  EXPECT_EQ(taken.back().timeUs, 20u);
  EXPECT_EQ(taken.back().state, kSilent);
  EXPECT_EQ(queue.Dropped(), 12u);

  // Once caught up the ring takes changes again.
  queue.Push({21, kToneOn});
  taken = DrainAll(queue);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].timeUs, 21u);
}

// The consumer at its own pace on another thread: whatever is dropped, what arrives is in
// order and ends with the last change pushed.
TEST(SpeakerChangeQueue, ConsumerOnAnotherThreadSeesOrderAndTheLastChange) {
  SpeakerChangeQueue queue(64);
  constexpr uint64_t kChanges = 200000;
  std::thread producer([&] {
    for (uint64_t i = 1; i <= kChanges; ++i) {
      queue.Push({i, i == kChanges ? kSilent : DataLine(i)});
      if (i % 5000 == 0) std::this_thread::yield();
    }
  });
  uint64_t last = 0;
  bool ordered = true;
  std::mt19937 random(7);
  Change c{};
  while (last != kChanges) {
    for (int n = int(random() % 100); n > 0 && queue.Peek(c); --n) {
      ordered = ordered && c.timeUs > last;
      last = c.timeUs;
      queue.Pop();
    }
    if (random() % 8 == 0) std::this_thread::yield();
  }
  producer.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(c.state, kSilent);
  EXPECT_FALSE(queue.Peek(c));
}

// A card that asks for 256-sample blocks on its own clock, `drift` fast (positive) or slow,
// with the callbacks some jitter late; the lag error is how far the moment a block is asked for
// lies from its first sample's moment plus the wanted lag.
struct SimulatedCard {
  static constexpr double kLagUs = 20000;
  SoundCardClock clock{kLagUs};
  double drift = 0;
  double jitterUs = 0;
  double nowUs = 1e6;  // the card's own time, on the cursor's scale
  std::mt19937 random{3};

  double BlockUs() const { return 256 * 1e6 / kAudioSampleRate / (1 + drift); }
  // One block asked for; its lag error.
  double Callback() {
    double askedUs = nowUs + jitterUs * double(random() % 1001) / 1000;
    SoundCardClock::Block b = clock.Next(askedUs, 256);
    nowUs += BlockUs();
    return askedUs - b.startUs - kLagUs;
  }
  // The largest lag error over the given seconds.
  double Run(double seconds) {
    double worst = 0;
    for (double until = nowUs + seconds * 1e6; nowUs < until;) {
      worst = std::max(worst, std::abs(Callback()));
    }
    return worst;
  }
};

TEST(SoundCardClock, HoldsItsLagOverADayAgainstACardRunningOff) {
  for (double drift : {1e-3, -1e-3}) {
    SCOPED_TRACE(drift);
    SimulatedCard card;
    card.drift = drift;
    card.jitterUs = 2000;
    card.Run(120);  // settling
    // A correction too weak for the drift would let the error grow by some 3.6 ms an hour.
    EXPECT_LT(card.Run(24 * 3600), 12000);
    EXPECT_EQ(card.clock.Jumps(), 0);
  }
}

TEST(SoundCardClock, StallsAreBentBackOrJumped) {
  struct Case {
    const char* name;
    double stallUs;
    bool catchUp;  // the card then asks for the missed blocks at once
    int jumps;
  } cases[] = {
      {"a card that lost 150 ms", 150000, false, 0},
      {"a late callback that catches up", 150000, true, 0},
      {"a machine suspended for 5 s", 5e6, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedCard card;
    card.Run(10);
    const double resumeUs = card.nowUs + c.stallUs;
    if (c.catchUp) {
      for (double missed = 0; missed < c.stallUs; missed += card.BlockUs()) {
        card.nowUs = resumeUs;
        card.Callback();
      }
    }
    card.nowUs = resumeUs;
    card.Run(120);
    EXPECT_LT(card.Run(10), 2000);
    EXPECT_EQ(card.clock.Jumps(), c.jumps);
  }
}

// The feed with a card that keeps exact time renders the same samples as the WAV file does
// from the same timeline, however the changes arrive.
TEST(SoundCardFeed, RendersABurstOfChangesAsTheWavFileDoes) {
  std::vector<TimedSpeakerState> timeline;
  timeline.push_back({30000, kToneOn});
  timeline.push_back({80000, kSilent});
  for (uint64_t i = 0; i < 38000 / 5; ++i) timeline.push_back({100000 + i * 26, DataLine(i)});
  timeline.push_back({400000, kSilent});
  const uint64_t endUs = 500000;

  SoundCardFeed feed(SimulatedCard::kLagUs, 4096);  // smaller than the burst
  std::vector<float> heard;
  std::vector<float> block(256);
  size_t pushed = 0;
  double nowUs = SimulatedCard::kLagUs;  // the first sample stands for time 0
  while (heard.size() < endUs * kAudioSampleRate / 1000000) {
    // The program runs ahead of the card by a few blocks, in bursts.
    while (pushed < timeline.size() && double(timeline[pushed].timeUs) < nowUs + 3000) {
      feed.Push(timeline[pushed].timeUs, timeline[pushed].state);
      ++pushed;
    }
    feed.Fill(nowUs, block);
    heard.insert(heard.end(), block.begin(), block.end());
    nowUs += 256 * 1e6 / kAudioSampleRate;
  }
  std::vector<float> file = RenderTimeline(timeline, 0, endUs);
  ASSERT_GE(heard.size(), file.size());
  double worst = 0;
  for (size_t i = 0; i < file.size(); ++i)
    worst = std::max(worst, double(std::abs(heard[i] - file[i])));
  EXPECT_LT(worst, 1e-4);
  EXPECT_EQ(feed.Dropped(), 0u);
  EXPECT_EQ(feed.CardClock().Jumps(), 0);
}

TEST(SoundCardFeed, ToneOffSurvivesAStalledCard) {
  SoundCardFeed feed(SimulatedCard::kLagUs, 64);
  std::vector<float> block(256);
  feed.Fill(SimulatedCard::kLagUs, block);  // the card starts, then stalls
  feed.Push(1000, kToneOn);
  for (uint64_t i = 0; i < 1000; ++i)
    feed.Push(2000 + i * 26, SpeakerState{3, static_cast<uint32_t>(1193 + (i & 1))});
  feed.Push(40000, kSilent);
  EXPECT_GT(feed.Dropped(), 0u);

  // The card comes back 100 ms on: the tone sounds, and stops.
  double nowUs = SimulatedCard::kLagUs + 100000;
  double tail = 0;
  for (int b = 0; b < 100; ++b, nowUs += 256 * 1e6 / kAudioSampleRate) {
    feed.Fill(nowUs, block);
    if (b >= 60) {
      for (float v : block) tail = std::max(tail, double(std::abs(v)));
    }
  }
  EXPECT_LT(tail, 1e-3) << "the tone is held on";
}

}  // namespace
}  // namespace zuduzer
