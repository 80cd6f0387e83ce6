#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "context.hpp"
#include "fakes/fake_platform.hpp"
#include "shell/entry.hpp"

namespace zuduzer {
namespace {

// Keeps the screen as it stands when the scan loop says it is ready.
class ScreenAtReady : public fake::RecordingSupervisor {
 public:
  explicit ScreenAtReady(fake::FakePlatform& fake) : fake_(fake) {}
  void Ready() override {
    RecordingSupervisor::Ready();
    cells = fake_.console.AllCells();
    cursorVisible = fake_.console.Shape().Visible();
    readyUs = fake_.clock.NowUs();
  }
  Console::Cells cells{};
  bool cursorVisible = true;
  uint64_t readyUs = 0;

 private:
  fake::FakePlatform& fake_;
};

// One unattended run that quits once the scan loop is ready.
struct UnattendedRun {
  explicit UnattendedRun(bool quick) {
    fake.clock.start = {1990, 1, 15, 1, 0, 0, 0, 0};  // midnight, where a BIOS tick starts
    ctx.options.unattended = true;
    ctx.options.quickStart = quick;
    fake.keyboard.onIdle = [this] {
      if (supervisor.readyCount == 1 && !quit) {
        quit = true;
        fake.keyboard.Type("Q");
      }
    };
  }
  bool Noted(std::string_view start) const {
    return std::any_of(supervisor.notes.begin(), supervisor.notes.end(),
                       [&](const std::string& note) { return note.starts_with(start); });
  }

  fake::FakePlatform fake;
  ScreenAtReady supervisor{fake};
  Platform platform{fake.clock, fake.console, fake.keyboard, fake.speaker,
                    fake.files, fake.printer, fake.gamePort, supervisor};
  Context ctx{platform};
  bool quit = false;
};

std::string Dump(const Console::Cells& cells) {
  std::string text;
  for (size_t i = 0; i < cells.size(); ++i) {
    text += static_cast<char>(cells[i].ch);
    if (i % Console::kColumns == Console::kColumns - 1) text += '\n';
  }
  return text;
}

// A quick start reaches the scan loop with the panel, cell for cell, that the full way leaves,
// and with the same settings, recorder state and speech timing, whatever the data files and
// the printer do on the way.
TEST(QuickStart, LeavesThePanelAsTheFullStartDoes) {
  const std::string ioset =
      "10\r\n20\r\n30\r\n10\r\n20\r\n30\r\n10\r\n20\r\n30\r\n10\r\n20\r\n30\r\n";
  struct Case {
    const char* name;
    const char* mode;
    const char* setup;  // null: no SETUP.DAT
    bool legends;       // LEGEND.DAT there
    std::deque<int> printer;
    // On the quick way: the scan loop's first sounds, and the printer's errors spoken.
    uint64_t quickReadyWithinUs;
  };
  const Case cases[] = {
      {"no data files", "DEMO", nullptr, false, {}, 1'000'000},
      {"all files, both recorders",
       "ALARM",
       "1\r\n2\r\n1\r\n1\r\n1\r\n0\r\n0\r\n",
       true,
       {},
       1'000'000},
      {"printer fails once", "DEMO", "3\r\n4\r\n1\r\n0\r\n0\r\n1\r\n1\r\n", true, {152}, 1'000'000},
      {"printer given up",
       "ALARM",
       "1\r\n2\r\n1\r\n1\r\n1\r\n0\r\n0\r\n",
       false,
       {152, 159},
       5'000'000},
  };
  for (const Case& c : cases) {
    UnattendedRun full(false), quick(true);
    for (UnattendedRun* run : {&full, &quick}) {
      if (c.setup != nullptr) run->fake.dir.Write("SETUP.DAT", c.setup);
      if (c.legends) run->fake.dir.Write("LEGEND.DAT", "Front Door\r\nBack Door\r\nGarage\r\n");
      run->fake.dir.Write("IOSET.DAT", ioset);
      run->fake.dir.Write("EVENT.DAT", "");
      run->fake.printer.results = c.printer;
      EXPECT_EQ(RunProgram(run->ctx, {c.mode}), 0) << c.name;
      ASSERT_EQ(run->supervisor.readyCount, 1) << c.name;
    }
    EXPECT_TRUE(quick.supervisor.cells == full.supervisor.cells)
        << c.name << "\nfull:\n"
        << Dump(full.supervisor.cells) << "quick:\n"
        << Dump(quick.supervisor.cells);
    for (size_t i = 0; i < full.supervisor.cells.size(); ++i) {
      if (!(quick.supervisor.cells[i] == full.supervisor.cells[i])) {
        ADD_FAILURE() << c.name << ": first difference at column " << i % 80 + 1 << ", row "
                      << i / 80 + 1;
        break;
      }
    }
    EXPECT_FALSE(quick.supervisor.cursorVisible) << c.name;
    EXPECT_FALSE(full.supervisor.cursorVisible) << c.name;
    EXPECT_EQ(quick.fake.printer.lines, full.fake.printer.lines) << c.name;
    EXPECT_EQ(quick.ctx.speech.speechStep, full.ctx.speech.speechStep) << c.name;
    EXPECT_EQ(quick.ctx.speech.speechDelay, full.ctx.speech.speechDelay) << c.name;
    for (auto field :
         {&Settings::alarmStyle, &Settings::resetStyle, &Settings::printerOn, &Settings::fileOn,
          &Settings::voiceOn, &Settings::autoAcknowledge, &Settings::autoReset})
      EXPECT_EQ(quick.ctx.settings.*field, full.ctx.settings.*field) << c.name;
    EXPECT_EQ(quick.ctx.run.recorderMode, full.ctx.run.recorderMode) << c.name;
    EXPECT_EQ(quick.ctx.run.printerAvailable, full.ctx.run.printerAvailable) << c.name;
    EXPECT_EQ(quick.ctx.run.voiceAvailable, full.ctx.run.voiceAvailable) << c.name;
    // The full start takes half a minute.
    EXPECT_GT(full.supervisor.readyUs, 15'000'000u) << c.name;
    EXPECT_LT(quick.supervisor.readyUs, c.quickReadyWithinUs) << c.name;
    EXPECT_TRUE(quick.Noted("quick start: the start-up show is left out")) << c.name;
    EXPECT_FALSE(quick.Noted("unattended: answered")) << c.name;
    EXPECT_FALSE(full.Noted("quick start")) << c.name;
  }
}

}  // namespace
}  // namespace zuduzer
