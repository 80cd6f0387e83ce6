#include "platform/linux/audio_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/linux/alsa_messages.hpp"
#include "platform/linux/sdl_calls.hpp"
#include "platform/log.hpp"
#include "platform/machine_time.hpp"
#include "platform/sound_card_feed.hpp"
#include "platform/speaker_renderer.hpp"
#include "platform/wav_format.hpp"

namespace zuduzer {
namespace {

class SilentOutput : public AudioOutput {
 public:
  void OnSpeakerChange(uint64_t, const SpeakerState&) override {}
};

// Writes all of bytes at offset `at` (or at the file's position when at is -1); the count
// written, with errno set when short.
size_t WriteAll(int fd, const uint8_t* bytes, size_t size, off_t at = -1) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = at < 0 ? write(fd, bytes + done, size - done)
                       : pwrite(fd, bytes + done, size - done, at + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      break;
    }
    done += size_t(n);
  }
  return done;
}

// --- WAV file: rendered on the program thread, a function of the event timeline alone. ---

// A write that fails (a full disk) ends the recording there: what reached the file stays a
// valid WAV file whose header says how much it holds, the log says what happened, and the run
// goes on without sound.
class WavOutput : public AudioOutput {
 public:
  static constexpr size_t kFlushBytes = size_t{64} << 10;  // about 0.7 s of sound

  WavOutput(int fd, std::string path, uint64_t originUs, Clock& clock)
      : fd_(fd),
        path_(std::move(path)),
        clock_(clock),
        renderer_(originUs, [this](std::span<const float> s) { Write(s); }) {
    struct stat info {};
    seekable_ = fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
    auto header = WavHeader(kAudioSampleRate, 0);
    headerWritten_ = WriteAll(fd_, header.data(), header.size()) == header.size();
    if (!headerWritten_) Stop(errno);
  }
  ~WavOutput() override { Close(); }

  void OnSpeakerChange(uint64_t timeUs, const SpeakerState& state) override {
    if (recording_) renderer_.OnSpeakerChange(timeUs, state);
  }

  void Close() override {
    if (fd_ < 0) return;
    if (recording_) {
      renderer_.FinishAt(clock_.NowUs());
      Flush();
    }
    // The header is rewritten in place, which needs no new space on the disk; a file that never
    // got its header keeps what it has.
    if (headerWritten_ && seekable_) {
      auto header = WavHeader(kAudioSampleRate, dataBytes_);
      if (WriteAll(fd_, header.data(), header.size(), 0) < header.size()) Stop(errno);
    }
    if (close(fd_) != 0) Stop(errno);
    fd_ = -1;
  }

  std::string Failure() const override { return failure_; }

 private:
  void Write(std::span<const float> samples) {
    if (!recording_) return;
    AppendPcm16(samples, pending_);
    if (pending_.size() >= kFlushBytes) Flush();
  }

  void Flush() {
    size_t written = WriteAll(fd_, pending_.data(), pending_.size());
    int error = errno;
    dataBytes_ += written & ~size_t{1};
    if (written < pending_.size()) {
      // Half a sample at the end is cut off, so that the data holds whole samples.
      if ((written & 1) != 0 && seekable_) {
        [[maybe_unused]] int ignored = ftruncate(fd_, off_t(kWavHeaderBytes + dataBytes_));
      }
      Stop(error);
    }
    pending_.clear();
  }

  // Ends the recording (the first failure is the one told) and says so in the log.
  void Stop(int error) {
    if (failure_.empty()) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.1f",
                    double(dataBytes_) / 2 / double(kAudioSampleRate));
      failure_ = "the sound recording to " + path_ + " stopped after " + seconds +
                 " s of sound: " + std::strerror(error);
      LogLine("zuduzer: " + failure_ + "; the panel runs on", LogPriority::Warning);
    }
    recording_ = false;
  }

  int fd_;
  std::string path_;
  Clock& clock_;
  TimelineRenderer renderer_;
  bool seekable_ = false;
  bool recording_ = true;
  bool headerWritten_ = false;
  std::vector<uint8_t> pending_;
  uint64_t dataBytes_ = 0;  // on the disk
  std::string failure_;
};

// --- The sound card through SDL2. ---

// Events are stamped on the platform's time cursor; the callback renders them on the card's own
// sample clock, which SoundCardFeed keeps a constant lag behind the cursor, measured against the
// system's steady clock.
class SdlOutput : public AudioOutput {
 public:
  static constexpr double kMinLagUs = 20000;  // from an event to its render
  static constexpr int kDeviceSamples = 256;  // 5.3 ms per callback

  explicit SdlOutput(Clock& clock) : clock_(clock) {}
  ~SdlOutput() override { Close(); }

  // why: SDL's reason when no device can be opened, or why SDL itself cannot be.
  bool Open(std::string& why) {
    if (!LoadSdl(why)) return false;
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
    anchorMonotonicUs_ = MonotonicNowUs();
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      why = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    // Changes must be queued before the callback that renders them: two callbacks' worth.
    lagUs_ = std::max(kMinLagUs, 2e6 * have.samples / have.freq + 2000);
    feed_ = std::make_unique<SoundCardFeed>(lagUs_);
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void OnSpeakerChange(uint64_t timeUs, const SpeakerState& state) override {
    feed_->Push(timeUs, state);
  }

  void Close() override {
    if (device_ == 0) return;
    // Let the last sound play out (bounded, in case the device has stalled).
    double endUs = double(clock_.NowUs()) + lagUs_ + 20000;
    const uint64_t deadlineUs = MonotonicNowUs() + 300000;
    while (feed_->RenderedUs() < endUs && MonotonicNowUs() < deadlineUs) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    TellAlsaMessages();
    if (feed_->Dropped() > 0) {
      LogLine("zuduzer: the sound card fell behind: " + std::to_string(feed_->Dropped()) +
                  " speaker changes dropped",
              LogPriority::Warning);
    }
  }

 private:
  static void Callback(void* self, Uint8* stream, int bytes) {
    auto* out = reinterpret_cast<float*>(stream);
    int count = bytes / int(sizeof(float));
    auto* output = static_cast<SdlOutput*>(self);
    for (int done = 0; done < count;) {
      int n = std::min(count - done, 1024);
      output->feed_->Fill(output->NowUs(), std::span<float>(out + done, size_t(n)));
      done += n;
    }
  }

  // The moment now on the time cursor's scale, by the machine's monotonic time.
  double NowUs() const {
    return double(anchorCursorUs_) + double(MonotonicNowUs() - anchorMonotonicUs_);
  }

  Clock& clock_;
  SDL_AudioDeviceID device_ = 0;
  uint64_t anchorCursorUs_ = 0;
  uint64_t anchorMonotonicUs_ = 0;
  double lagUs_ = kMinLagUs;
  std::unique_ptr<SoundCardFeed> feed_;
};

}  // namespace

bool CheckAudioChoice(std::string_view choice, std::string& why) {
  if (choice.empty() || choice == "card" || choice == "none") return true;
  if (choice.starts_with("wav:")) {
    if (choice.size() > 4) return true;
    why = "needs a file name (wav:FILE)";
    return false;
  }
  why = "unknown audio output \"" + std::string(choice) + "\" (use card, none or wav:FILE)";
  return false;
}

std::unique_ptr<AudioOutput> MakeAudioOutput(const std::string& choice, Clock& clock,
                                             std::string& error, std::string* silentWhy) {
  error.clear();
  if (!CheckAudioChoice(choice, error)) return nullptr;
  if (choice.empty() || choice == "card") {
    auto card = std::make_unique<SdlOutput>(clock);
    std::string why;
    SendAlsaMessagesToLog();
    const bool opened = card->Open(why);
    TellAlsaMessages();
    if (opened) return card;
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
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      error = "cannot create " + path + ": " + std::strerror(errno);
      return nullptr;
    }
    return std::make_unique<WavOutput>(fd, path, clock.NowUs(), clock);
  }
  return nullptr;  // CheckAudioChoice has refused it
}

}  // namespace zuduzer
