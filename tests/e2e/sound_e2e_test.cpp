// The real binary recording its sound: a recording that cannot be written leaves the panel
// running and is told once the terminal is the user's again.
#include <gtest/gtest.h>

#include <string>

#include "e2e/flows.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer::e2e {
namespace {

TEST(SoundE2E, RecordingToAFullDeviceIsToldAtTheEnd) {
  fake::TempDir dir;
  TerminalSession term({"--audio=wav:/dev/full"}, dir.Path());
  ASSERT_TRUE(PressEnterAt(term, kStartPrompt)) << term.RawOutput();
  ASSERT_TRUE(term.WaitForText(3, 11, "ZUDUZER ALARM", 60000)) << ScreenText(term);
  EXPECT_EQ(term.WaitExit(kGenerousMs), 0);
  const std::string& raw = term.RawOutput();
  size_t told = raw.find("zuduzer: the sound recording to /dev/full stopped after 0.0 s of sound");
  ASSERT_NE(told, std::string::npos) << raw;
  EXPECT_GT(told, raw.rfind("\x1b[?25h")) << "told before the terminal was restored";
}

}  // namespace
}  // namespace zuduzer::e2e
