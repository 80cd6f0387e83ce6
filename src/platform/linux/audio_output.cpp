#include "platform/linux/audio_output.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/speaker_renderer.hpp"

namespace zuduzer {
namespace {

class SilentOutput : public AudioOutput {
 public:
  void OnSpeakerChange(uint64_t, const SpeakerState&) override {}
};

// --- WAV file: rendered on the program thread, a function of the event timeline alone. ---

class WavOutput : public AudioOutput {
 public:
  WavOutput(std::FILE* file, uint64_t originUs, Clock& clock)
      : file_(file),
        clock_(clock),
        renderer_(originUs, [this](std::span<const float> s) { Write(s); }) {
    WriteHeader();
  }
  ~WavOutput() override { Close(); }

  void OnSpeakerChange(uint64_t timeUs, const SpeakerState& state) override {
    if (file_ != nullptr) renderer_.OnSpeakerChange(timeUs, state);
  }

  void Close() override {
    if (file_ == nullptr) return;
    renderer_.FinishAt(clock_.NowUs());
    std::fflush(file_);
    if (std::fseek(file_, 0, SEEK_SET) == 0) WriteHeader();
    std::fclose(file_);
    file_ = nullptr;
  }

 private:
  void Write(std::span<const float> samples) {
    pcm_.resize(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
      auto v = static_cast<int16_t>(std::lround(samples[i] * 32767.0f));
      pcm_[2 * i] = static_cast<uint8_t>(v & 0xFF);
      pcm_[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
    std::fwrite(pcm_.data(), 1, pcm_.size(), file_);
    dataBytes_ += pcm_.size();
  }

  void WriteHeader() {
    // A file past 4 GiB (about 12 hours) keeps the largest sizes the header can hold.
    auto data = static_cast<uint32_t>(std::min<uint64_t>(dataBytes_, 0xFFFFFFFFull - 36));
    uint8_t h[44];
    auto put32 = [&h](int at, uint32_t v) {
      for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto put16 = [&h](int at, uint16_t v) {
      h[at] = static_cast<uint8_t>(v);
      h[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    std::memcpy(h, "RIFF", 4);
    put32(4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);  // PCM
    put16(22, 1);  // mono
    put32(24, kAudioSampleRate);
    put32(28, kAudioSampleRate * 2);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(40, data);
    std::fwrite(h, 1, sizeof h, file_);
  }

  std::FILE* file_;
  Clock& clock_;
  TimelineRenderer renderer_;
  std::vector<uint8_t> pcm_;
  uint64_t dataBytes_ = 0;
};

// --- The sound card through SDL2. ---

// Single producer (the program thread), single consumer (the audio callback), no locks and no
// allocation per change: the speech writes the port some 38000 times a second.
class ChangeQueue {
 public:
  struct Change {
    uint64_t timeUs;
    SpeakerState state;
  };

  bool Push(const Change& c) {
    uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= kSize) return false;  // full: dropped
    slots_[tail & (kSize - 1)] = c;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  const Change* Front() const {
    uint64_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[head & (kSize - 1)];
  }
  void Pop() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

 private:
  static constexpr uint64_t kSize = 1 << 18;  // about 7 s of speech
  std::vector<Change> slots_ = std::vector<Change>(kSize);
  std::atomic<uint64_t> head_{0};
  std::atomic<uint64_t> tail_{0};
};

// Events are stamped on the platform's time cursor; a sample plays a constant lag after the
// moment it stands for. The callback measures that lag against the system's steady clock and
// bends its sample clock by at most 0.1 % to hold it, so the card's own clock drift never adds
// up over a long run.
class SdlOutput : public AudioOutput {
 public:
  static constexpr double kMinLagUs = 20000;   // from an event to its render
  static constexpr double kResyncUs = 200000;  // a stall this long jumps instead of bending
  static constexpr int kDeviceSamples = 256;   // 5.3 ms per callback

  explicit SdlOutput(Clock& clock) : clock_(clock) {}
  ~SdlOutput() override { Close(); }

  // why: SDL's reason when no device can be opened.
  bool Open(std::string& why) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      why = SDL_GetError();
      return false;
    }
    SDL_AudioSpec want{};
    want.freq = kAudioSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = kDeviceSamples;
    want.callback = &SdlOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    anchorCursorUs_ = clock_.NowUs();
    anchorWall_ = std::chrono::steady_clock::now();
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      why = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    // Changes must be queued before the callback that renders them: two callbacks' worth.
    lagUs_ = std::max(kMinLagUs, 2e6 * have.samples / have.freq + 2000);
    lagAverageUs_ = lagUs_;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void OnSpeakerChange(uint64_t timeUs, const SpeakerState& state) override {
    queue_.Push({timeUs, state});
  }

  void Close() override {
    if (device_ == 0) return;
    // Let the last sound play out (bounded, in case the device has stalled).
    double endUs = double(clock_.NowUs()) + lagUs_ + 20000;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (renderedUs_.load() < endUs && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  static void Callback(void* self, Uint8* stream, int bytes) {
    auto* out = reinterpret_cast<float*>(stream);
    int count = bytes / int(sizeof(float));
    auto* output = static_cast<SdlOutput*>(self);
    for (int done = 0; done < count;) {
      int n = std::min(count - done, 1024);
      output->Fill(std::span<float>(out + done, size_t(n)));
      done += n;
    }
  }

  void Fill(std::span<float> out) {
    std::chrono::duration<double, std::micro> since =
        std::chrono::steady_clock::now() - anchorWall_;
    double wallUs = double(anchorCursorUs_) + since.count();
    double lag = wallUs - renderUs_;
    if (!started_ || std::abs(lag - lagUs_) > kResyncUs) {
      renderUs_ = wallUs - lagUs_;
      lagAverageUs_ = lagUs_;
      started_ = true;
      lag = lagUs_;
    }
    double blockSeconds = double(out.size()) / kAudioSampleRate;
    lagAverageUs_ += (lag - lagAverageUs_) * std::min(1.0, blockSeconds / 1.0);
    double bend = std::clamp((lagAverageUs_ - lagUs_) / 10e6, -1e-3, 1e-3);
    double usPerSample = 1e6 / kAudioSampleRate * (1 + bend);

    double horizon = renderUs_ + double(out.size() + SpeakerRenderer::kStepHalfWidth) * usPerSample;
    int64_t first = renderer_.NextSample();
    for (const ChangeQueue::Change* c = queue_.Front(); c != nullptr && double(c->timeUs) < horizon;
         c = queue_.Front()) {
      renderer_.Change(double(first) + (double(c->timeUs) - renderUs_) / usPerSample, c->state);
      queue_.Pop();
    }
    renderer_.Render(out);
    renderUs_ += double(out.size()) * usPerSample;
    renderedUs_.store(renderUs_);
  }

  Clock& clock_;
  SDL_AudioDeviceID device_ = 0;
  ChangeQueue queue_;
  uint64_t anchorCursorUs_ = 0;
  std::chrono::steady_clock::time_point anchorWall_;
  std::atomic<double> renderedUs_{0};
  // The callback's own.
  SpeakerRenderer renderer_;
  bool started_ = false;
  double renderUs_ = 0;
  double lagUs_ = kMinLagUs;
  double lagAverageUs_ = kMinLagUs;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeAudioOutput(const std::string& choice, Clock& clock,
                                             std::string& error, std::string* silentWhy) {
  error.clear();
  if (choice.empty() || choice == "card") {
    auto card = std::make_unique<SdlOutput>(clock);
    std::string why;
    if (card->Open(why)) return card;
    why = "no sound device can be opened" + (why.empty() ? "" : " (" + why + ")");
    if (choice == "card") {
      error = why;
      return nullptr;
    }
    if (silentWhy != nullptr) *silentWhy = why;
    return std::make_unique<SilentOutput>();
  }
  if (choice == "none") return std::make_unique<SilentOutput>();
  if (choice.starts_with("wav:")) {
    std::string path = choice.substr(4);
    if (path.empty()) {
      error = "--audio=wav: needs a file name";
      return nullptr;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      error = "cannot create " + path + ": " + std::strerror(errno);
      return nullptr;
    }
    return std::make_unique<WavOutput>(file, clock.NowUs(), clock);
  }
  error = "unknown audio output \"" + choice + "\" (use card, none or wav:FILE)";
  return nullptr;
}

}  // namespace zuduzer
