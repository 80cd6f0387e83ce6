#include "platform/sound_card_feed.hpp"

#include <algorithm>
#include <cmath>

namespace zuduzer {
namespace {

uint64_t PackState(const SpeakerState& state) {
  return uint64_t{state.port61} | uint64_t{state.divisor} << 8;
}

SpeakerState UnpackState(uint64_t packed) {
  return SpeakerState{static_cast<uint8_t>(packed & 0xFF), static_cast<uint32_t>(packed >> 8)};
}

}  // namespace

SpeakerChangeQueue::SpeakerChangeQueue(size_t capacity) : slots_(capacity), mask_(capacity - 1) {}

bool SpeakerChangeQueue::OverflowPending() const {
  return overflowTaken_.load(std::memory_order_acquire) != producerSeq_;
}

void SpeakerChangeQueue::WriteOverflow(const Change& change) {
  if (OverflowPending()) dropped_.fetch_add(1, std::memory_order_relaxed);  // replaced untaken
  // Release stores of the slot keep the odd count ahead of them (a fence would do the same, but
  // the thread sanitizer cannot follow fences).
  overflowSeq_.store(producerSeq_ + 1, std::memory_order_relaxed);
  overflowTimeUs_.store(change.timeUs, std::memory_order_release);
  overflowState_.store(PackState(change.state), std::memory_order_release);
  producerSeq_ += 2;
  overflowSeq_.store(producerSeq_, std::memory_order_release);
}

void SpeakerChangeQueue::Push(const Change& change) {
  // While the overflow slot waits, newer changes go there too, so that the order holds.
  if (OverflowPending()) {
    WriteOverflow(change);
    return;
  }
  uint64_t tail = tail_.load(std::memory_order_relaxed);
  if (tail - head_.load(std::memory_order_acquire) > mask_) {
    WriteOverflow(change);
    return;
  }
  slots_[tail & mask_] = change;
  tail_.store(tail + 1, std::memory_order_release);
}

bool SpeakerChangeQueue::Peek(Change& change) {
  uint64_t head = head_.load(std::memory_order_relaxed);
  if (head != tail_.load(std::memory_order_acquire)) {
    change = slots_[head & mask_];
    peekedOverflow_ = 0;
    return true;
  }
  // The ring is empty: the overflow slot, if it holds a change not yet taken and the producer is
  // not writing it just now (then it is taken at the next callback).
  uint64_t seq = overflowSeq_.load(std::memory_order_acquire);
  if ((seq & 1) != 0 || seq == overflowTaken_.load(std::memory_order_relaxed)) return false;
  // Acquire loads keep the second look at the count behind them.
  uint64_t timeUs = overflowTimeUs_.load(std::memory_order_acquire);
  uint64_t state = overflowState_.load(std::memory_order_acquire);
  if (overflowSeq_.load(std::memory_order_relaxed) != seq) return false;
  change = Change{timeUs, UnpackState(state)};
  peekedOverflow_ = seq;
  return true;
}

void SpeakerChangeQueue::Pop() {
  if (peekedOverflow_ != 0) {
    // A newer change written meanwhile keeps the slot pending.
    overflowTaken_.store(peekedOverflow_, std::memory_order_release);
    peekedOverflow_ = 0;
    return;
  }
  head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

SoundCardClock::Block SoundCardClock::Next(double nowUs, size_t samples) {
  double lag = nowUs - renderUs_;
  const bool jump = started_ && std::abs(lag - lagUs_) > kJumpUs;
  if (!started_ || jump) {
    renderUs_ = nowUs - lagUs_;
    lagAverageUs_ = lagUs_;
    lag = lagUs_;
    started_ = true;
    jumps_ += jump ? 1 : 0;
  }
  const double blockSeconds = double(samples) / kAudioSampleRate;
  lagAverageUs_ += (lag - lagAverageUs_) * std::min(1.0, blockSeconds / kAverageSeconds);
  const double bend = std::clamp((lagAverageUs_ - lagUs_) / kCorrectionUs, -kMaxBend, kMaxBend);
  Block block{renderUs_, 1e6 / kAudioSampleRate * (1 + bend)};
  renderUs_ += double(samples) * block.usPerSample;
  return block;
}

SoundCardFeed::SoundCardFeed(double lagUs, size_t queueCapacity)
    : queue_(queueCapacity), clock_(lagUs) {}

void SoundCardFeed::Fill(double nowUs, std::span<float> out) {
  const SoundCardClock::Block block = clock_.Next(nowUs, out.size());
  // Every change that shapes these samples, including the leading edges of the next ones.
  const double horizonUs =
      block.startUs + double(out.size() + SpeakerRenderer::kStepHalfWidth) * block.usPerSample;
  const double first = double(renderer_.NextSample());
  SpeakerChangeQueue::Change change{};
  while (queue_.Peek(change) && double(change.timeUs) < horizonUs) {
    renderer_.Change(first + (double(change.timeUs) - block.startUs) / block.usPerSample,
                     change.state);
    queue_.Pop();
  }
  renderer_.Render(out);
  renderedUs_.store(block.startUs + double(out.size()) * block.usPerSample,
                    std::memory_order_release);
}

}  // namespace zuduzer
