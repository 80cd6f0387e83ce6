// The real binary as a service manager runs it: readiness and watchdog on a notify socket, the
// data files in another directory, the ending by signal, and the run without a sound device
// told in the log (or the journal) and on the terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "e2e/flows.hpp"
#include "e2e/modes.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"
#include "fakes/notify_listener.hpp"

namespace zuduzer::e2e {
namespace {

// Sets environment variables for the programs the test starts, and unsets them afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::initializer_list<std::pair<std::string, std::string>> variables) {
    for (const auto& [name, value] : variables) {
      setenv(name.c_str(), value.c_str(), 1);
      names_.push_back(name);
    }
  }
  ~ScopedEnvironment() {
    for (const std::string& name : names_) unsetenv(name.c_str());
  }

 private:
  std::vector<std::string> names_;
};

constexpr char kNoSoundNotice[] = "zuduzer: no sound device can be opened";

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ServiceE2E, ReadyOnceThePanelIsUpThenWatchdogAndTheEndBySignal) {
  fake::TempDir data, elsewhere;
  data.Write("SETUP.DAT", "1\r\n2\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
  data.Write("LEGEND.DAT", "\r\nBACK DOOR\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  fake::NotifyListener manager;
  ScopedEnvironment env{{"NOTIFY_SOCKET", manager.Path()}, {"WATCHDOG_USEC", "400000"}};
  TerminalSession term({"--audio", "none", "--directory", data.Path().string(), "DEMO"},
                       elsewhere.Path());

  ASSERT_TRUE(PressEnterAt(term, kStartPrompt)) << term.RawOutput();
  // Both data files were found in the directory named: no fallback windows on the way.
  ASSERT_TRUE(term.WaitForText(kDemoReadyPrompt.col, kDemoReadyPrompt.row, kDemoReadyPrompt.text,
                               kGenerousMs))
      << ScreenText(term);
  EXPECT_TRUE(manager.Messages().empty()) << "ready before the panel is up";

  ASSERT_TRUE(PressEnterAt(term, kDemoReadyPrompt));
  ASSERT_TRUE(WaitForScan(term));
  EXPECT_TRUE(Shows(term, 21, 10, "BACK DOOR")) << ScreenText(term);
  std::vector<std::string> messages = manager.Messages(5000);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), "READY=1");
  EXPECT_TRUE(term.WaitFor([&] { return manager.Messages().size() >= 3; }, 5000));
  messages = manager.Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "READY=1"), 1);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "WATCHDOG=1"),
            static_cast<long>(messages.size()) - 1);

  kill(term.Pid(), SIGTERM);
  term.WaitExit(kGenerousMs);
  EXPECT_EQ(term.EndSignal(), SIGTERM);
  // The manager hears of the ending, once.
  messages = manager.Messages();
  EXPECT_EQ(messages.back(), "STOPPING=1");
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "STOPPING=1"), 1);
  EXPECT_TRUE(ModesAreCooked(term.TerminalModesNow()));
  EXPECT_NE(term.RawOutput().rfind("\x1b[?25h"), std::string::npos) << "cursor left hidden";
}

TEST(ServiceE2E, NoSoundDeviceIsToldInTheLogAndOnTheTerminal) {
  fake::TempDir dir, state;
  ScopedEnvironment env{{"SDL_AUDIODRIVER", "no-such-driver"},
                        {"XDG_STATE_HOME", state.Path().string()}};
  {
    TerminalSession term({"DEMO"}, dir.Path());
    ASSERT_TRUE(term.WaitFor([&] { return Shows(term, 1, 1, kNoSoundNotice); }, kGenerousMs))
        << term.RawOutput();
    // The notice stays a moment before the first screen takes over.
    EXPECT_FALSE(term.WaitForText(kStartPrompt.col, kStartPrompt.row, kStartPrompt.text, 1000));
    ASSERT_TRUE(
        term.WaitForText(kStartPrompt.col, kStartPrompt.row, kStartPrompt.text, kGenerousMs));
    kill(term.Pid(), SIGTERM);
    term.WaitExit(kGenerousMs);
  }
  std::string log = state.Read("zuduzer/zuduzer.log");
  EXPECT_EQ(CountOf(log, kNoSoundNotice), 1u) << log;

  // Insisting on the sound card: no panel, an error that names the option once.
  TerminalSession insist({"--audio=card", "DEMO"}, dir.Path());
  EXPECT_EQ(insist.WaitExit(kGenerousMs), 2);
  EXPECT_EQ(CountOf(insist.RawOutput(), "--audio"), 1u) << insist.RawOutput();
  EXPECT_NE(insist.RawOutput().find("zuduzer: --audio=card: no sound device can be opened"),
            std::string::npos)
      << insist.RawOutput();
  EXPECT_EQ(insist.RawOutput().find("Press ENTER"), std::string::npos);
}

TEST(ServiceE2E, UnderAJournalStandardErrorStaysWhereItIs) {
  fake::TempDir dir, state;
  ScopedEnvironment env{{"SDL_AUDIODRIVER", "no-such-driver"},
                        {"XDG_STATE_HOME", state.Path().string()}};
  // Standard error goes to a file that JOURNAL_STREAM names, as under a service manager.
  const std::string script =
      "exec 2>journal; export JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2); exec \"$0\" DEMO";
  TerminalSession term({"-c", script, ZUDUZER_BINARY}, dir.Path(), 80, 25, "/bin/sh");
  ASSERT_TRUE(term.WaitForText(kStartPrompt.col, kStartPrompt.row, kStartPrompt.text, kGenerousMs))
      << term.RawOutput();
  kill(term.Pid(), SIGTERM);
  term.WaitExit(kGenerousMs);
  EXPECT_EQ(CountOf(dir.Read("journal"), kNoSoundNotice), 1u) << dir.Read("journal");
  EXPECT_FALSE(state.Exists("zuduzer/zuduzer.log"));
}

// The service as it boots: no key at all. By default it goes straight into the scan loop, says
// so in the log and is ready at once; with unattended_start = "full" the waits on the way in
// answer themselves and READY=1 comes only with the scan loop. Either way the sim file's alarm
// shows on the panel.
TEST(ServiceE2E, UnattendedAlarmWatchesWithNoKeyAndIsReadyOnlyWhenItScans) {
  for (bool full : {false, true}) {
    fake::TempDir data, state;
    data.Write("IOSET.DAT",
               "197\r\n456\r\n715\r\n197\r\n456\r\n715\r\n197\r\n456\r\n715\r\n"
               "197\r\n456\r\n715\r\n");
    data.Write("field.sim", "4700\n4700\n4700\n4700\n");
    data.Write("zuduzer.conf", full ? "[panel]\nunattended_start = \"full\"\n" : "");
    fake::NotifyListener manager;
    ScopedEnvironment env{{"NOTIFY_SOCKET", manager.Path()},
                          {"XDG_STATE_HOME", state.Path().string()}};
    TerminalSession term(
        {"--audio=none", "--unattended", "--config=" + (data.Path() / "zuduzer.conf").string(),
         "--gameport=sim:" + (data.Path() / "field.sim").string(), "ALARM"},
        data.Path());
    if (full) {
      // The ready box is still up (and so no scan yet): nothing may have been said.
      ASSERT_TRUE(term.WaitForText(12, 13, "Ready To Activate ANNUNCIATOR", 30000))
          << term.RawOutput();
      EXPECT_TRUE(manager.Messages().empty()) << "ready before the scan loop";
    }
    // The terminal is read meanwhile, so that the panel never waits for it.
    ASSERT_TRUE(term.WaitFor([&] { return !manager.Messages().empty(); }, 30000))
        << ScreenText(term);
    EXPECT_EQ(manager.Messages().front(), "READY=1");
    EXPECT_TRUE(term.WaitForText(16, 21, "Date:", kGenerousMs)) << ScreenText(term);

    data.Write("field.tmp", "26700\n4700\n4700\n4700\n");
    std::filesystem::rename(data.Path() / "field.tmp", data.Path() / "field.sim");
    auto [col, row] = CodeCell(1);
    EXPECT_TRUE(term.WaitForText(col, row, "AL", kGenerousMs)) << ScreenText(term);
    kill(term.Pid(), SIGTERM);
    term.WaitExit(kGenerousMs);
    EXPECT_EQ(term.RawOutput().find("Ready To Activate") != std::string::npos, full);
    std::string log = state.Read("zuduzer/zuduzer.log");
    EXPECT_EQ(CountOf(log, "quick start: the start-up show is left out"), full ? 0u : 1u) << log;
    for (const char* wait :
         {"the start-up prompt", "the LEGEND.DAT error", "the SETUP.DAT error", "the ready box"})
      EXPECT_EQ(CountOf(log, std::string("unattended: answered ") + wait), full ? 1u : 0u) << log;
  }
}

// ALARM that would watch nothing: unattended it does not start; at a terminal it says so for a
// moment and runs. IOSET.DAT missing: unattended a failure, interactive the screen and exit 0,
// and both name the calibration tool once the terminal is restored.
TEST(ServiceE2E, AlarmThatCannotWatchSaysSo) {
  fake::TempDir data, state;
  ScopedEnvironment env{{"XDG_STATE_HOME", state.Path().string()}};
  {
    TerminalSession term({"--audio=none", "--unattended", "--gameport=", "ALARM"}, data.Path());
    EXPECT_EQ(term.WaitExit(kGenerousMs), 1);
    EXPECT_NE(term.RawOutput().find("zuduzer: no input:"), std::string::npos) << term.RawOutput();
    EXPECT_NE(term.RawOutput().find("gameport = \"none\""), std::string::npos);
    EXPECT_EQ(term.RawOutput().find("Press ENTER"), std::string::npos);
  }
  {
    TerminalSession term({"--audio=none", "--gameport=", "ALARM"}, data.Path());
    ASSERT_TRUE(term.WaitFor([&] { return Shows(term, 1, 1, "zuduzer: no input:"); }, kGenerousMs))
        << term.RawOutput();
    EXPECT_FALSE(term.WaitForText(kStartPrompt.col, kStartPrompt.row, kStartPrompt.text, 1000));
    kill(term.Pid(), SIGTERM);
    term.WaitExit(kGenerousMs);
    // Once for each of the two runs.
    EXPECT_EQ(CountOf(state.Read("zuduzer/zuduzer.log"), "zuduzer: no input:"), 2u);
  }
  TerminalSession term({"--audio=none", "--gameport=none", "ALARM"}, data.Path());
  for (const Prompt& prompt : {kStartPrompt, kLegendErrorPrompt, kSettingsFallbackPrompt})
    ASSERT_TRUE(PressEnterAt(term, prompt)) << term.RawOutput();
  ASSERT_TRUE(PressEnterAt(term, kAlarmReadyPrompt)) << ScreenText(term);
  EXPECT_EQ(term.WaitExit(60000), 0) << ScreenText(term);
  EXPECT_EQ(term.Text(1, 1, 20), "Cant Find \"IOSET.DAT");
  const std::string& out = term.RawOutput();
  size_t restored = out.rfind("\x1b[?25h");
  size_t note = out.find("zuduzer: IOSET.DAT cannot be opened: make it with zuduzer-portcal");
  ASSERT_NE(note, std::string::npos) << out;
  EXPECT_GT(note, restored) << "the line comes after the terminal is restored";
}

// Unattended, what the run needs is looked at before anything is drawn: the first want ends the
// run with one line naming the file and what to do. EVENT.DAT belongs to another user, as after
// a run of the menu by root; as root (where no permission stops a write) the panel runs as
// nobody, from a copy of the binary that nobody may run.
TEST(ServiceE2E, UnattendedFailsAtOnceNamingTheFile) {
  struct Case {
    const char* mode;
    bool ioset;
    std::string line;
  };
  const Case cases[] = {
      {"ALARM", false, "IOSET.DAT cannot be read: the file is missing"},
      {"DEMO", true, "EVENT.DAT cannot be written: access denied for this user"},
  };
  for (const Case& c : cases) {
    fake::TempDir data, bin;
    if (c.ioset)
      data.Write("IOSET.DAT", "1\r\n2\r\n3\r\n1\r\n2\r\n3\r\n1\r\n2\r\n3\r\n1\r\n2\r\n3\r\n");
    data.Write("EVENT.DAT", "");
    std::filesystem::permissions(data.Path() / "EVENT.DAT",
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::group_read |
                                     std::filesystem::perms::others_read);
    std::vector<std::string> args = {"--audio=none", "--gameport=none", "--unattended",
                                     "--directory=" + data.Path().string(), c.mode};
    std::string program = ZUDUZER_BINARY;
    if (geteuid() == 0) {
      program = (bin.Path() / "zuduzer").string();
      std::filesystem::copy_file(ZUDUZER_BINARY, program);
      for (const fake::TempDir* dir : {&bin, &data})
        std::filesystem::permissions(dir->Path(), std::filesystem::perms::all);
      args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
      program = "/usr/bin/setpriv";
    }
    TerminalSession term(args, data.Path(), 80, 25, program);
    EXPECT_EQ(term.WaitExit(kGenerousMs), 1) << term.RawOutput();
    const std::string& out = term.RawOutput();
    EXPECT_NE(out.find("zuduzer: " + (data.Path() / "").string() + c.line), std::string::npos)
        << out;
    EXPECT_EQ(CountOf(out, "zuduzer: "), 1u) << out;
    EXPECT_EQ(out.find("Press ENTER"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace zuduzer::e2e
