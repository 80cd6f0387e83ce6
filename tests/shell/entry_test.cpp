#include "shell/entry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_platform.hpp"

namespace zuduzer {
namespace {

TEST(Entry, StartUpPromptsForEnterThenShowsTheWorkingLine) {
  fake::Fixture f;
  std::string prompt;
  uint8_t promptAttr = 0;
  uint64_t promptAtUs = 0;
  f.fake.keyboard.onIdle = [&] {
    if (!prompt.empty()) return;
    prompt = f.fake.Text(1, 24, 17);
    promptAttr = f.fake.Attr(1, 24);
    promptAtUs = f.fake.clock.NowUs();
    f.fake.keyboard.Type("\r");
  };
  EXPECT_EQ(RunProgram(f.ctx, {}), 0);
  EXPECT_EQ(prompt, "<< Press ENTER >>");
  EXPECT_EQ(promptAttr, 0x89);
  // Four low buzzes of 300 ms and the 100 ms pause come before the prompt.
  EXPECT_EQ(promptAtUs, 1300u * 1000);
  EXPECT_EQ(f.ctx.flags.usageWanted, 1);
}

// Which command lines run the speech set-up phase (it leaves the blank screen in slot 1) and
// which end on the usage screen.
TEST(Entry, CommandLineDecidesTheSpeechPhaseAndTheUsageScreen) {
  struct Case {
    std::vector<std::string> words;
    bool speechPhase;
    bool usage;
  };
  const Case cases[] = {
      {{}, false, true},
      {{"help"}, true, true},
      {{"DEMO1"}, true, true},
      {{"HELP", "MENU"}, false, true},
      {{"demo", "extra"}, true, false},
  };
  for (const Case& c : cases) {
    fake::Fixture f;
    std::string words;
    for (const std::string& w : c.words) words += w + " ";
    // Enter for every prompt; one Q once the panel is scanning.
    bool quit = false;
    f.fake.keyboard.onIdle = [&] {
      if (quit) return;
      quit = f.ctx.windows.SlotSaved(ScreenSlot::Panel);
      f.fake.keyboard.Type(quit ? "Q" : "\r");
    };
    EXPECT_EQ(RunProgram(f.ctx, c.words), 0) << words;
    EXPECT_EQ(f.ctx.windows.SlotSaved(ScreenSlot::Blank), c.speechPhase) << words;
    EXPECT_EQ(f.fake.Text(3, 11, 13) == "ZUDUZER ALARM", c.usage) << words;
    EXPECT_EQ(f.ctx.flags.demoMode, c.usage ? 0 : 1) << words;
  }
}

}  // namespace
}  // namespace zuduzer
