#include "shell/entry.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "context.hpp"
#include "fakes/fake_platform.hpp"
#include "platform/line_input.hpp"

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

bool Noted(const fake::Fixture& f, const std::string& line) {
  const auto& notes = f.fake.supervisor.notes;
  return std::find(notes.begin(), notes.end(), line) != notes.end();
}

// Unattended, every wait for Enter on the way in answers itself: with no data file but
// IOSET.DAT, ALARM reaches its scan loop with no key typed, each answered wait in the log; the
// supervisor hears of readiness only from the scan loop.
TEST(Entry, UnattendedAlarmReachesTheScanLoopWithNoKey) {
  fake::Fixture f;
  f.ctx.options.unattended = true;
  f.ctx.settings.printerOn = 1;
  f.fake.dir.Write("IOSET.DAT",
                   "10\r\n20\r\n30\r\n10\r\n20\r\n30\r\n10\r\n20\r\n30\r\n10\r\n"
                   "20\r\n30\r\n");
  bool quit = false;
  f.fake.keyboard.onIdle = [&] {
    if (quit || f.fake.supervisor.readyCount == 0) return;
    quit = true;
    f.fake.keyboard.Type("Q");
  };
  EXPECT_EQ(RunProgram(f.ctx, {"ALARM"}), 0);
  EXPECT_EQ(f.fake.supervisor.readyCount, 1);
  for (const char* wait :
       {"the start-up prompt", "the LEGEND.DAT error", "the SETUP.DAT error", "the ready box"}) {
    EXPECT_TRUE(Noted(f, std::string("unattended: answered ") + wait)) << wait;
  }
  EXPECT_TRUE(Noted(f, "ALARM: the scan loop runs"));
}

// The printer dialogue's three waits answer themselves too, and printing is then off.
TEST(Entry, UnattendedPrinterSetUpGivesUpOnAPrinterThatFails) {
  fake::Fixture f;
  f.ctx.options.unattended = true;
  f.fake.dir.Write("SETUP.DAT", "1\r\n2\r\n1\r\n0\r\n1\r\n0\r\n0\r\n");
  f.fake.printer.results = {152, 152};
  bool quit = false;
  f.fake.keyboard.onIdle = [&] {
    if (quit || f.fake.supervisor.readyCount == 0) return;
    quit = true;
    f.fake.keyboard.Type("Q");
  };
  EXPECT_EQ(RunProgram(f.ctx, {"DEMO"}), 0);
  for (const char* wait : {"the printer set-up", "the printer's last try", "the printer given up"})
    EXPECT_TRUE(Noted(f, std::string("unattended: answered ") + wait)) << wait;
  EXPECT_EQ(f.ctx.settings.printerOn, 0);
}

// A wait answers itself after 2 s unless Enter comes first; keys typed meanwhile still count.
TEST(Entry, AnUnattendedWaitEndsOnEnterOrAfterTwoSeconds) {
  for (bool typed : {false, true}) {
    fake::Fixture f;
    if (typed) f.fake.keyboard.TypeAt(500, "ab\r");
    uint64_t startUs = f.fake.clock.NowUs();
    bool answered = ReadLineWithin(f.ctx.console, f.fake.keyboard, f.fake.clock, 2000);
    uint64_t tookMs = (f.fake.clock.NowUs() - startUs) / 1000;
    EXPECT_EQ(answered, !typed);
    if (typed) {
      EXPECT_LT(tookMs, 600u);
      EXPECT_EQ(f.fake.Text(1, 1, 2), "ab");
    } else {
      EXPECT_GE(tookMs, 2000u);
      EXPECT_LE(tookMs, 2100u);
    }
  }
}

// Without IOSET.DAT its screen stays and the end names the calibration tool; unattended,
// the run is a failure for the service manager.
TEST(Entry, AlarmWithoutIosetNamesTheCalibrationTool) {
  for (bool unattended : {false, true}) {
    fake::Fixture f;
    f.ctx.options.unattended = unattended;
    f.fake.keyboard.onIdle = [&] { f.fake.keyboard.Type("\r"); };
    EXPECT_EQ(RunProgram(f.ctx, {"ALARM"}), unattended ? kNotWatching : 0);
    EXPECT_EQ(f.fake.Text(1, 1, 20), "Cant Find \"IOSET.DAT");
    EXPECT_NE(f.ctx.endNote.find("zuduzer-portcal"), std::string::npos);
    EXPECT_EQ(f.fake.supervisor.readyCount, 0);
  }
}

}  // namespace
}  // namespace zuduzer
