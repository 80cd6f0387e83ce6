// The sound card's side of the speaker. Changes stamped on the time cursor cross from the
// program thread to the card's callback through a lock-free queue, and the callback renders them
// on a sample clock that holds a constant lag behind the cursor. Portable and pure: the card's
// driver tells it only the time at each callback.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/speaker.hpp"
#include "platform/speaker_renderer.hpp"

namespace zuduzer {

// One producer (the program thread), one consumer (the card's callback), no lock and no
// allocation per change: the speech writes the port some 38000 times a second. When the ring is
// full (a stalled device) the newest change waits in a slot of its own, each newer one replacing
// it, until the consumer has caught up: the speaker always ends in the state the program left it
// in (a tone-off is never lost), and only the changes in between are dropped and counted.
class SpeakerChangeQueue {
 public:
  struct Change {
    uint64_t timeUs;
    SpeakerState state;
  };

  explicit SpeakerChangeQueue(size_t capacity);  // a power of two

  // The producer's.
  void Push(const Change& change);
  uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

  // The consumer's: the oldest change not yet taken (false when there is none), and taking it.
  bool Peek(Change& change);
  void Pop();

 private:
  bool OverflowPending() const;
  void WriteOverflow(const Change& change);

  std::vector<Change> slots_;
  const uint64_t mask_;
  std::atomic<uint64_t> head_{0};
  std::atomic<uint64_t> tail_{0};

  // The overflow slot, under a sequence count: odd while the producer writes it; the consumer
  // records the count it took.
  std::atomic<uint64_t> overflowSeq_{0};
  std::atomic<uint64_t> overflowTimeUs_{0};
  std::atomic<uint64_t> overflowState_{0};
  std::atomic<uint64_t> overflowTaken_{0};
  uint64_t producerSeq_ = 0;     // the producer's copy of overflowSeq_
  uint64_t peekedOverflow_ = 0;  // the consumer's: the count Peek read, 0 for the ring
  std::atomic<uint64_t> dropped_{0};
};

// The card's sample clock on the time cursor. A sample plays a constant lag after the moment it
// stands for; each callback measures that lag against the time it is called at, and bends the
// sample clock by at most kMaxBend to hold it, so the card's own clock drift never adds up over
// a long run. The correction is proportional: a card that runs 0.1 % off settles about 10 ms
// from the wanted lag. A lag more than kJumpUs off (a suspended machine, a restarted sound
// server) jumps the clock instead.
class SoundCardClock {
 public:
  static constexpr double kMaxBend = 2e-3;
  static constexpr double kJumpUs = 200000;
  static constexpr double kAverageSeconds = 1;   // the measured lag is smoothed over this
  static constexpr double kCorrectionUs = 10e6;  // a lag this far off bends by 100 %

  explicit SoundCardClock(double lagUs) : lagUs_(lagUs), lagAverageUs_(lagUs) {}

  struct Block {
    double startUs;      // the moment the block's first sample stands for
    double usPerSample;  // and how long each lasts
  };
  // The next block of `samples`, asked for at time nowUs on the cursor's scale.
  Block Next(double nowUs, size_t samples);

  int Jumps() const { return jumps_; }

 private:
  double lagUs_;
  double lagAverageUs_;
  double renderUs_ = 0;  // the moment the next sample stands for
  bool started_ = false;
  int jumps_ = 0;
};

// The whole of the callback: each change rendered at its place on the card's clock.
class SoundCardFeed {
 public:
  static constexpr size_t kQueueCapacity = size_t{1} << 18;  // about 7 s of speech

  explicit SoundCardFeed(double lagUs, size_t queueCapacity = kQueueCapacity);

  // The program thread's.
  void Push(uint64_t timeUs, const SpeakerState& state) { queue_.Push({timeUs, state}); }
  uint64_t Dropped() const { return queue_.Dropped(); }

  // The callback's: the next out.size() samples, asked for at nowUs.
  void Fill(double nowUs, std::span<float> out);
  const SoundCardClock& CardClock() const { return clock_; }

  // Any thread's: the moment the samples rendered so far reach.
  double RenderedUs() const { return renderedUs_.load(std::memory_order_acquire); }

 private:
  SpeakerChangeQueue queue_;
  SoundCardClock clock_;
  SpeakerRenderer renderer_;
  std::atomic<double> renderedUs_{0};
};

}  // namespace zuduzer
