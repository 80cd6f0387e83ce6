#include "platform/linux/audio_output.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "fakes/fake_platform.hpp"
#include "platform/speaker_renderer.hpp"
#include "platform/wav_format.hpp"

namespace zuduzer {
namespace {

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
