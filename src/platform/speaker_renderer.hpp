// Turns the speaker's timeline of port and timer changes into 48 kHz samples: the timer's square
// wave and the data line as band-limited steps at their exact sub-sample times, then a DC
// blocker, a high-pass near 100 Hz and a low-pass near 10 kHz. Portable; every audio output
// renders through it, so the sound card and a WAV file hear the same thing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/audio_filter.hpp"
#include "platform/speaker.hpp"

namespace zuduzer {

inline constexpr int kAudioSampleRate = 48000;

// Works on a sample clock: a change is placed at a fractional sample position, and Render hands
// out the next samples in order. A step at position p shapes the samples p - kStepHalfWidth to
// p + kStepHalfWidth, so every change before next + count + kStepHalfWidth must be applied
// before count samples are rendered.
class SpeakerRenderer {
 public:
  static constexpr int kStepHalfWidth = 16;

  SpeakerRenderer();

  // The speaker takes state from sample position `at`. A position that lies before what is
  // already rendered (a late change) is moved to the earliest position still open.
  void Change(double at, const SpeakerState& state);

  // Writes the next out.size() samples (about -1 to 1).
  void Render(std::span<float> out);

  int64_t NextSample() const { return next_; }
  // How many samples may be rendered before a change at position `at` is applied.
  int64_t SamplesSafeBefore(double at) const;

 private:
  static constexpr int kRingSize = 8192;  // a power of two
  static constexpr int kMaxChunk = kRingSize - 4 * kStepHalfWidth;

  void RenderChunk(float* out, int count);
  // Emits the timer's square-wave edges that lie before position `until`.
  void AdvanceTimerTo(double until);
  void RestartTimer(double at, uint32_t divisor);
  double SpeakerLevel() const;
  void SetLevel(double at, double level);
  void AddStep(double at, double height);
  double StepShape(double x) const;  // band-limited unit step, 0 before -16, 1 after 16

  std::vector<double> stepTable_;
  std::vector<double> residual_;  // ring: the shaped part of each step, by sample
  std::vector<double> settled_;   // ring: the whole height of each step, from its last sample on
  int64_t next_ = 0;              // the next sample to render
  double openFrom_ = 0;           // the earliest position a change may take
  double level_ = 0;              // the speaker's level at openFrom_ (0 or 1, or a mean)
  double settledLevel_ = 0;       // the settled level at next_

  // Timer channel 2 and port 61h.
  SpeakerState state_;
  bool timerCounting_ = false;
  bool timerHigh_ = true;
  uint32_t timerDivisor_ = 65536;
  uint32_t pendingDivisor_ = 0;  // loaded at the end of the current half-cycle
  double nextEdge_ = 0;

  // The filters, all on doubles.
  double dcIn_ = 0, dcOut_ = 0;
  ButterworthSection highPass_;
  ButterworthSection lowPass_;
};

// A SpeakerRenderer on the platform's time cursor: event times in microseconds from `originUs`
// map to sample positions at 48 kHz, and the samples are handed in order to `sink`. Rendering
// is a function of the timeline alone, so the same events give the same samples.
class TimelineRenderer {
 public:
  using Sink = std::function<void(std::span<const float>)>;
  TimelineRenderer(uint64_t originUs, Sink sink);

  void OnSpeakerChange(uint64_t timeUs, const SpeakerState& state);
  // Renders everything up to time endUs (the end of the recording).
  void FinishAt(uint64_t endUs);

  double PositionOf(uint64_t timeUs) const;

 private:
  void RenderSamples(int64_t count);

  uint64_t originUs_;
  Sink sink_;
  SpeakerRenderer renderer_;
  std::vector<float> buffer_;
};

// Renders a whole timeline from originUs to endUs into samples (for tests and tools).
struct TimedSpeakerState {
  uint64_t timeUs;
  SpeakerState state;
};
std::vector<float> RenderTimeline(std::span<const TimedSpeakerState> events, uint64_t originUs,
                                  uint64_t endUs);

// The sound of one-bit samples (0 or 1) played on the data line at bitsPerSecond, each write
// stamped on a whole microsecond of the time cursor as the speech's are, then tailUs of quiet:
// what the tools that make and judge the voice listen to.
std::vector<float> RenderDataLine(std::span<const uint8_t> bits, double bitsPerSecond,
                                  uint64_t tailUs);

}  // namespace zuduzer
