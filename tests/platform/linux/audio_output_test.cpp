#include "platform/linux/audio_output.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "fakes/fake_platform.hpp"
#include "platform/speaker_renderer.hpp"
#include "platform/wav_format.hpp"
#include "threaded.hpp"

namespace zuduzer {
namespace {

ZUDUZER_THREADED_SUITE(AudioOutput);

using ::testing::HasSubstr;

// Records seconds of a 1000 Hz tone to the file; the output's failure and what it logged.
struct Recorded {
  std::string failure, log;
};
Recorded RecordTone(const std::string& path, int seconds) {
  fake::FakeClock clock;
  std::string error;
  ::testing::internal::CaptureStderr();
  std::unique_ptr<AudioOutput> out = MakeAudioOutput("wav:" + path, clock, error);
  EXPECT_NE(out, nullptr) << error;
  if (out == nullptr) return {error, ::testing::internal::GetCapturedStderr()};
  Speaker speaker(clock, *out);
  speaker.Tone(1000);
  clock.DelayMs(seconds * 1000);
  speaker.ToneOff();  // the run goes on past the failure
  out->Close();
  return {out->Failure(), ::testing::internal::GetCapturedStderr()};
}

// A limit on the size of the files this process writes stands in for a disk that fills up:
// a write past it fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, SIG_DFL);
  }

 private:
  rlimit old_{};
};

TEST(AudioOutput, SpecsAndTheirErrors) {
  fake::FakeClock clock;
  std::string error;
  EXPECT_NE(MakeAudioOutput("none", clock, error), nullptr);
  EXPECT_EQ(error, "");
  EXPECT_EQ(MakeAudioOutput("wav:", clock, error), nullptr);
  EXPECT_NE(error, "");
  EXPECT_EQ(MakeAudioOutput("wav:/nonexistent-dir/x.wav", clock, error), nullptr);
  EXPECT_NE(error.find("/nonexistent-dir/x.wav"), std::string::npos);
  EXPECT_EQ(MakeAudioOutput("speakers", clock, error), nullptr);
  EXPECT_NE(error, "");
}

// The default output, the sound card, opened with SDL's audio driver of the given name.
std::unique_ptr<AudioOutput> OpenSoundCard(const char* driver, Clock& clock) {
  const char* before = std::getenv("SDL_AUDIODRIVER");
  std::string saved = before ? before : "";
  setenv("SDL_AUDIODRIVER", driver, 1);
  std::string error;
  auto out = MakeAudioOutput("", clock, error);
  EXPECT_EQ(error, "");
  if (before) {
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  } else {
    unsetenv("SDL_AUDIODRIVER");
  }
  return out;
}

TEST(AudioOutput, NoSoundDeviceRunsSilent) {
  fake::FakeClock clock;
  auto out = OpenSoundCard("no-such-driver", clock);
  ASSERT_NE(out, nullptr);
  Speaker speaker(clock, *out);
  speaker.Tone(440);
  clock.DelayMs(10);
  speaker.ToneOff();
  out->Close();
  EXPECT_EQ(clock.NowUs(), 10000u);
}

// The sound card path on SDL's device that plays in real time without a card: the callback
// renders while the program pushes speech far ahead of real time, and Close waits for the
// sound to play out only so long.
TEST(AudioOutput, SoundCardClosesInBoundedTime) {
  fake::FakeClock clock;
  auto out = OpenSoundCard("dummy", clock);
  ASSERT_NE(out, nullptr);
  Speaker speaker(clock, *out);
  for (int i = 0; i < 20000; ++i) {
    speaker.WritePort61(static_cast<uint8_t>((i & 1) * 2));
    clock.SpendUs(26);
  }
  auto start = std::chrono::steady_clock::now();
  out->Close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(out->Failure(), "");
}

TEST(WavOutput, RecordingOnAFullDeviceStopsWithAMessage) {
  Recorded r = RecordTone("/dev/full", 2);
  EXPECT_THAT(r.failure, HasSubstr("/dev/full"));
  EXPECT_THAT(r.failure, HasSubstr(std::strerror(ENOSPC)));
  EXPECT_THAT(r.log, HasSubstr(r.failure)) << "the log is told when it happens";
}

TEST(WavOutput, DiskFullMidwayLeavesAWholeFileOfWhatWasWritten) {
  fake::TempDir dir;
  Recorded whole = RecordTone((dir.Path() / "whole.wav").string(), 12);
  ASSERT_EQ(whole.failure, "");
  Recorded cut;
  {
    // Half a sample past a megabyte of sound.
    FileSizeLimit limit(kWavHeaderBytes + 1000001);
    cut = RecordTone((dir.Path() / "cut.wav").string(), 12);
  }
  EXPECT_THAT(cut.failure, HasSubstr("stopped after 10.4 s"));
  EXPECT_THAT(cut.log, HasSubstr(cut.failure));

  std::string wholeBytes = dir.Read("whole.wav"), cutBytes = dir.Read("cut.wav");
  ASSERT_EQ(cutBytes.size(), kWavHeaderBytes + 1000000);
  auto header = WavHeader(kAudioSampleRate, 1000000);
  EXPECT_EQ(cutBytes.substr(0, kWavHeaderBytes), std::string(header.begin(), header.end()));
  EXPECT_TRUE(cutBytes.compare(kWavHeaderBytes, std::string::npos, wholeBytes, kWavHeaderBytes,
                               1000000) == 0)
      << "the samples written differ from the same recording made in full";
}

}  // namespace
}  // namespace zuduzer
