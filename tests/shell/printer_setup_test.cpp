#include "shell/private/shell.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_platform.hpp"

namespace zuduzer {
namespace {

constexpr uint8_t kLightRedOnRed = 0x4C;  // 12 on 4

// The dialogue a prompt belongs to, named by its title line.
std::string OpenDialogue(const fake::FakePlatform& fake) {
  if (fake.Text(4, 3, 31) == "SORRY,Only LPT1: Supported (CK)") return "SORRY";
  return fake.Text(12, 11, 55);
}

TEST(RunPrinterSetup, OutcomesOfTheTwoPrinterTests) {
  const std::string setup = "******************** PRINTER SETUP ********************";
  const std::string error = "******************** PRINTER ERROR ********************";
  struct Case {
    const char* name;
    int16_t printerOn;
    std::deque<int> results;
    std::vector<std::string> dialogues;
    int16_t printerOnAfter;
    uint8_t printerAvailableAfter;
    size_t printedLines;
  };
  const Case cases[] = {
      {"printing not configured", 0, {}, {}, 0, 1, 0},
      {"first test passes", 1, {}, {setup}, 1, 1, 11},
      {"second test passes", 1, {io::kDeviceNotReady}, {setup, error}, 1, 1, 11},
      {"both fail",
       1,
       {io::kDeviceNotReady, io::kPrinterNoPaper},
       {setup, error, "SORRY"},
       0,
       0,
       0},
  };
  for (const Case& c : cases) {
    fake::Fixture f;
    f.ctx.settings.printerOn = c.printerOn;
    f.ctx.settings.fileOn = 1;
    f.ctx.run = {ComboMode, 1, 1, 1};
    f.fake.printer.results = c.results;
    std::vector<std::string> dialogues;
    std::string lastTry;
    uint8_t lastTryAttr = 0;
    f.fake.keyboard.onIdle = [&] {
      dialogues.push_back(OpenDialogue(f.fake));
      if (dialogues.back() == error) {
        lastTry = f.fake.Text(35, 12, 9);
        lastTryAttr = f.fake.Attr(35, 12);
      }
      f.fake.keyboard.Type("\r");
    };
    RunPrinterSetup(f.ctx);

    EXPECT_EQ(dialogues, c.dialogues) << c.name;
    EXPECT_EQ(f.ctx.settings.printerOn, c.printerOnAfter) << c.name;
    EXPECT_EQ(f.ctx.run.printerAvailable, c.printerAvailableAfter) << c.name;
    EXPECT_EQ(f.fake.printer.lines.size(), c.printedLines) << c.name;
    EXPECT_EQ(f.ctx.settings.fileOn, 1) << c.name;
    EXPECT_EQ(f.fake.Text(12, 11, 55), std::string(55, ' ')) << c.name << ": windows closed";
    if (c.dialogues.size() > 1) {
      EXPECT_EQ(lastTry, "LAST TRY!") << c.name;
      EXPECT_EQ(lastTryAttr, 0xCE) << c.name;
    }
    if (c.printerOnAfter == 0 && c.printerOn == 1) {
      EXPECT_EQ(f.fake.Text(63, 23, 16), "Printer Mode OFF") << c.name;
      EXPECT_EQ(f.fake.Attr(63, 23), kLightRedOnRed) << c.name;
      EXPECT_EQ(f.fake.Text(34, 1, 1), "P") << c.name;
      EXPECT_EQ(f.fake.Attr(34, 1), kLightRedOnRed) << c.name;
    } else {
      EXPECT_EQ(f.fake.Text(63, 23, 16), std::string(16, ' ')) << c.name;
    }
  }
}

TEST(RunPrinterSetup, FirstDialogueWaitsForEnterBeforeTesting) {
  fake::Fixture f;
  f.ctx.settings.printerOn = 1;
  std::vector<std::string> screen;
  size_t printedAtPrompt = 99;
  f.fake.keyboard.onIdle = [&] {
    for (int row = 10; row <= 15; ++row) screen.push_back(f.fake.Text(10, row, 61));
    printedAtPrompt = f.fake.printer.lines.size();
    f.fake.keyboard.Type("\r");
  };
  RunPrinterSetup(f.ctx);
  ASSERT_EQ(screen.size(), 6u);
  EXPECT_EQ(screen[0], "\xD6" + std::string(59, '\xC4') + "\xB7");
  EXPECT_EQ(screen[3].substr(2, 55), "        Please Turn on Printer and Align Paper!        ");
  EXPECT_EQ(screen[4].substr(2, 55), "********************* PRESS ENTER *********************");
  EXPECT_EQ(printedAtPrompt, 0u);
  EXPECT_EQ(f.ctx.flags.printerReady, 1);
}

}  // namespace
}  // namespace zuduzer
