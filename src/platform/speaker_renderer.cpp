#include "platform/speaker_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zuduzer {
namespace {

constexpr int kHalf = SpeakerRenderer::kStepHalfWidth;
constexpr int kPhases = 256;               // step table entries per sample
constexpr double kStepCutoffHz = 18000.0;  // the band limit of every step
constexpr double kHighPassHz = 100.0;
constexpr double kLowPassHz = 10000.0;
constexpr double kDcBlockHz = 10.0;
constexpr double kOutputGain = 0.5;  // a steady square wave peaks near -12 dBFS
constexpr double kSamplesPerTimerCount = double(kAudioSampleRate) / kTimerHz;
// Above about 24 kHz the square wave cannot be sampled at all; the speaker then sits at the
// wave's mean level, which is all that would remain after band-limiting.
constexpr uint32_t kMinSquareDivisor = 50;

// Counts of the high and the low half-cycle in square-wave mode (an odd count gives the high
// half the extra count).
uint32_t HalfCycleCounts(uint32_t divisor, bool high) {
  return high ? (divisor + 1) / 2 : divisor / 2;
}

double Flush(double x) {
  return std::abs(x) < 1e-30 ? 0.0 : x;
}

}  // namespace

SpeakerRenderer::SpeakerRenderer()
    : stepTable_(2 * kHalf * kPhases + 1), residual_(kRingSize), settled_(kRingSize) {
  // The step is the running integral of a Blackman-windowed sinc, normalised to end at 1.
  const double fc = kStepCutoffHz / kAudioSampleRate;
  auto impulse = [fc](double x) {
    double sinc =
        x == 0 ? 1.0 : std::sin(std::numbers::pi * 2 * fc * x) / (std::numbers::pi * 2 * fc * x);
    double w = 0.42 + 0.5 * std::cos(std::numbers::pi * x / kHalf) +
               0.08 * std::cos(2 * std::numbers::pi * x / kHalf);
    return 2 * fc * sinc * w;
  };
  constexpr int kSubSteps = 8;
  const double dx = 1.0 / (kPhases * kSubSteps);
  double sum = 0;
  stepTable_[0] = 0;
  for (size_t i = 1; i < stepTable_.size(); ++i) {
    for (int s = 0; s < kSubSteps; ++s) {
      double x0 = -kHalf + double((i - 1) * kSubSteps + size_t(s)) * dx;
      sum += (impulse(x0) + impulse(x0 + dx)) * dx / 2;
    }
    stepTable_[i] = sum;
  }
  for (double& v : stepTable_) v /= sum;

  using Pass = ButterworthSection::Pass;
  highPass_ = ButterworthSection(Pass::High, kHighPassHz, kAudioSampleRate);
  lowPass_ = ButterworthSection(Pass::Low, kLowPassHz, kAudioSampleRate);
}

double SpeakerRenderer::StepShape(double x) const {
  double pos = (x + kHalf) * kPhases;
  if (pos <= 0) return 0;
  if (pos >= double(stepTable_.size() - 1)) return 1;
  size_t i = static_cast<size_t>(pos);
  double frac = pos - double(i);
  return stepTable_[i] + (stepTable_[i + 1] - stepTable_[i]) * frac;
}

void SpeakerRenderer::AddStep(double at, double height) {
  int64_t base = static_cast<int64_t>(std::floor(at));
  double frac = at - double(base);
  for (int i = -kHalf + 1; i <= kHalf; ++i) {
    int64_t sample = base + i;
    if (sample < next_) continue;  // a late step loses only its leading edge
    residual_[sample & (kRingSize - 1)] += height * StepShape(i - frac);
  }
  settled_[(base + kHalf + 1) & (kRingSize - 1)] += height;
}

double SpeakerRenderer::SpeakerLevel() const {
  if (!state_.DataLine()) return 0;
  if (!timerCounting_) return 1;  // a stopped timer holds its output high
  if (timerDivisor_ < kMinSquareDivisor) {
    return double(HalfCycleCounts(timerDivisor_, true)) / double(timerDivisor_);
  }
  return timerHigh_ ? 1 : 0;
}

void SpeakerRenderer::SetLevel(double at, double level) {
  if (level != level_) AddStep(at, level - level_);
  level_ = level;
}

void SpeakerRenderer::RestartTimer(double at, uint32_t divisor) {
  timerDivisor_ = divisor;
  pendingDivisor_ = 0;
  timerHigh_ = true;
  nextEdge_ = at + double(HalfCycleCounts(divisor, true)) * kSamplesPerTimerCount;
}

void SpeakerRenderer::AdvanceTimerTo(double until) {
  if (until <= openFrom_) return;
  if (timerCounting_ && timerDivisor_ >= kMinSquareDivisor) {
    while (nextEdge_ < until) {
      double edge = nextEdge_;
      timerHigh_ = !timerHigh_;
      if (pendingDivisor_ != 0) {
        timerDivisor_ = pendingDivisor_;
        pendingDivisor_ = 0;
      }
      nextEdge_ = edge + double(HalfCycleCounts(timerDivisor_, timerHigh_)) * kSamplesPerTimerCount;
      SetLevel(edge, SpeakerLevel());
      if (timerDivisor_ < kMinSquareDivisor) break;
    }
  }
  openFrom_ = until;
}

void SpeakerRenderer::Change(double at, const SpeakerState& state) {
  at = std::max({at, openFrom_, double(next_)});
  AdvanceTimerTo(at);
  uint32_t divisor = state.divisor == 0 ? 65536 : state.divisor;
  bool wasGated = state_.TimerGated();
  state_ = state;
  if (!state.TimerGated()) {
    timerCounting_ = false;  // the count waits for the gate
    timerDivisor_ = divisor;
  } else if (!wasGated) {
    timerCounting_ = true;  // a rising gate restarts the count with the output high
    RestartTimer(at, divisor);
  } else if (divisor != timerDivisor_ &&
             (divisor < kMinSquareDivisor || timerDivisor_ < kMinSquareDivisor)) {
    RestartTimer(at, divisor);
  } else {
    // A new count while the wave runs takes over at the end of the half-cycle: no gap.
    pendingDivisor_ = divisor == timerDivisor_ ? 0 : divisor;
  }
  SetLevel(at, SpeakerLevel());
}

int64_t SpeakerRenderer::SamplesSafeBefore(double at) const {
  int64_t end = static_cast<int64_t>(std::floor(at)) - kHalf + 1;
  return std::max<int64_t>(0, end - next_);
}

void SpeakerRenderer::Render(std::span<float> out) {
  size_t done = 0;
  while (done < out.size()) {
    int count = static_cast<int>(std::min<size_t>(out.size() - done, kMaxChunk));
    RenderChunk(out.data() + done, count);
    done += static_cast<size_t>(count);
  }
}

void SpeakerRenderer::RenderChunk(float* out, int count) {
  AdvanceTimerTo(double(next_ + count + kHalf - 1));
  const double dcPole = 1 - 2 * std::numbers::pi * kDcBlockHz / kAudioSampleRate;
  for (int i = 0; i < count; ++i) {
    size_t slot = static_cast<size_t>(next_ & (kRingSize - 1));
    settledLevel_ += settled_[slot];
    double x = settledLevel_ + residual_[slot];
    settled_[slot] = 0;
    residual_[slot] = 0;
    ++next_;

    double dc = x - dcIn_ + dcPole * dcOut_;
    dcIn_ = x;
    dcOut_ = Flush(dc);
    double y = lowPass_.Step(highPass_.Step(dc)) * kOutputGain;
    out[i] = static_cast<float>(std::clamp(y, -1.0, 1.0));
  }
}

TimelineRenderer::TimelineRenderer(uint64_t originUs, Sink sink)
    : originUs_(originUs), sink_(std::move(sink)), buffer_(4096) {}

double TimelineRenderer::PositionOf(uint64_t timeUs) const {
  if (timeUs <= originUs_) return 0;
  return double(timeUs - originUs_) * kAudioSampleRate / 1e6;
}

void TimelineRenderer::RenderSamples(int64_t count) {
  while (count > 0) {
    size_t n = static_cast<size_t>(std::min<int64_t>(count, int64_t(buffer_.size())));
    std::span<float> chunk(buffer_.data(), n);
    renderer_.Render(chunk);
    sink_(chunk);
    count -= int64_t(n);
  }
}

void TimelineRenderer::OnSpeakerChange(uint64_t timeUs, const SpeakerState& state) {
  double at = PositionOf(timeUs);
  RenderSamples(renderer_.SamplesSafeBefore(at));
  renderer_.Change(at, state);
}

void TimelineRenderer::FinishAt(uint64_t endUs) {
  int64_t end = static_cast<int64_t>(std::llround(PositionOf(endUs)));
  RenderSamples(end - renderer_.NextSample());
}

std::vector<float> RenderTimeline(std::span<const TimedSpeakerState> events, uint64_t originUs,
                                  uint64_t endUs) {
  std::vector<float> samples;
  TimelineRenderer renderer(originUs, [&samples](std::span<const float> chunk) {
    samples.insert(samples.end(), chunk.begin(), chunk.end());
  });
  for (const TimedSpeakerState& e : events) renderer.OnSpeakerChange(e.timeUs, e.state);
  renderer.FinishAt(endUs);
  return samples;
}

std::vector<float> RenderDataLine(std::span<const uint8_t> bits, double bitsPerSecond,
                                  uint64_t tailUs) {
  std::vector<TimedSpeakerState> events;
  const double bitUs = 1e6 / bitsPerSecond;
  uint64_t nowUs = 0;
  double fractionUs = 0;
  uint8_t port61 = 0;
  auto write = [&](uint8_t value) {
    if (value != port61) events.push_back({nowUs, SpeakerState{value, 0}});
    port61 = value;
  };
  for (uint8_t bit : bits) {
    write(bit != 0 ? 2 : 0);
    // The time cursor moves on by whole microseconds and keeps the fraction for the next bit.
    fractionUs += bitUs;
    double whole = std::floor(fractionUs);
    fractionUs -= whole;
    nowUs += static_cast<uint64_t>(whole);
  }
  write(0);
  return RenderTimeline(events, 0, nowUs + tailUs);
}

}  // namespace zuduzer
