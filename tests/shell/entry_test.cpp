#include "shell/entry.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zuduzer
