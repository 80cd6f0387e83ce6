// The speaker renderer's processor use at 48 kHz, and how long the effects last once rendered
// against their nominal lengths.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "fakes/fake_platform.hpp"
#include "platform/speaker_renderer.hpp"
#include "sound/effects.hpp"

namespace zuduzer {
namespace {

using Seconds = std::chrono::duration<double>;

// Renders one second of audio per iteration in 5.3 ms blocks, as the sound card asks for it,
// with `setup` placing the changes of that second. Reports the share of one core.
template <typename Setup>
void RenderSecond(benchmark::State& state, Setup setup) {
  SpeakerRenderer renderer;
  std::vector<float> block(256);
  double seconds = 0;
  int64_t audioSeconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    int64_t first = renderer.NextSample();
    setup(renderer, double(first));
    for (int i = 0; i < kAudioSampleRate / 256; ++i) renderer.Render(block);
    benchmark::DoNotOptimize(block.data());
    seconds += Seconds(std::chrono::steady_clock::now() - t0).count();
    audioSeconds += 1;
  }
  // Each second is rendered in full (187 blocks of 256 samples, 47872 samples).
  state.counters["core_pct"] = 100 * seconds / (double(audioSeconds) * 47872.0 / kAudioSampleRate);
}

void BM_RenderTone(benchmark::State& state) {
  bool started = false;
  int hz = static_cast<int>(state.range(0));
  RenderSecond(state, [&](SpeakerRenderer& r, double at) {
    if (started) return;
    r.Change(at, SpeakerState{3, kTimerHz / static_cast<uint32_t>(hz)});
    started = true;
  });
}
BENCHMARK(BM_RenderTone)->Arg(37)->Arg(1000)->Arg(12000)->Arg(16000);

void BM_RenderSilence(benchmark::State& state) {
  RenderSecond(state, [](SpeakerRenderer&, double) {});
}
BENCHMARK(BM_RenderSilence);

// The speech: the data line written 38000 times a second with noise-like bits (the worst
// case), handed to the renderer block by block as the sound card callback does.
void BM_RenderDataLine(benchmark::State& state) {
  SpeakerRenderer renderer;
  std::mt19937 random(1);
  std::vector<float> block(256);
  const double bitsPerSample = 38000.0 / kAudioSampleRate;
  double seconds = 0;
  int64_t blocks = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < kAudioSampleRate / 256; ++b) {
      double start = double(renderer.NextSample());
      for (double at = start; at < start + 256; at += 1 / bitsPerSample) {
        renderer.Change(at, SpeakerState{static_cast<uint8_t>((random() & 1) * 2), 0});
      }
      renderer.Render(block);
      benchmark::DoNotOptimize(block.data());
      ++blocks;
    }
    seconds += Seconds(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["core_pct"] = 100 * seconds / (double(blocks) * 256 / kAudioSampleRate);
}
BENCHMARK(BM_RenderDataLine);

// A stand-in for the platform's clock: the steady clock, and waits that sleep to deadlines on
// a time cursor.
class SteadyClock : public Clock {
 public:
  uint64_t NowUs() override {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count());
  }
  void DelayMs(int n) override {
    cursorUs_ += uint64_t(std::max(n, 0)) * 1000;  // a late wake-up is not carried forward
    std::this_thread::sleep_until(start_ + std::chrono::microseconds(cursorUs_));
  }
  void SpendUs(double) override {}
  uint32_t BiosTicks() override { return 0; }
  LocalDateTime LocalNow() override { return {}; }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  uint64_t cursorUs_ = 0;
};

struct Effect {
  const char* name;
  void (*sound)(Context&);
  double nominalMs;  // from the first tone to the speaker falling silent
};
const Effect kEffects[] = {
    {"Havic", HavicSound, 636}, {"ConLow", ConLowSound, 384}, {"Drill", DrillSound, 700},
    {"Extra", ExtraSound, 400}, {"Mach", MachSound, 270},     {"LowBuzz", LowBuzz, 250},
    {"Warble", Warble, 300},    {"Chirp", Chirp, 200},
};

// Rendered from the virtual timeline: the start and end of the sound in the samples, found by
// the sample-to-sample change, which leaves out the speaker's slow settling.
void BM_RenderedEffectLength(benchmark::State& state) {
  const Effect& e = kEffects[state.range(0)];
  state.SetLabel(e.name);
  double lengthMs = 0;
  for (auto _ : state) {
    fake::Fixture f;
    f.fake.clock.DelayMs(50);
    e.sound(f.ctx);
    std::vector<TimedSpeakerState> timeline;
    for (const auto& ev : f.fake.speakerLog.events) timeline.push_back({ev.timeUs, ev.state});
    std::vector<float> s = RenderTimeline(timeline, 0, f.fake.clock.NowUs() + 50000);
    std::vector<float> change(s.size());
    float peak = 0;
    for (size_t i = 1; i < s.size(); ++i) {
      change[i] = std::abs(s[i] - s[i - 1]);
      peak = std::max(peak, change[i]);
    }
    size_t first = 0, last = s.size() - 1;
    while (change[first] < 0.05f * peak) ++first;
    while (change[last] < 0.05f * peak) --last;
    lengthMs = double(last - first) * 1000 / kAudioSampleRate;
  }
  state.counters["rendered_ms"] = lengthMs;
  state.counters["error_ms"] = lengthMs - e.nominalMs;
}
BENCHMARK(BM_RenderedEffectLength)->DenseRange(0, 7)->Iterations(3);

// Played in real time on the steady-clock stand-in: the span of the stamped timeline.
void BM_RealTimeEffectLength(benchmark::State& state) {
  const Effect& e = kEffects[state.range(0)];
  state.SetLabel(e.name);
  double worst = 0;
  for (auto _ : state) {
    fake::FakePlatform fp;
    SteadyClock clock;
    fake::RecordingSpeaker log;
    Speaker speaker(clock, log);
    Platform p{clock,    fp.console, fp.keyboard, speaker,
               fp.files, fp.printer, fp.gamePort, NoSupervisor()};
    Context ctx(p);
    e.sound(ctx);
    uint64_t silentAt = log.events.back().timeUs;
    for (size_t i = log.events.size(); i-- > 0;) {
      if ((log.events[i].state.port61 & 3) == 3) break;
      silentAt = log.events[i].timeUs;
    }
    double ms = double(silentAt - log.events.front().timeUs) / 1000;
    if (std::abs(ms - e.nominalMs) > std::abs(worst)) worst = ms - e.nominalMs;
  }
  state.counters["worst_error_ms"] = worst;
}
BENCHMARK(BM_RealTimeEffectLength)->DenseRange(0, 7)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace zuduzer

BENCHMARK_MAIN();
